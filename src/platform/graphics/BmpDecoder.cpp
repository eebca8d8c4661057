#include "BmpDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "ByteReader.h"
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

[[noreturn]] void Invalid() { throw EInvalidGraphic(kInvalidBitmapMessage); }

// Everything the decoder needs from the headers, checked before any
// allocation that depends on it.
struct BmpHeader {
    std::int64_t width = 0;
    std::int64_t height = 0;  // always >= 0; the sign went into topDown
    bool topDown = false;
    int bitsPerPixel = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t colorsUsed = 0;
    bool core = false;  // 3-byte colour-table entries
    std::array<std::uint32_t, 3> masks{};  // red, green, blue; meaningful for 16/32 bits
};

bool Contiguous(std::uint32_t mask) {
    // Adding the lowest set bit carries through a single run of ones.
    const std::uint32_t low = mask & (~mask + 1);
    return ((mask + low) & mask) == 0;
}

BmpHeader ReadHeaders(ByteReader& in) {
    const auto fileHeader = in.Bytes(14);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') Invalid();

    BmpHeader h;
    const std::uint32_t headerSize = in.U32();
    unsigned planes = 0;
    if (headerSize == kCoreHeaderSize) {
        // The OS/2 1.x form: unsigned 16-bit sides, so always bottom-up.
        h.core = true;
        h.width = in.U16();
        h.height = in.U16();
        planes = in.U16();
        h.bitsPerPixel = in.U16();
    } else {
        // Sizes from 13 to 39 match no known header layout.
        if (headerSize < kInfoHeaderSize) Invalid();
        ByteReader info(in.Bytes(std::uint64_t{headerSize} - 4));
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

    if (planes != 1) Invalid();
    switch (h.bitsPerPixel) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: Invalid();
    }
    switch (h.compression) {
        case kBiRgb: break;
        case kBiRle8: if (h.bitsPerPixel != 8) Invalid(); break;
        case kBiRle4: if (h.bitsPerPixel != 4) Invalid(); break;
        case kBiBitfields: if (h.bitsPerPixel != 16 && h.bitsPerPixel != 32) Invalid(); break;
        default: Invalid();  // JPEG, PNG and whatever else a writer invents
    }
    if (h.width < 0) Invalid();
    if (h.colorsUsed > 256) Invalid();

    if (h.compression == kBiBitfields) {
        if (headerSize < kHeaderWithMasks) {
            for (auto& mask : h.masks) mask = in.U32();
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
// pictures, so that every index a row can hold has a colour.
std::vector<TRGBQuad> ReadColorTable(ByteReader& in, const BmpHeader& h) {
    const bool indexed = h.bitsPerPixel <= 8;
    std::uint32_t entries = h.colorsUsed;
    if (entries == 0 && indexed) entries = 1u << h.bitsPerPixel;
    const unsigned entrySize = h.core ? 3 : 4;
    const auto table = in.Bytes(std::uint64_t{entries} * entrySize);
    if (!indexed) return {};  // a table in a true-colour file is only a display hint

    std::vector<TRGBQuad> palette(std::size_t{1} << h.bitsPerPixel);
    const std::size_t used = std::min<std::size_t>(entries, palette.size());
    for (std::size_t i = 0; i < used; ++i) {
        const std::uint8_t* e = table.data() + i * entrySize;
        palette[i] = {e[0], e[1], e[2], 0};
    }
    return palette;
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

void DecodeRows(std::span<const std::uint8_t> data, const BmpHeader& h, TBitmap& bitmap) {
    const std::size_t fileStride = static_cast<std::size_t>(*DibStride(static_cast<std::uint64_t>(h.width),
                                                                       static_cast<std::uint64_t>(h.bitsPerPixel)));
    const auto width = static_cast<std::size_t>(h.width);
    const bool plain = h.compression == kBiRgb && h.bitsPerPixel != 16 && h.bitsPerPixel != 32;
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);

    ByteReader in(data);
    for (std::int64_t i = 0; i < h.height && !in.AtEnd(); ++i) {
        const auto src = in.UpTo(fileStride);
        const int y = static_cast<int>(h.topDown ? i : h.height - 1 - i);
        std::uint8_t* dst = bitmap.ScanLine(y);
        if (plain) {
            // Indexed and 24-bit rows have the same layout in the file and in
            // the bitmap; only the pixel bytes are copied, never the padding,
            // and a 24-bit pixel the file cuts in half stays black.
            const std::size_t pixelBytes = (width * static_cast<std::size_t>(h.bitsPerPixel) + 7) / 8;
            std::size_t available = std::min(pixelBytes, src.size());
            if (h.bitsPerPixel == 24) available -= available % 3;
            std::memcpy(dst, src.data(), available);
            continue;
        }
        const std::size_t bytesPerPixel = static_cast<std::size_t>(h.bitsPerPixel) / 8;
        // A pixel whose bytes the file cuts in half stays black.
        const std::size_t pixels = std::min(width, src.size() / bytesPerPixel);
        const std::uint8_t* s = src.data();
        if (h.compression == kBiRgb && h.bitsPerPixel == 32) {
            for (std::size_t x = 0; x < pixels; ++x, s += 4, dst += 3) {
                dst[0] = s[0];
                dst[1] = s[1];
                dst[2] = s[2];
            }
        } else if (bytesPerPixel == 2) {
            for (std::size_t x = 0; x < pixels; ++x, s += 2, dst += 3) {
                const std::uint32_t p = std::uint32_t{s[0]} | (std::uint32_t{s[1]} << 8);
                dst[0] = blue(p);
                dst[1] = green(p);
                dst[2] = red(p);
            }
        } else {
            for (std::size_t x = 0; x < pixels; ++x, s += 4, dst += 3) {
                const std::uint32_t p = std::uint32_t{s[0]} | (std::uint32_t{s[1]} << 8) |
                                        (std::uint32_t{s[2]} << 16) | (std::uint32_t{s[3]} << 24);
                dst[0] = blue(p);
                dst[1] = green(p);
                dst[2] = red(p);
            }
        }
    }
}

// RLE8 and RLE4. Runs that go past the right edge are clipped rather than
// wrapped, and nothing is written below the last row, whatever the data asks.
// Every step consumes input, so forged data ends with the file.
void DecodeRle(std::span<const std::uint8_t> data, const BmpHeader& h, TBitmap& bitmap) {
    const bool four = h.compression == kBiRle4;
    const std::int64_t width = h.width;
    std::int64_t x = 0, row = 0;  // row counts in file order, from the first row stored
    std::uint8_t* line = nullptr;
    auto selectRow = [&] {
        line = row < h.height ? bitmap.ScanLine(static_cast<int>(h.topDown ? row : h.height - 1 - row))
                              : nullptr;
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

    ByteReader in(data);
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
                return;
            case 2: {  // delta: move right and down, skipping pixels
                std::uint8_t dx = 0, dy = 0;
                if (!in.TryU8(dx) || !in.TryU8(dy)) return;
                x += dx;
                if (dy) {
                    row += dy;
                    selectRow();
                }
                break;
            }
            default: {  // absolute run of `value` pixels, padded to a 16-bit boundary
                const std::size_t bytes = four ? (value + 1u) / 2 : value;
                const auto run = in.UpTo(bytes);
                for (std::size_t k = 0; k < value; ++k) {
                    const std::size_t byte = four ? k / 2 : k;
                    if (byte >= run.size()) return;  // the file ends inside the run
                    if (x >= width) {
                        x += static_cast<std::int64_t>(value - k);
                        break;
                    }
                    put(four ? static_cast<std::uint8_t>((k & 1) ? run[byte] & 0x0F : run[byte] >> 4)
                             : run[byte]);
                }
                if (bytes & 1) in.UpTo(1);
                break;
            }
        }
    }
}

TPixelFormat FormatFor(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return TPixelFormat::pf1bit;
        case 4: return TPixelFormat::pf4bit;
        case 8: return TPixelFormat::pf8bit;
        default: return TPixelFormat::pf24bit;
    }
}

TBitmap BlankBitmap(const BmpHeader& h, std::vector<TRGBQuad> palette) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(FormatFor(h.bitsPerPixel));
    bitmap.SetPalette(std::move(palette));
    bitmap.SetSize(static_cast<int>(h.width), static_cast<int>(h.height));
    return bitmap;
}

}  // namespace

TBitmap DecodeBmp(std::span<const std::uint8_t> file, const BmpLimits& limits) {
    // An empty file is an empty picture, not an error.
    if (file.empty()) return TBitmap{};

    try {
        ByteReader in(file);
        const BmpHeader h = ReadHeaders(in);
        std::vector<TRGBQuad> palette = ReadColorTable(in, h);
        const std::int64_t maxPixels = std::min(limits.maxPixels, kMaxBitmapPixels);
        if (!PictureSizeAllowed(h.width, h.height, maxPixels)) ThrowPictureTooLarge(h.width, h.height);

        TBitmap bitmap = BlankBitmap(h, std::move(palette));
        if (bitmap.Empty()) return bitmap;

        // The file header's offset field is not trusted: the pixels follow
        // the colour table directly.
        const auto pixels = file.subspan(in.Position());
        if (h.compression == kBiRle8 || h.compression == kBiRle4)
            DecodeRle(pixels, h, bitmap);
        else
            DecodeRows(pixels, h, bitmap);
        return bitmap;
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Mémoire insuffisante pour lire l'image");
    }
}

std::uint8_t* DirectBmp::FileRow(std::size_t i) {
    const int row = static_cast<int>(i);
    return bitmap.ScanLine(topDown ? row : bitmap.Height() - 1 - row);
}

std::optional<DirectBmp> PrepareDirectBmp(std::span<const std::uint8_t> head, const BmpLimits& limits) {
    BmpHeader h;
    std::vector<TRGBQuad> palette;
    std::size_t pixelOffset = 0;
    try {
        ByteReader in(head);
        h = ReadHeaders(in);
        palette = ReadColorTable(in, h);
        pixelOffset = in.Position();
    } catch (const Exception&) {
        return std::nullopt;
    }
    const bool sameLayout = h.compression == kBiRgb &&
                            (h.bitsPerPixel == 1 || h.bitsPerPixel == 4 || h.bitsPerPixel == 8 || h.bitsPerPixel == 24);
    const std::int64_t maxPixels = std::min(limits.maxPixels, kMaxBitmapPixels);
    if (!sameLayout || !PictureSizeAllowed(h.width, h.height, maxPixels) || h.width == 0 || h.height == 0)
        return std::nullopt;
    try {
        return DirectBmp{BlankBitmap(h, std::move(palette)), pixelOffset, h.topDown, h.bitsPerPixel};
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Mémoire insuffisante pour lire l'image");
    }
}

void FinishDirectBmp(DirectBmp& direct, std::uint64_t bytesRead) {
    TBitmap& bitmap = direct.bitmap;
    const std::size_t stride = bitmap.BytesPerLine();
    const auto rows = static_cast<std::size_t>(bitmap.Height());
    const std::size_t pixelBytes =
        (static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(direct.bitsPerPixel) + 7) / 8;
    const std::size_t rowsReached = std::min<std::uint64_t>(rows, (bytesRead + stride - 1) / stride);
    for (std::size_t i = 0; i < rowsReached; ++i) {
        std::uint8_t* row = direct.FileRow(i);
        std::size_t kept = pixelBytes;
        if (i == rowsReached - 1 && bytesRead < std::uint64_t{stride} * rowsReached) {
            kept = std::min<std::size_t>(pixelBytes, static_cast<std::size_t>(bytesRead - std::uint64_t{stride} * i));
            // A 24-bit pixel the file cuts in half stays black.
            if (direct.bitsPerPixel == 24) kept -= kept % 3;
        }
        std::memset(row + kept, 0, stride - kept);
    }
}

}  // namespace granulon
