#include <spng.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckedSize.h"
#include "Exceptions.h"
#include "LibraryTexts.h"
#include "LargeMemory.h"
#include "OverMatte.h"
#include "PictureReaders.h"
#include "SequentialReader.h"

namespace granulon {

namespace {

// No real picture has chunks this large; a forged length must not make
// libspng allocate gigabytes for an ancillary chunk. The same bound holds
// what libspng keeps of all the ancillary chunks together (text, profiles).
// libspng also keeps no more than 1000 of them, a bound that its version
// 0.7.3 does not let a caller raise.
constexpr std::size_t kChunkLimit = std::size_t{64} << 20;
constexpr int kChunkCountLimit = 1000;

// Where each of the seven passes of an interlaced picture puts its pixels
// along a row (the PNG format's Adam7 pattern).
constexpr std::array<std::size_t, 7> kPassStartX = {0, 4, 0, 2, 0, 1, 0};
constexpr std::array<std::size_t, 7> kPassStepX = {8, 8, 4, 4, 2, 2, 1};

// The same in 16 bits (the matte's gray m is m * 257 there), then
// v * 255 / 65535 rounded.
std::uint8_t OverMatte16(std::uint64_t c, std::uint64_t a, std::uint64_t matte) {
    const std::uint64_t v = (c * a + matte * 257 * (65535 - a) + 32767) / 65535;
    return static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
}

// Written over whole arrays with no aliasing so that the compiler turns it
// into vector shuffles: it runs on every pixel of every picture.
void SwapRedAndBlue(const std::uint8_t* __restrict rgb, std::uint8_t* __restrict bgr, std::size_t pixels) {
    for (std::size_t i = 0; i < 3 * pixels; i += 3) {
        bgr[i] = rgb[i + 2];
        bgr[i + 1] = rgb[i + 1];
        bgr[i + 2] = rgb[i];
    }
}

// cause in the run's words already.
[[noreturn]] void Damaged(const std::string& cause) { throw EInvalidGraphic(Message("damaged PNG file: %s", cause)); }
// Whole, not through Damaged: the platform's words for "the file ends too
// early" are those of the desktop program's loader.
[[noreturn]] void CutShort() { throw EInvalidGraphic(Tr("damaged PNG file: the file ends too early")); }

// Follows the chunks in the bytes libspng reads (it reads the stream front
// to back, every byte), so that a message can name the chunk at fault.
class ChunkTracker {
public:
    void Feed(const std::uint8_t* bytes, std::size_t n) {
        while (n > 0) {
            if (at_ < next_) {
                const auto skip = static_cast<std::size_t>(std::min<std::uint64_t>(n, next_ - at_));
                at_ += skip;
                bytes += skip;
                n -= skip;
                continue;
            }
            header_[filled_++] = *bytes++;
            ++at_;
            --n;
            if (filled_ < header_.size()) continue;
            filled_ = 0;
            const std::uint32_t length = (std::uint32_t{header_[0]} << 24) | (std::uint32_t{header_[1]} << 16) |
                                         (std::uint32_t{header_[2]} << 8) | header_[3];
            type_.assign(header_.begin() + 4, header_.end());
            length_ = length;
            next_ = at_ + length + 4;  // the data and the checksum
            if (type_ == "IDAT") imageData_ = true;
        }
    }
    // Of the chunk read last.
    const std::string& Type() const { return type_; }
    // Its bytes, checksum included, not read yet.
    std::uint64_t Unread() const { return next_ > at_ ? next_ - at_ : 0; }
    std::uint32_t Length() const { return length_; }
    bool ImageData() const { return imageData_; }

private:
    std::uint64_t at_ = 0, next_ = 8;  // after the signature
    std::array<std::uint8_t, 8> header_{};
    std::size_t filled_ = 0;
    std::string type_;
    std::uint32_t length_ = 0;
    bool imageData_ = false;
};

// What a pixel keeps between the passes of an interlaced picture: its
// palette index, its gray level or its colour, all at 8 bits, so that the
// whole picture takes one or three bytes a pixel whatever the file's depth.
enum class TKind { Indexed, Gray, Colour };

class PngRows final : public TPictureRows {
public:
    PngRows(std::unique_ptr<TByteSource> source, std::int64_t maxPixels, std::uint8_t matte)
        : source_(std::move(source)), reader_(*source_), ctx_(spng_ctx_new(0), &spng_ctx_free), matte_(matte) {
        if (!ctx_) throw std::bad_alloc();
        Check(spng_set_png_stream(ctx_.get(), &PngRows::Read, this));
        Check(spng_set_chunk_limits(ctx_.get(), kChunkLimit, kChunkLimit));
        // A damaged ancillary chunk is a damaged file too, not one to skip.
        Check(spng_set_crc_action(ctx_.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR));
        Check(spng_get_ihdr(ctx_.get(), &ihdr_));
        if (!PictureSizeAllowed(ihdr_.width, ihdr_.height, maxPixels)) ThrowPictureTooLarge(ihdr_.width, ihdr_.height);

        spng_trns trns{};
        const int hasTrns = spng_get_trns(ctx_.get(), &trns);
        if (hasTrns != SPNG_OK && hasTrns != SPNG_ECHUNKAVAIL) Check(hasTrns);
        const std::uint8_t type = ihdr_.color_type;
        kind_ = type == SPNG_COLOR_TYPE_INDEXED                                                ? TKind::Indexed
                : type == SPNG_COLOR_TYPE_GRAYSCALE || type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? TKind::Gray
                                                                                               : TKind::Colour;
        int flags = SPNG_DECODE_PROGRESSIVE;
        if (kind_ == TKind::Indexed) {
            // The indices themselves, so that one beyond the palette is seen.
            format_ = SPNG_FMT_PNG;
            spng_plte plte{};
            Check(spng_get_plte(ctx_.get(), &plte));
            entries_ = plte.n_entries;
            for (std::uint32_t i = 0; i < entries_; ++i) {
                const spng_plte_entry& e = plte.entries[i];
                const unsigned alpha = hasTrns == SPNG_OK && i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
                palette_[i] = {OverMatte8(e.blue, alpha, matte), OverMatte8(e.green, alpha, matte),
                               OverMatte8(e.red, alpha, matte)};
            }
        } else {
            const bool alpha = type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                               hasTrns == SPNG_OK;
            // libspng narrows 16-bit samples by dropping the low byte;
            // rounding is done here instead, from the full samples.
            format_ = ihdr_.bit_depth == 16 ? SPNG_FMT_RGBA16 : alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
            flags |= SPNG_DECODE_TRNS;
        }
        Check(spng_decode_image(ctx_.get(), nullptr, 0, format_, flags));
        std::size_t imageBytes = 0;
        Check(spng_decoded_image_size(ctx_.get(), format_, &imageBytes));
        try {
            row_.resize(imageBytes / ihdr_.height);
        } catch (const std::bad_alloc&) {
            ThrowPictureTooLarge(ihdr_.width, ihdr_.height);
        }
    }

    int Width() const override { return static_cast<int>(ihdr_.width); }
    int Height() const override { return static_cast<int>(ihdr_.height); }

    std::uint64_t WholePictureBytes() const override {
        return Interlaced() ? std::uint64_t{ihdr_.width} * ihdr_.height * StoredBytes() : 0;
    }

    void ReadRow(std::uint8_t* bgr) override {
        if (y_ >= Height()) throw std::logic_error("more rows than the picture has");
        const std::size_t width = ihdr_.width;
        if (Interlaced()) {
            if (y_ == 0) DecodeWhole();
            const std::uint8_t* stored = whole_.data() + width * StoredBytes() * static_cast<std::size_t>(y_);
            if (kind_ == TKind::Colour) {
                std::memcpy(bgr, stored, 3 * width);
            } else {
                for (std::size_t x = 0; x < width; ++x, bgr += 3) {
                    if (kind_ == TKind::Indexed) std::memcpy(bgr, palette_[stored[x]].data(), 3);
                    else bgr[0] = bgr[1] = bgr[2] = stored[x];
                }
            }
            ++y_;
            return;
        }
        DecodeRow();
        const std::uint8_t* row = row_.data();
        if (format_ == SPNG_FMT_RGB8) {
            SwapRedAndBlue(row, bgr, width);
        } else if (kind_ == TKind::Indexed) {
            for (std::size_t x = 0; x < width; ++x, bgr += 3) std::memcpy(bgr, palette_[Index(row, x)].data(), 3);
        } else {
            for (std::size_t x = 0; x < width; ++x, bgr += 3) Composite(row, x, bgr);
        }
        if (++y_ == Height()) Finish();
    }

private:
    bool Interlaced() const { return ihdr_.interlace_method != SPNG_INTERLACE_NONE; }
    std::size_t StoredBytes() const { return kind_ == TKind::Colour ? 3 : 1; }

    void DecodeRow() {
        // Indices of fewer than 8 bits are added into the row's bytes.
        if (kind_ == TKind::Indexed && ihdr_.bit_depth < 8) std::memset(row_.data(), 0, row_.size());
        const int rc = spng_decode_row(ctx_.get(), row_.data(), row_.size());
        if (rc != SPNG_EOI) Check(rc);
    }

    // Passes fill rows out of order: the whole picture is decoded into its
    // 8-bit form first. Its pages are committed as the passes reach them.
    void DecodeWhole() {
        const std::size_t width = ihdr_.width, stored = StoredBytes();
        try {
            whole_ = PixelBytes(static_cast<std::size_t>(WholePictureBytes()));
        } catch (const std::bad_alloc&) {
            ThrowPictureTooLarge(ihdr_.width, ihdr_.height);
        }
        for (;;) {
            spng_row_info info{};
            const int rc = spng_get_row_info(ctx_.get(), &info);
            if (rc == SPNG_EOI) break;
            Check(rc);
            DecodeRow();
            const std::size_t pass = static_cast<std::size_t>(info.pass);
            std::uint8_t* to = whole_.data() + width * stored * info.row_num;
            const std::uint8_t* row = row_.data();
            for (std::size_t x = kPassStartX[pass]; x < width; x += kPassStepX[pass]) {
                if (kind_ == TKind::Indexed) {
                    to[x] = Index(row, x);
                } else {
                    std::uint8_t bgr[3];
                    Composite(row, x, bgr);
                    if (kind_ == TKind::Gray) to[x] = bgr[0];
                    else std::memcpy(to + 3 * x, bgr, 3);
                }
            }
        }
        Finish();
    }

    // The chunks after the picture, up to IEND: their checksums, their
    // order, and the end itself.
    void Finish() {
        Check(spng_decode_chunks(ctx_.get()));
        // libspng ends at IEND's type and takes a checksum cut short for a
        // whole one: the file must hold it, and it must match.
        const std::uint64_t unread = chunks_.Unread();
        if (unread == 0 || unread > 4) return;
        std::array<std::uint8_t, 4> crc{};
        const std::span<std::uint8_t> rest(crc.data(), static_cast<std::size_t>(unread));
        if (reader_.Read(rest) < rest.size()) CutShort();
        static constexpr std::array<std::uint8_t, 4> kIendCrc = {0xAE, 0x42, 0x60, 0x82};
        if (chunks_.Type() == "IEND" && unread == 4 && crc != kIendCrc)
            Damaged(Message("the checksum of %s does not match its bytes", Chunk()));
    }

    std::uint8_t Index(const std::uint8_t* row, std::size_t x) const {
        const unsigned depth = ihdr_.bit_depth;
        const std::size_t bit = x * depth;
        const unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
        if (index >= entries_)
            Damaged(Message("a pixel's colour index %s is beyond the palette's %s colours", index, entries_));
        return static_cast<std::uint8_t>(index);
    }

    // The pixel at x of a decoded row of colours, laid over the matte.
    void Composite(const std::uint8_t* row, std::size_t x, std::uint8_t* bgr) const {
        if (format_ == SPNG_FMT_RGB8) {
            SwapRedAndBlue(row + 3 * x, bgr, 1);
        } else if (format_ == SPNG_FMT_RGBA8) {
            const std::uint8_t* p = row + 4 * x;
            bgr[0] = OverMatte8(p[2], p[3], matte_);
            bgr[1] = OverMatte8(p[1], p[3], matte_);
            bgr[2] = OverMatte8(p[0], p[3], matte_);
        } else {
            std::uint16_t s[4];
            std::memcpy(s, row + 8 * x, sizeof s);  // host order
            bgr[0] = OverMatte16(s[2], s[3], matte_);
            bgr[1] = OverMatte16(s[1], s[3], matte_);
            bgr[2] = OverMatte16(s[0], s[3], matte_);
        }
    }

    // "chunk IDAT", or "a chunk" when the type is not one of letters.
    std::string Chunk() const {
        const std::string& type = chunks_.Type();
        if (type.empty() || !std::all_of(type.begin(), type.end(),
                                         [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }))
            return Tr("a chunk");
        return Message("chunk %s", type);
    }

    static int Read(spng_ctx*, void* user, void* into, std::size_t length) {
        auto* self = static_cast<PngRows*>(user);
        // An exception must not unwind through libspng's C frames: it is
        // kept and raised again once libspng has returned.
        try {
            const std::size_t n = self->reader_.Read({static_cast<std::uint8_t*>(into), length});
            self->chunks_.Feed(static_cast<const std::uint8_t*>(into), n);
            return n == length ? 0 : SPNG_IO_EOF;
        } catch (...) {
            self->readFailure_ = std::current_exception();
            return SPNG_IO_ERROR;
        }
    }

    void Check(int rc) {
        if (rc == SPNG_OK) return;
        if (readFailure_) std::rethrow_exception(readFailure_);
        switch (rc) {
            case SPNG_EMEM: ThrowPictureTooLarge(ihdr_.width, ihdr_.height);
            case SPNG_IO_EOF:
            case SPNG_EOF: CutShort();
            case SPNG_ECHUNK_LIMITS:
                // libspng counts an empty chunk of a kind that has data as
                // one over its limits.
                if (chunks_.Length() == 0) Damaged(Message("%s is empty", Chunk()));
                if (chunks_.Length() > kChunkLimit)
                    throw EOutOfResources(
                        Message("%s of the PNG file claims %s bytes, more than the %s MiB this reader takes", Chunk(),
                                chunks_.Length(), kChunkLimit >> 20));
                // Not damage: a valid file beyond what the reader keeps.
                throw EOutOfResources(
                    Message("too many chunks in the PNG file: more than %s chunks of text and other "
                            "data besides the picture, or more than %s MiB of them",
                            kChunkCountLimit, kChunkLimit >> 20));
            case SPNG_ECHUNK_CRC: Damaged(Message("the checksum of %s does not match its bytes", Chunk()));
            case SPNG_EIDAT_TOO_SHORT:
            case SPNG_EIDAT_STREAM:
            case SPNG_EZLIB:
            case SPNG_EFILTER: Damaged(Message("damaged compressed data (%s)", SpngCause(rc, spng_strerror(rc))));
            case SPNG_ECHUNK_POS:
                if (chunks_.Type() == "IEND" && !chunks_.ImageData()) Damaged(Tr("no image data"));
                Damaged(Message("%s out of place", Chunk()));
            case SPNG_ECHUNK_UNKNOWN_CRITICAL: Damaged(Message("unknown critical chunk %s", chunks_.Type()));
            default: Damaged(SpngCause(rc, spng_strerror(rc)));
        }
    }

    std::unique_ptr<TByteSource> source_;
    TSequentialReader reader_;
    std::exception_ptr readFailure_;
    ChunkTracker chunks_;
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx_;
    const std::uint8_t matte_;
    spng_ihdr ihdr_{};
    TKind kind_ = TKind::Colour;
    int format_ = SPNG_FMT_RGB8;
    std::array<std::array<std::uint8_t, 3>, 256> palette_{};  // blue, green, red over the matte
    std::uint32_t entries_ = 0;
    std::vector<std::uint8_t> row_;  // one decoded row, in format_
    PixelBytes whole_;               // interlaced pictures only: every pixel in its kind's 8-bit form
    int y_ = 0;
};

}  // namespace

std::unique_ptr<TPictureRows> OpenPngRows(std::unique_ptr<TByteSource> source, std::int64_t maxPixels,
                                          std::uint8_t matte) {
    return std::make_unique<PngRows>(std::move(source), maxPixels, matte);
}

}  // namespace granulon
