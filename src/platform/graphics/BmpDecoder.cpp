#include "BmpDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "ByteReader.h"
#include "ByteSource.h"
#include "CheckedSize.h"
#include "Exceptions.h"

namespace granulon {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// From this size on, the three colour masks are part of the header itself
// instead of following it.
constexpr std::uint32_t kHeaderWithMasks = 52;

[[noreturn]] void Invalid() { throw EInvalidGraphic(Tr(kInvalidBitmapMessage)); }

// Everything the decoder needs from the headers, checked before any
// allocation that depends on it.
struct BmpHeader {
    std::int64_t width = 0;
    std::int64_t height = 0;  // always >= 0; the sign went into topDown
    bool topDown = false;
    int bitsPerPixel = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t colorsUsed = 0;
    bool core = false;                     // 3-byte colour-table entries
    std::array<std::uint32_t, 3> masks{};  // red, green, blue; meaningful for 16/32 bits
    std::uint32_t dataOffset = 0;          // the file header's word on where the pixels begin
};

bool Contiguous(std::uint32_t mask) {
    // Adding the lowest set bit carries through a single run of ones.
    const std::uint32_t low = mask & (~mask + 1);
    return ((mask + low) & mask) == 0;
}

// Whether the source has a byte at `offset`. Asked instead of its size,
// which a stream learns only by reading to its end.
bool HasByteAt(TByteSource& source, std::uint64_t offset) {
    std::uint8_t byte = 0;
    return source.ReadAt(offset, {&byte, 1}) == 1;
}

// Reads exactly `count` bytes at `offset`; a file that ends first is a
// stream that ends too early.
std::vector<std::uint8_t> ReadExactly(TByteSource& source, std::uint64_t offset, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    if (source.ReadAt(offset, bytes) != count) throw EReadError(Tr(kReadErrorMessage));
    return bytes;
}

// The headers, the colour table and where the pixels begin: everything that
// comes before the pixels, read with no more than the bytes it occupies.
struct BmpLayout {
    BmpHeader h;
    std::vector<TRGBQuad> palette;  // 2^bits entries for indexed pictures, else empty
    std::uint64_t pixelOffset = 0;
    std::size_t fileStride = 0;  // bytes per stored row of uncompressed data
};

BmpHeader ReadHeaders(TByteSource& source, std::uint64_t& position) {
    std::array<std::uint8_t, 18> start{};
    const std::size_t got = source.ReadAt(0, start);
    if (got < 14) throw EReadError(Tr(kReadErrorMessage));
    if (start[0] != 'B' || start[1] != 'M') Invalid();
    if (got < start.size()) throw EReadError(Tr(kReadErrorMessage));
    const std::uint32_t headerSize = ByteReader(std::span(start).subspan(14)).U32();

    BmpHeader h;
    h.dataOffset = ByteReader(std::span(start).subspan(10)).U32();
    unsigned planes = 0;
    if (headerSize == kCoreHeaderSize) {
        // The OS/2 1.x form: unsigned 16-bit sides, so always bottom-up.
        const auto bytes = ReadExactly(source, 18, kCoreHeaderSize - 4);
        ByteReader core(bytes);
        h.core = true;
        h.width = core.U16();
        h.height = core.U16();
        planes = core.U16();
        h.bitsPerPixel = core.U16();
    } else {
        // Sizes from 13 to 39 match no known header layout.
        if (headerSize < kInfoHeaderSize) Invalid();
        // The whole header must be there; only its known fields are read.
        if (!HasByteAt(source, std::uint64_t{headerSize} + 13)) throw EReadError(Tr(kReadErrorMessage));
        const auto bytes = ReadExactly(source, 18, std::min(headerSize, kHeaderWithMasks) - 4);
        ByteReader info(bytes);
        h.width = info.I32();
        const std::int64_t height = info.I32();
        planes = info.U16();
        h.bitsPerPixel = info.U16();
        h.compression = info.U32();
        info.Skip(12);  // image size and resolution: not needed to decode
        h.colorsUsed = info.U32();
        info.Skip(4);  // important colours
        h.topDown = height < 0;
        h.height = height < 0 ? -height : height;
        if (h.compression == kBiBitfields && headerSize >= kHeaderWithMasks) {
            for (auto& mask : h.masks) mask = info.U32();
        }
    }
    position = 14 + std::uint64_t{headerSize};

    if (planes != 1) Invalid();
    switch (h.bitsPerPixel) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32: break;
        default: Invalid();
    }
    switch (h.compression) {
        case kBiRgb: break;
        case kBiRle8:
            if (h.bitsPerPixel != 8) Invalid();
            break;
        case kBiRle4:
            if (h.bitsPerPixel != 4) Invalid();
            break;
        case kBiBitfields:
            if (h.bitsPerPixel != 16 && h.bitsPerPixel != 32) Invalid();
            break;
        default: Invalid();  // JPEG, PNG and whatever else a writer invents
    }
    if (h.width < 0) Invalid();
    if (h.colorsUsed > 256) Invalid();

    if (h.compression == kBiBitfields) {
        if (headerSize < kHeaderWithMasks) {
            const auto bytes = ReadExactly(source, position, 12);
            ByteReader masks(bytes);
            for (auto& mask : h.masks) mask = masks.U32();
            position += 12;
        }
        for (const auto mask : h.masks)
            if (!Contiguous(mask)) Invalid();
    } else if (h.bitsPerPixel == 16) {
        h.masks = {0x7C00, 0x03E0, 0x001F};
    } else if (h.bitsPerPixel == 32) {
        h.masks = {0xFF0000, 0x00FF00, 0x0000FF};
    }
    return h;
}

// The colour table as a palette of exactly 2^bits entries for indexed
// pictures, so that every index a row can hold has a colour. `tableStart` is
// where the table begins; the result's pixelOffset is where the pixels do.
//
// The file header's offset field is trusted only when it points past the
// table and inside the file: many writers leave it 0 or wrong, and for them
// the pixels follow the table. A core header has no used-colour count, so an
// offset that ends its table early is what tells a table shorter than 2^bits.
BmpLayout ReadColorTable(TByteSource& source, const BmpHeader& h, std::uint64_t tableStart) {
    BmpLayout layout;
    layout.h = h;
    const bool indexed = h.bitsPerPixel <= 8;
    std::uint32_t entries = h.colorsUsed;
    if (entries == 0 && indexed) entries = 1u << h.bitsPerPixel;
    const unsigned entrySize = h.core ? 3 : 4;

    const std::uint64_t offset = h.dataOffset;
    const std::uint64_t tableEnd = tableStart + std::uint64_t{entries} * entrySize;
    const bool offsetInFile = HasByteAt(source, offset);
    if (h.core && offsetInFile && offset >= tableStart && offset < tableEnd)
        entries = static_cast<std::uint32_t>((offset - tableStart) / entrySize);
    const auto table = ReadExactly(source, tableStart, std::size_t{entries} * entrySize);
    layout.pixelOffset = offsetInFile && offset >= tableStart + table.size() ? offset : tableStart + table.size();
    layout.fileStride = static_cast<std::size_t>(
        *DibStride(static_cast<std::uint64_t>(h.width), static_cast<std::uint64_t>(h.bitsPerPixel)));
    if (!indexed) return layout;  // a table in a true-colour file is only a display hint

    layout.palette.resize(std::size_t{1} << h.bitsPerPixel);
    const std::size_t used = std::min<std::size_t>(entries, layout.palette.size());
    for (std::size_t i = 0; i < used; ++i) {
        const std::uint8_t* e = table.data() + i * entrySize;
        layout.palette[i] = {e[0], e[1], e[2], 0};
    }
    return layout;
}

// One bit-field channel widened (or narrowed) to 8 bits, so that the
// channel's largest value gives 255: round(v * 255 / max).
class Channel {
public:
    explicit Channel(std::uint32_t mask) : mask_(mask) {
        if (mask == 0) return;
        shift_ = static_cast<unsigned>(__builtin_ctz(mask));
        max_ = mask >> shift_;
        if (max_ <= 0xFFFF) {
            table_.resize(std::size_t{max_} + 1);
            for (std::uint32_t v = 0; v <= max_; ++v) table_[v] = Scale(v);
        }
    }
    std::uint8_t operator()(std::uint32_t pixel) const {
        if (mask_ == 0) return 0;
        const std::uint32_t v = (pixel & mask_) >> shift_;
        return table_.empty() ? Scale(v) : table_[v];
    }

private:
    std::uint8_t Scale(std::uint32_t v) const {
        return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + max_ / 2) / max_);
    }
    std::uint32_t mask_;
    unsigned shift_ = 0;
    std::uint32_t max_ = 0;
    std::vector<std::uint8_t> table_;
};

// The one rule for a stored row of uncompressed data, whether it goes into a
// bitmap or out as a row: `available` bytes of it are in the file (fewer than
// its stride when the file ends inside it, 0 past the end). Indexed and
// 24-bit rows keep their layout; 16 and 32-bit rows become 24-bit. `out`
// holds `outBytes` bytes, at least the row's pixels; everything the file does
// not give (padding, a pixel cut in half, a missing row) is zero. `stored`
// may be `out` itself for the rows whose layout does not change.
class RowDecoder {
public:
    explicit RowDecoder(const BmpHeader& h)
        : width_(static_cast<std::size_t>(h.width)), bitsPerPixel_(h.bitsPerPixel),
          keepsLayout_(h.compression == kBiRgb && h.bitsPerPixel != 16 && h.bitsPerPixel != 32),
          plain32_(h.compression == kBiRgb && h.bitsPerPixel == 32), red_(h.masks[0]), green_(h.masks[1]),
          blue_(h.masks[2]) {}

    bool KeepsLayout() const { return keepsLayout_; }

    void operator()(const std::uint8_t* stored, std::size_t available, std::uint8_t* out, std::size_t outBytes) const {
        std::size_t kept = 0;
        if (keepsLayout_) {
            kept = std::min((width_ * static_cast<std::size_t>(bitsPerPixel_) + 7) / 8, available);
            if (bitsPerPixel_ == 24) kept -= kept % 3;
            if (stored != out) std::memcpy(out, stored, kept);
        } else {
            const std::size_t bytesPerPixel = static_cast<std::size_t>(bitsPerPixel_) / 8;
            const std::size_t pixels = std::min(width_, available / bytesPerPixel);
            Widen(stored, pixels, out);
            kept = 3 * pixels;
        }
        std::memset(out + kept, 0, outBytes - kept);
    }

private:
    void Widen(const std::uint8_t* s, std::size_t pixels, std::uint8_t* dst) const {
        if (plain32_) {
            for (std::size_t x = 0; x < pixels; ++x, s += 4, dst += 3) {
                dst[0] = s[0];
                dst[1] = s[1];
                dst[2] = s[2];
            }
        } else if (bitsPerPixel_ == 16) {
            for (std::size_t x = 0; x < pixels; ++x, s += 2, dst += 3) {
                const std::uint32_t p = std::uint32_t{s[0]} | (std::uint32_t{s[1]} << 8);
                dst[0] = blue_(p);
                dst[1] = green_(p);
                dst[2] = red_(p);
            }
        } else {
            for (std::size_t x = 0; x < pixels; ++x, s += 4, dst += 3) {
                const std::uint32_t p = std::uint32_t{s[0]} | (std::uint32_t{s[1]} << 8) | (std::uint32_t{s[2]} << 16) |
                                        (std::uint32_t{s[3]} << 24);
                dst[0] = blue_(p);
                dst[1] = green_(p);
                dst[2] = red_(p);
            }
        }
    }

    std::size_t width_;
    int bitsPerPixel_;
    bool keepsLayout_;
    bool plain32_;
    Channel red_, green_, blue_;
};

// RLE data read forward through a reused buffer, up to the end of the
// source or kMaxGraphicFileBytes, whichever comes first: the decoder stops at
// the picture's end, so a file longer than its data is not read to its end.
class RleInput {
public:
    RleInput(TByteSource& source, std::uint64_t start) : source_(source), next_(start), end_(kMaxGraphicFileBytes) {}

    bool TryU8(std::uint8_t& out) {
        if (pos_ == filled_ && !Refill(1)) return false;
        out = buffer_[pos_++];
        return true;
    }
    // Up to count (at most 255) bytes: fewer when the data ends first.
    std::span<const std::uint8_t> UpTo(std::size_t count) {
        if (filled_ - pos_ < count) Refill(count);
        const std::size_t n = std::min(count, filled_ - pos_);
        const std::span<const std::uint8_t> out(buffer_.data() + pos_, n);
        pos_ += n;
        return out;
    }

private:
    // Keeps the unread bytes and reads on, so `count` bytes are contiguous.
    bool Refill(std::size_t count) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, filled_ - pos_);
        filled_ -= pos_;
        pos_ = 0;
        while (filled_ < count && next_ < end_) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - filled_, end_ - next_));
            const std::size_t n = source_.ReadAt(next_, std::span(buffer_.data() + filled_, want));
            if (n == 0) {
                end_ = next_;  // the end of the source
                break;
            }
            filled_ += n;
            next_ += n;
        }
        return filled_ >= count;
    }

    TByteSource& source_;
    std::uint64_t next_, end_;
    std::array<std::uint8_t, 1 << 16> buffer_{};
    std::size_t pos_ = 0, filled_ = 0;
};

// RLE8 and RLE4. Runs that go past the right edge are clipped rather than
// wrapped, and nothing is written below the last row, whatever the data asks.
// Every step consumes input, so forged data ends with the file.
struct RleEnd {
    // Rows the data never reached because it stopped short of its
    // end-of-picture mark (or of the last row's end): 0 for a whole picture.
    std::int64_t missing = 0;
    // Rows from the first stored on that may hold pixels; the others are
    // all zero, never written.
    std::int64_t reached = 0;
};

RleEnd DecodeRle(RleInput& in, const BmpHeader& h, TBitmap& bitmap) {
    const bool four = h.compression == kBiRle4;
    const std::int64_t width = h.width;
    std::int64_t x = 0, row = 0;  // row counts in file order, from the first row stored
    std::uint8_t* line = nullptr;
    auto selectRow = [&] {
        line = row < h.height ? bitmap.ScanLine(static_cast<int>(h.topDown ? row : h.height - 1 - row)) : nullptr;
    };
    auto put = [&](std::uint8_t index) {
        if (x < width) {
            if (!four) {
                line[x] = index;
            } else {
                std::uint8_t& b = line[x >> 1];
                b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | index)
                            : static_cast<std::uint8_t>((b & 0x0F) | (index << 4));
            }
        }
        ++x;
    };

    // The rows from the current one on, the current one unless it is full.
    auto missing = [&] {
        return RleEnd{line ? h.height - row - (x >= width ? 1 : 0) : 0, std::min(row + 1, h.height)};
    };
    selectRow();
    std::uint8_t count = 0, value = 0;
    while (line && in.TryU8(count) && in.TryU8(value)) {
        if (count > 0) {
            const std::int64_t n = std::min<std::int64_t>(count, std::max<std::int64_t>(width - x, 0));
            for (std::int64_t k = 0; k < n; ++k)
                put(four ? static_cast<std::uint8_t>((k & 1) ? value & 0x0F : value >> 4) : value);
            x += count - n;
            continue;
        }
        switch (value) {
            case 0:  // end of line
                x = 0;
                ++row;
                selectRow();
                break;
            case 1:  // end of bitmap
                return {0, std::min(row + 1, h.height)};
            case 2: {  // delta: move right and down, skipping pixels
                std::uint8_t dx = 0, dy = 0;
                if (!in.TryU8(dx) || !in.TryU8(dy)) return missing();
                x += dx;
                if (dy) {
                    row += dy;
                    selectRow();
                }
                break;
            }
            default: {  // absolute run of `value` pixels, padded to a 16-bit boundary
                const std::size_t bytes = four ? (value + 1u) / 2 : value;
                const auto run = in.UpTo(bytes + (bytes & 1));
                for (std::size_t k = 0; k < value; ++k) {
                    const std::size_t byte = four ? k / 2 : k;
                    if (byte >= run.size()) return missing();  // the file ends inside the run
                    if (x >= width) {
                        x += static_cast<std::int64_t>(value - k);
                        break;
                    }
                    put(four ? static_cast<std::uint8_t>((k & 1) ? run[byte] & 0x0F : run[byte] >> 4) : run[byte]);
                }
                break;
            }
        }
    }
    return missing();
}

TPixelFormat FormatFor(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return TPixelFormat::pf1bit;
        case 4: return TPixelFormat::pf4bit;
        case 8: return TPixelFormat::pf8bit;
        default: return TPixelFormat::pf24bit;
    }
}

bool Compressed(const BmpHeader& h) { return h.compression == kBiRle8 || h.compression == kBiRle4; }

[[noreturn]] void OutOfMemory() { throw EOutOfResources(Tr("not enough memory to read the picture")); }

BmpLayout ReadLayout(TByteSource& source, const BmpLimits& limits) {
    std::uint64_t tableStart = 0;
    const BmpHeader h = ReadHeaders(source, tableStart);
    BmpLayout layout = ReadColorTable(source, h, tableStart);
    const std::int64_t maxPixels = std::min(limits.maxPixels, kMaxBitmapPixels);
    if (!PictureSizeAllowed(h.width, h.height, maxPixels)) ThrowPictureTooLarge(h.width, h.height);
    return layout;
}

// Sized, with its palette, every pixel zero.
TBitmap BlankBitmap(const BmpLayout& layout) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(FormatFor(layout.h.bitsPerPixel));
    bitmap.SetPalette(layout.palette);
    bitmap.SetSize(static_cast<int>(layout.h.width), static_cast<int>(layout.h.height));
    return bitmap;
}

// The whole picture in the bitmap's own format (indexed pictures stay
// indexed). Returns where an RLE picture's data ended.
RleEnd DecodePixels(TByteSource& source, const BmpLayout& layout, TBitmap& bitmap) {
    const BmpHeader& h = layout.h;
    if (Compressed(h)) {
        RleInput in(source, layout.pixelOffset);
        return DecodeRle(in, h, bitmap);
    }
    const RowDecoder decode(h);
    const std::size_t stride = layout.fileStride;
    const auto height = static_cast<std::size_t>(h.height);
    auto rowOf = [&](std::size_t i) { return bitmap.ScanLine(static_cast<int>(h.topDown ? i : height - 1 - i)); };
    if (decode.KeepsLayout()) {
        // Rows whose layout does not change are read straight into the
        // bitmap, so a large picture is not held twice on its way in.
        std::vector<std::span<std::uint8_t>> rows(height);
        for (std::size_t i = 0; i < height; ++i) rows[i] = {rowOf(i), stride};
        const std::uint64_t read = source.ReadScatteredAt(layout.pixelOffset, rows);
        const auto reached = static_cast<std::size_t>(std::min<std::uint64_t>(height, (read + stride - 1) / stride));
        for (std::size_t i = 0; i < reached; ++i)
            decode(rows[i].data(), static_cast<std::size_t>(std::min<std::uint64_t>(stride, read - i * stride)),
                   rows[i].data(), stride);
        return {};  // the rows never reached stay zero
    }
    std::vector<std::uint8_t> stored(stride);
    for (std::size_t i = 0; i < height; ++i) {
        const std::size_t available = source.ReadAt(layout.pixelOffset + std::uint64_t{i} * stride, stored);
        decode(stored.data(), available, rowOf(i), bitmap.BytesPerLine());
        if (available < stride) break;  // the rows below were never given: they stay zero
    }
    return {};
}

// How many rows of uncompressed data the source does not hold whole. A row
// is whole when its pixels are there: many writers leave out the padding
// after the last one.
std::int64_t MissingRows(TByteSource& source, const BmpLayout& layout) {
    const BmpHeader& h = layout.h;
    if (h.width == 0 || h.height == 0) return 0;
    const std::uint64_t stride = layout.fileStride;
    const std::uint64_t used =
        (static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.bitsPerPixel) + 7) / 8;
    const auto height = static_cast<std::uint64_t>(h.height);
    if (HasByteAt(source, layout.pixelOffset + (height - 1) * stride + used - 1)) return 0;
    // The source ends before that byte, so its size is known without
    // reading further.
    const std::uint64_t size = source.Size();
    const std::uint64_t available = size > layout.pixelOffset ? size - layout.pixelOffset : 0;
    const std::uint64_t whole = available >= used ? (available - used) / stride + 1 : 0;
    return static_cast<std::int64_t>(height - std::min(whole, height));
}

[[noreturn]] void ThrowCutShort(std::int64_t missing, std::int64_t height) {
    throw EInvalidGraphic(
        Plural("damaged bitmap file: the file ends too early, %s of the picture's %s rows is missing",
               "damaged bitmap file: the file ends too early, %s of the picture's %s rows are missing",
               static_cast<unsigned long>(missing), missing, height));
}

// Writes the 24-bit colours of a row in the bitmap's format.
void ExpandRow(const TBitmap& bitmap, int y, std::uint8_t* bgr) {
    const int width = bitmap.Width();
    if (bitmap.PixelFormat() == TPixelFormat::pf24bit) {
        std::memcpy(bgr, bitmap.ScanLine(y), 3 * static_cast<std::size_t>(width));
        return;
    }
    for (int x = 0; x < width; ++x, bgr += 3) {
        const TRGBQuad c = bitmap.PixelColor(x, y);
        bgr[0] = c.Blue;
        bgr[1] = c.Green;
        bgr[2] = c.Red;
    }
}

// Uncompressed pictures go row by row through a buffer of a few stored rows
// (read from the end of the data for bottom-up files); RLE pictures, whose
// rows cannot be found without decoding what comes before, decode whole.
class BmpRows final : public TPictureRows {
public:
    // `first`: the first row this reader gives (RowsFrom).
    BmpRows(std::unique_ptr<TByteSource> source, BmpLayout layout, int first = 0)
        : source_(std::move(source)), layout_(std::move(layout)), decode_(layout_.h), next_(first) {
        if (Compressed(layout_.h)) return;  // decoded at the first row
        if (const std::int64_t missing = MissingRows(*source_, layout_)) ThrowCutShort(missing, layout_.h.height);
        const std::size_t stride = layout_.fileStride;
        const auto height = static_cast<std::size_t>(layout_.h.height);
        chunkRows_ =
            stride == 0 ? 1 : std::clamp<std::size_t>(kChunkBytes / stride, 1, std::max<std::size_t>(height, 1));
        chunk_.resize(chunkRows_ * stride);
        // One row in the bitmap's layout, for indexed pictures.
        if (layout_.h.bitsPerPixel <= 8) {
            indexed_.SetPixelFormat(FormatFor(layout_.h.bitsPerPixel));
            indexed_.SetPalette(layout_.palette);
            indexed_.SetSize(Width(), 1);
        }
    }

    int Width() const override { return static_cast<int>(layout_.h.width); }
    int Height() const override { return static_cast<int>(layout_.h.height); }

    std::uint64_t WholePictureBytes() const override {
        if (!Compressed(layout_.h)) return 0;
        return layout_.fileStride * static_cast<std::uint64_t>(layout_.h.height);
    }

    void ReadRow(std::uint8_t* bgr) override {
        const int y = next_++;
        if (Width() == 0) return;
        if (Compressed(layout_.h)) {
            if (y == 0) {
                try {
                    whole_ = BlankBitmap(layout_);
                } catch (const std::bad_alloc&) {
                    OutOfMemory();
                }
                const RleEnd end = DecodePixels(*source_, layout_, whole_);
                if (end.missing != 0) ThrowCutShort(end.missing, layout_.h.height);
                reached_ = end.reached;
            }
            // Rows past the data's end are palette entry 0 throughout, and
            // their memory is left as it was never written.
            if ((layout_.h.topDown ? y : Height() - 1 - y) >= reached_) {
                const TRGBQuad c = layout_.palette[0];
                for (int x = 0; x < Width(); ++x, bgr += 3) {
                    bgr[0] = c.Blue;
                    bgr[1] = c.Green;
                    bgr[2] = c.Red;
                }
                return;
            }
            ExpandRow(whole_, y, bgr);
            return;
        }
        const TStoredRow row = StoredRow(y);
        if (layout_.h.bitsPerPixel > 8) {
            decode_(row.bytes, row.available, bgr, 3 * static_cast<std::size_t>(Width()));
        } else {
            decode_(row.bytes, row.available, indexed_.ScanLine(0), indexed_.BytesPerLine());
            ExpandRow(indexed_, 0, bgr);
        }
    }

    std::unique_ptr<TPictureRows> RowsFrom(int first) override {
        if (Compressed(layout_.h) || !source_->SharedReads()) return nullptr;
        return std::make_unique<BmpRows>(BorrowedSource(*source_), layout_, first);
    }

    std::span<std::uint8_t* const> LendRows(int count) override {
        if (Compressed(layout_.h) || layout_.h.bitsPerPixel != 24 || Width() == 0) return {};
        count = std::min(count, Height() - next_);
        if (count <= 0) return {};
        // A chunk holds a whole number of the turns of rows lent, so that
        // turns lie within a chunk and each stored row is read once.
        const std::size_t stride = layout_.fileStride;
        if (count > turnRows_) {
            turnRows_ = count;
            const auto turns = std::max<std::size_t>(kChunkBytes / stride / static_cast<std::size_t>(count), 1);
            chunkRows_ = std::min(turns * static_cast<std::size_t>(count), static_cast<std::size_t>(Height()));
            chunk_.resize(chunkRows_ * stride);
            chunkRead_ = false;
        }
        if (!InChunk(FileRow(next_))) Fill(FileRow(next_));
        lent_.clear();
        for (int r = 0; r < count && InChunk(FileRow(next_)); ++r) {
            const TStoredRow row = StoredRow(next_++);
            decode_(row.bytes, row.available, row.bytes, 3 * static_cast<std::size_t>(Width()));
            lent_.push_back(row.bytes);
        }
        return lent_;
    }

private:
    // A stored row in the chunk, and how many of its bytes the file gave
    // (fewer than its stride where the file ends inside it).
    struct TStoredRow {
        std::uint8_t* bytes;
        std::size_t available;
    };

    std::uint64_t FileRow(int y) const { return static_cast<std::uint64_t>(layout_.h.topDown ? y : Height() - 1 - y); }
    bool InChunk(std::uint64_t fileRow) const {
        return chunkRead_ && fileRow >= chunkFirst_ && fileRow < chunkFirst_ + chunkRows_;
    }

    TStoredRow StoredRow(int y) {
        const std::uint64_t fileRow = FileRow(y);
        if (!InChunk(fileRow)) Fill(fileRow);
        const std::size_t stride = layout_.fileStride;
        const std::size_t offsetInChunk = static_cast<std::size_t>(fileRow - chunkFirst_) * stride;
        const std::size_t available = chunkBytes_ > offsetInChunk ? std::min(stride, chunkBytes_ - offsetInChunk) : 0;
        return {chunk_.data() + offsetInChunk, available};
    }

    // Reads the chunk of stored rows that holds fileRow, in the direction
    // the rows are asked for.
    void Fill(std::uint64_t fileRow) {
        const auto rows = static_cast<std::uint64_t>(chunkRows_);
        chunkFirst_ = layout_.h.topDown ? fileRow : (fileRow + 1 >= rows ? fileRow + 1 - rows : 0);
        const std::uint64_t last = std::min<std::uint64_t>(chunkFirst_ + rows, static_cast<std::uint64_t>(Height()));
        const std::size_t stride = layout_.fileStride;
        const std::span into(chunk_.data(), static_cast<std::size_t>(last - chunkFirst_) * stride);
        chunkBytes_ = source_->ReadAt(layout_.pixelOffset + chunkFirst_ * stride, into);
        chunkRead_ = true;
    }

    // A quarter of a MiB of stored rows at a time: few reads, and rows that
    // are still in the cache when they are converted.
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 18;
    std::unique_ptr<TByteSource> source_;
    BmpLayout layout_;
    RowDecoder decode_;
    TBitmap whole_;             // an RLE picture
    std::int64_t reached_ = 0;  // its rows that may hold pixels, from the first stored
    TBitmap indexed_;           // one row of an indexed picture
    std::vector<std::uint8_t> chunk_;
    std::vector<std::uint8_t*> lent_;
    int turnRows_ = 0;  // the most rows asked to lend at a time
    std::size_t chunkRows_ = 1, chunkBytes_ = 0;
    std::uint64_t chunkFirst_ = 0;
    bool chunkRead_ = false;
    int next_ = 0;
};

}  // namespace

TBitmap DecodeBmp(TByteSource& source, const BmpLimits& limits) {
    // An empty file is an empty picture, not an error.
    if (!HasByteAt(source, 0)) return TBitmap{};
    try {
        const BmpLayout layout = ReadLayout(source, limits);
        TBitmap bitmap = BlankBitmap(layout);
        if (!bitmap.Empty()) DecodePixels(source, layout, bitmap);
        return bitmap;
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
}

TBitmap DecodeBmp(std::span<const std::uint8_t> file, const BmpLimits& limits) {
    const auto source = MemorySource(std::vector<std::uint8_t>(file.begin(), file.end()));
    return DecodeBmp(*source, limits);
}

std::unique_ptr<TPictureRows> OpenBmpRows(std::unique_ptr<TByteSource> source, const BmpLimits& limits) {
    try {
        BmpLayout layout;  // an empty file: 0 x 0
        if (HasByteAt(*source, 0)) layout = ReadLayout(*source, limits);
        return std::make_unique<BmpRows>(std::move(source), std::move(layout));
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
}

}  // namespace granulon
