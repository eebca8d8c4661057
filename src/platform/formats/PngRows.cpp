#include <spng.h>

#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckedSize.h"
#include "Exceptions.h"
#include "OverWhite.h"
#include "PictureReaders.h"
#include "SequentialReader.h"

namespace granulon {

namespace {

// No real picture has chunks this large; a forged length must not make
// libspng allocate gigabytes for an ancillary chunk.
constexpr std::size_t kChunkLimit = std::size_t{64} << 20;

// The same in 16 bits, then v * 255 / 65535 rounded.
std::uint8_t OverWhite16(std::uint64_t c, std::uint64_t a) {
    const std::uint64_t v = (c * a + 65535 * (65535 - a) + 32767) / 65535;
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

class PngRows final : public TPictureRows {
public:
    explicit PngRows(std::unique_ptr<TByteSource> source)
        : source_(std::move(source)), reader_(*source_), ctx_(spng_ctx_new(0), &spng_ctx_free) {
        if (!ctx_) throw std::bad_alloc();
        Check(spng_set_png_stream(ctx_.get(), &PngRows::Read, this));
        Check(spng_set_chunk_limits(ctx_.get(), kChunkLimit, kChunkLimit));
        Check(spng_get_ihdr(ctx_.get(), &ihdr_));
        if (!PictureSizeAllowed(ihdr_.width, ihdr_.height)) ThrowPictureTooLarge(ihdr_.width, ihdr_.height);

        spng_trns trns{};
        const int hasTrns = spng_get_trns(ctx_.get(), &trns);
        if (hasTrns != SPNG_OK && hasTrns != SPNG_ECHUNKAVAIL) Check(hasTrns);
        const bool alpha = ihdr_.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                           ihdr_.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || hasTrns == SPNG_OK;
        // libspng narrows 16-bit samples by dropping the low byte; rounding
        // is done here instead, from the full samples.
        format_ = ihdr_.bit_depth == 16 ? SPNG_FMT_RGBA16 : alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
        channels_ = format_ == SPNG_FMT_RGB8 ? 3 : 4;
        const std::size_t rowBytes =
            static_cast<std::size_t>(ihdr_.width) * channels_ * (format_ == SPNG_FMT_RGBA16 ? 2 : 1);
        try {
            row_.resize(rowBytes);
            if (ihdr_.interlace_method != SPNG_INTERLACE_NONE) {
                // Passes fill rows out of order: the whole picture is decoded first.
                size_t size = 0;
                Check(spng_decoded_image_size(ctx_.get(), format_, &size));
                image_.resize(size);
            }
        } catch (const std::bad_alloc&) {
            ThrowPictureTooLarge(ihdr_.width, ihdr_.height);
        }
        if (image_.empty())
            Check(spng_decode_image(ctx_.get(), nullptr, 0, format_, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
        else
            Check(spng_decode_image(ctx_.get(), image_.data(), image_.size(), format_, SPNG_DECODE_TRNS));
    }

    int Width() const override { return static_cast<int>(ihdr_.width); }
    int Height() const override { return static_cast<int>(ihdr_.height); }

    void ReadRow(std::uint8_t* bgr) override {
        const std::uint8_t* row;
        if (image_.empty()) {
            const int rc = spng_decode_row(ctx_.get(), row_.data(), row_.size());
            if (rc != SPNG_EOI) Check(rc);
            row = row_.data();
        } else {
            if (y_ >= Height()) throw std::logic_error("more rows than the picture has");
            row = image_.data() + row_.size() * static_cast<std::size_t>(y_++);
        }
        const std::size_t width = ihdr_.width;
        if (format_ == SPNG_FMT_RGB8) {
            SwapRedAndBlue(row, bgr, width);
        } else if (format_ == SPNG_FMT_RGBA8) {
            for (std::size_t x = 0; x < width; ++x, row += 4, bgr += 3) {
                bgr[0] = OverWhite8(row[2], row[3]);
                bgr[1] = OverWhite8(row[1], row[3]);
                bgr[2] = OverWhite8(row[0], row[3]);
            }
        } else {
            for (std::size_t x = 0; x < width; ++x, row += 8, bgr += 3) {
                std::uint16_t s[4];
                std::memcpy(s, row, sizeof s);  // host order
                bgr[0] = OverWhite16(s[2], s[3]);
                bgr[1] = OverWhite16(s[1], s[3]);
                bgr[2] = OverWhite16(s[0], s[3]);
            }
        }
    }

private:
    static int Read(spng_ctx*, void* user, void* into, std::size_t length) {
        auto* self = static_cast<PngRows*>(user);
        // An exception must not unwind through libspng's C frames: it is
        // kept and raised again once libspng has returned.
        try {
            const std::size_t n = self->reader_.Read({static_cast<std::uint8_t*>(into), length});
            return n == length ? 0 : SPNG_IO_EOF;
        } catch (...) {
            self->readFailure_ = std::current_exception();
            return SPNG_IO_ERROR;
        }
    }

    void Check(int rc) {
        if (rc == SPNG_OK) return;
        if (readFailure_) std::rethrow_exception(readFailure_);
        if (rc == SPNG_EMEM) ThrowPictureTooLarge(ihdr_.width, ihdr_.height);
        const std::string cause = rc == SPNG_IO_EOF || rc == SPNG_EOF ? "the file ends too early" : spng_strerror(rc);
        throw EInvalidGraphic("damaged PNG file: " + cause);
    }

    std::unique_ptr<TByteSource> source_;
    TSequentialReader reader_;
    std::exception_ptr readFailure_;
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx_;
    spng_ihdr ihdr_{};
    int format_ = SPNG_FMT_RGB8;
    std::size_t channels_ = 3;
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> image_;  // interlaced pictures only
    int y_ = 0;
};

}  // namespace

std::unique_ptr<TPictureRows> OpenPngRows(std::unique_ptr<TByteSource> source) {
    return std::make_unique<PngRows>(std::move(source));
}

}  // namespace granulon
