#include "Layout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "ConversionSettings.h"
#include "RowKernels.h"

namespace granulon {

namespace {

// Every layout starts from the bit planes of the default rows (leftmost pixel
// in bit 7, colour low bit in the first plane, high bit in the second), so
// the vector kernel does the per-pixel work once and the layouts only move
// bits around whole bytes.

// Bit 1: set in the first plane; bit 2: set in the second. Values that a
// reduced picture never holds set nothing, like white.
constexpr auto kPlaneBits = [] {
    std::array<std::uint8_t, 256> bits{};
    bits[gray::Black] = 3;
    bits[gray::Dark] = 2;
    bits[gray::Light] = 1;
    return bits;
}();

// Packs `count` pixels (at most 8) into one byte of each plane from bit 7 on.
void PackByte(const std::uint8_t* row, int count, bool fourShades, std::uint8_t* plane1, std::uint8_t* plane2) {
    unsigned low = 0, high = 0;
    for (int i = 0; i < count; ++i, row += 3) {
        const unsigned bits = kPlaneBits[row[0]];
        low = (low << 1) | (bits & 1u);
        high = (high << 1) | (bits >> 1);
    }
    low <<= 8 - count;
    high <<= 8 - count;
    if (fourShades) {
        *plane1 = static_cast<std::uint8_t>(low);
        *plane2 = static_cast<std::uint8_t>(high);
    } else {
        // Black and white: only black (0, both bits) is set.
        *plane1 = static_cast<std::uint8_t>(low & high);
    }
}

// Packs one reduced row into its bytes of each plane (the second only in four
// shades), the last byte holding the remaining pixels from bit 7 on and zero
// bits after them. Only the blue byte of each pixel is read.
void PackPlaneBits(const std::uint8_t* row, int width, bool fourShades, std::uint8_t* plane1, std::uint8_t* plane2) {
    std::uint8_t* const second = fourShades ? plane2 : nullptr;
    const int done = RowKernels().PackRow(row, width, plane1, second);
    row += 3 * static_cast<std::ptrdiff_t>(done);
    const int whole = width / 8;
    for (int k = done / 8; k < whole; ++k, row += 24)
        PackByte(row, 8, fourShades, plane1 + k, fourShades ? plane2 + k : nullptr);
    if (width % 8 != 0) PackByte(row, width % 8, fourShades, plane1 + whole, fourShades ? plane2 + whole : nullptr);
}

// Each byte of a word with its bits in the opposite order.
std::uint64_t ReverseBitsOfBytes(std::uint64_t x) {
    x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    return ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
}

// Bit i of a byte moved to bit 2i, so that two planes interleave into 2-bit
// pixels. Shifts rather than a table, so the loops over a row vectorize.
unsigned Spread(unsigned x) {
    x = (x | (x << 4)) & 0x0F0Fu;
    x = (x | (x << 2)) & 0x3333u;
    return (x | (x << 1)) & 0x5555u;
}

// The 8 x 8 bit matrix whose row k is byte k from the most significant end,
// column i its bit 7 - i, transposed in place (Hacker's Delight, 7-3).
std::uint64_t Transpose8x8(std::uint64_t x) {
    x = (x & 0xAA55AA55AA55AA55ull) | ((x & 0x00AA00AA00AA00AAull) << 7) | ((x >> 7) & 0x00AA00AA00AA00AAull);
    x = (x & 0xCCCC3333CCCC3333ull) | ((x & 0x0000CCCC0000CCCCull) << 14) | ((x >> 14) & 0x0000CCCC0000CCCCull);
    x = (x & 0xF0F0F0F00F0F0F0Full) | ((x & 0x00000000F0F0F0F0ull) << 28) | ((x >> 28) & 0x00000000F0F0F0F0ull);
    return x;
}

std::size_t RowBytes(int width) { return (static_cast<std::size_t>(width) + 7) / 8; }

int Planes(const TLayout& layout) { return layout.Levels == 4 && layout.Arrangement != TArrangement::Packed ? 2 : 1; }

// Packed pixels at 2 levels are the rows' one plane, byte for byte.
bool PacksWholePixels(const TLayout& layout) {
    return layout.Arrangement == TArrangement::Packed && layout.Levels != 2;
}

// A padded row's last byte holds what is left of the row, the rest padding.
std::size_t PackedRowBytes(const TLayout& layout, int width) {
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(PackedBits(layout.Levels)) + 7) / 8;
}

std::size_t PlaneSize(const TLayout& layout, int width, int height) {
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    switch (layout.Arrangement) {
        case TArrangement::Rows:
        case TArrangement::Tiles: return RowBytes(width) * h;
        case TArrangement::Pages: return w * ((h + 7) / 8);
        case TArrangement::Packed: return PackedRowBytes(layout, width) * h;
    }
    return 0;
}

}  // namespace

int PackedBits(int levels) {
    switch (levels) {
        case 2: return 1;
        case 4: return 2;
        case 16: return 4;
        case 256: return 8;
        default: return 0;
    }
}

bool ArrangementTakesLevels(TArrangement arrangement, int levels) {
    if (arrangement == TArrangement::Packed) return PackedBits(levels) != 0;
    return levels == 2 || levels == 4;
}

bool FirstPixelInLowBit(const TLayout& layout) {
    if (layout.BitOrder == TBitOrder::Natural) return layout.Arrangement == TArrangement::Pages;
    return layout.BitOrder == TBitOrder::LsbFirst;
}

std::optional<TSizeRefusal> LayoutSizeRefusal(const TLayout& layout, int width, int height) {
    TSizeRefusal refusal{false, false, width, height, 8};
    switch (layout.Arrangement) {
        case TArrangement::Rows: refusal.Width = !layout.PadRows && width % 8 != 0; break;
        case TArrangement::Pages: refusal.Height = !layout.PadRows && height % 8 != 0; break;
        case TArrangement::Packed:
            refusal.Multiple = PackedBits(layout.Levels) == 0 ? 8 : 8 / PackedBits(layout.Levels);
            refusal.Width = !layout.PadRows && width % refusal.Multiple != 0;
            break;
        case TArrangement::Tiles:
            refusal.Width = width % 8 != 0;
            refusal.Height = height % 8 != 0;
            break;
    }
    if (!refusal.Width && !refusal.Height) return std::nullopt;
    return refusal;
}

std::size_t LayoutSize(const TLayout& layout, int width, int height) {
    return PlaneSize(layout, width, height) * static_cast<std::size_t>(Planes(layout));
}

std::size_t TileBytes(const TLayout& layout) { return 8 * static_cast<std::size_t>(Planes(layout)); }

TLayoutPacker::TLayoutPacker(const TLayout& layout, int width, int height, std::span<std::uint8_t> out, int firstRow)
    : layout_(layout), width_(width), height_(height), y_(firstRow), rowBytes_(RowBytes(width)),
      planeSize_(PlaneSize(layout, width, height)), out_(out) {
    if (firstRow < 0 || firstRow % 8 != 0 || firstRow > height)
        throw std::invalid_argument("a packer starts on a row that is a multiple of 8");
    if (!ArrangementTakesLevels(layout.Arrangement, layout.Levels))
        throw std::invalid_argument("the arrangement does not take this many levels");
    if (LayoutSizeRefusal(layout, width, height) || out.size() != LayoutSize(layout, width, height))
        throw std::invalid_argument("output size does not match the layout");
    if (layout.Arrangement == TArrangement::Pages || layout.Arrangement == TArrangement::Tiles)
        scratch_.resize(16 * rowBytes_);
    if (layout.Arrangement == TArrangement::Packed) scratch_.resize(2 * rowBytes_);
    if (PacksWholePixels(layout) && layout.Levels > 4) {
        colours_ = ColourOfGray(layout.Levels);
        if (layout.Invert)
            for (std::uint8_t& colour : colours_) colour = static_cast<std::uint8_t>(layout.Levels - 1 - colour);
    }
}

void TLayoutPacker::FinishRowBits(std::uint8_t* bits, int width) const {
    // Pages take their bit order from the transposition instead.
    const bool reverse = layout_.Arrangement != TArrangement::Pages && FirstPixelInLowBit(layout_);
    const bool padding = width % 8 != 0 && (layout_.Invert || layout_.PadOnes);
    if (!layout_.Invert && !reverse && !padding) return;
    const std::uint64_t flip = layout_.Invert ? ~std::uint64_t{0} : 0;
    auto finish = [&](std::uint64_t w) { return reverse ? ReverseBitsOfBytes(w ^ flip) : w ^ flip; };
    const std::size_t rowBytes = RowBytes(width);
    std::size_t k = 0;
    for (; k + 8 <= rowBytes; k += 8) {
        std::uint64_t w;
        std::memcpy(&w, bits + k, 8);
        w = finish(w);
        std::memcpy(bits + k, &w, 8);
    }
    for (; k < rowBytes; ++k) bits[k] = static_cast<std::uint8_t>(finish(bits[k]));
    if (padding) {
        // Padding bits stay clear, or all set, whatever the inversion.
        unsigned pixels = static_cast<unsigned>(0xFF00u >> (width % 8)) & 0xFFu;
        if (reverse) pixels = static_cast<unsigned>(ReverseBitsOfBytes(pixels));
        std::uint8_t& last = bits[rowBytes - 1];
        last = static_cast<std::uint8_t>(layout_.PadOnes ? last | ~pixels : last & pixels);
    }
}

void TLayoutPacker::PackRow(const std::uint8_t* bgr) {
    if (y_ >= height_) throw std::logic_error("more rows than the picture has");
    const int y = y_++;
    const bool twoPlanes = layout_.Levels == 4;
    std::uint8_t *first, *second;
    int width = width_;
    const TArrangement arrangement = PacksWholePixels(layout_)                     ? TArrangement::Packed
                                     : layout_.Arrangement == TArrangement::Packed ? TArrangement::Rows
                                                                                   : layout_.Arrangement;
    switch (arrangement) {
        case TArrangement::Rows:
            first = out_.data() + rowBytes_ * static_cast<std::size_t>(y);
            second = first + planeSize_;
            break;
        case TArrangement::Pages:
        case TArrangement::Tiles:
            first = scratch_.data() + rowBytes_ * static_cast<std::size_t>(y % 8);
            second = first + 8 * rowBytes_;
            break;
        case TArrangement::Packed:
        default: {
            if (layout_.Levels > 4) return PackWide(bgr, y);
            // The vector kernel goes straight from pixels to 2-bit pixels;
            // the planes finish the row's tail.
            std::uint8_t* out = out_.data() + PackedRowBytes(layout_, width_) * static_cast<std::size_t>(y);
            const int done = RowKernels().PackPairs(bgr, width_, FirstPixelInLowBit(layout_), layout_.Invert, out);
            if (done == width_) return;
            bgr += 3 * static_cast<std::ptrdiff_t>(done);
            width -= done;
            first = scratch_.data();
            second = first + rowBytes_;
            PackPlaneBits(bgr, width, true, first, second);
            FinishRowBits(first, width);
            FinishRowBits(second, width);
            WritePacked(out + done / 4, width);
            return;
        }
    }
    PackPlaneBits(bgr, width, twoPlanes, first, twoPlanes ? second : nullptr);
    FinishRowBits(first, width);
    if (twoPlanes) FinishRowBits(second, width);
    if (layout_.Arrangement == TArrangement::Pages && y == height_ - 1 && y % 8 != 7) {
        // A padded last page: the rows it lacks are padding, whatever the
        // inversion (their bits are never inverted).
        for (int row = y % 8 + 1; row < 8; ++row)
            for (int plane = 0; plane < Planes(layout_); ++plane)
                std::memset(scratch_.data() + rowBytes_ * static_cast<std::size_t>(8 * plane + row),
                            layout_.PadOnes ? 0xFF : 0, rowBytes_);
        WritePage(y / 8);
        return;
    }
    if (y % 8 != 7) return;
    if (layout_.Arrangement == TArrangement::Pages) WritePage(y / 8);
    if (layout_.Arrangement == TArrangement::Tiles) WriteTiles(y / 8);
}

void TLayoutPacker::WritePage(int page) {
    const bool topInLowBit = FirstPixelInLowBit(layout_);
    const auto w = static_cast<std::size_t>(width_);
    const std::size_t whole = w / 8;
    // Rows in the order their bits take in a column byte, from bit 0 up.
    const std::size_t first = topInLowBit ? 0 : 7 * rowBytes_;
    const std::ptrdiff_t step =
        topInLowBit ? static_cast<std::ptrdiff_t>(rowBytes_) : -static_cast<std::ptrdiff_t>(rowBytes_);
    for (int plane = 0; plane < Planes(layout_); ++plane) {
        const std::uint8_t* rows = scratch_.data() + 8 * rowBytes_ * static_cast<std::size_t>(plane) + first;
        std::uint8_t* out =
            out_.data() + planeSize_ * static_cast<std::size_t>(plane) + w * static_cast<std::size_t>(page);
        // Bit i of each column byte comes from row i in byte i of the
        // matrix; column byte j ends in byte 7 - j, so a big-endian store
        // puts the columns in order.
        auto columns = [&](std::size_t k) {
            std::uint64_t matrix = 0;
            for (int r = 7; r >= 0; --r) matrix = (matrix << 8) | rows[static_cast<std::ptrdiff_t>(k) + r * step];
            return __builtin_bswap64(Transpose8x8(matrix));
        };
        std::size_t k = static_cast<std::size_t>(RowKernels().TransposePage(rows, step, static_cast<int>(whole), out));
        for (; k < whole; ++k) {
            const std::uint64_t bytes = columns(k);
            std::memcpy(out + 8 * k, &bytes, 8);
        }
        if (w % 8 != 0) {
            const std::uint64_t bytes = columns(whole);
            std::memcpy(out + 8 * whole, &bytes, w % 8);
        }
    }
}

void TLayoutPacker::WriteTiles(int tileRow) {
    // Eight rows hold a row of tiles: byte t of each row is tile t's row.
    const std::size_t tiles = rowBytes_;
    const std::uint8_t* low = scratch_.data();
    const std::uint8_t* high = low + 8 * rowBytes_;
    const auto planes = static_cast<std::size_t>(Planes(layout_));
    std::uint8_t* out = out_.data() + 8 * tiles * planes * static_cast<std::size_t>(tileRow);
    const auto done = static_cast<std::size_t>(RowKernels().WriteTiles(
        low, planes == 2 ? high : nullptr, static_cast<std::ptrdiff_t>(rowBytes_), static_cast<int>(tiles), out));
    out += 8 * planes * done;
    if (planes == 1) {
        for (std::size_t t = done; t < tiles; ++t)
            for (std::size_t r = 0; r < 8; ++r) *out++ = low[r * rowBytes_ + t];
        return;
    }
    for (std::size_t t = done; t < tiles; ++t)
        for (std::size_t r = 0; r < 8; ++r) {
            *out++ = low[r * rowBytes_ + t];
            *out++ = high[r * rowBytes_ + t];
        }
}

void TLayoutPacker::WritePacked(std::uint8_t* out, int width) const {
    // The planes are already in the pixel order asked for (FinishRowBits),
    // so a plane byte's first pixel is its bit 7, or its bit 0 when the
    // first pixel goes in the low bits.
    const std::uint8_t* low = scratch_.data();
    const std::uint8_t* high = low + rowBytes_;
    const bool lowBitsFirst = FirstPixelInLowBit(layout_);
    const std::size_t whole = static_cast<std::size_t>(width / 8);
    const int first = lowBitsFirst ? 0 : 8, second = 8 - first;
    for (std::size_t k = 0; k < whole; ++k) {
        const unsigned value = (Spread(high[k]) << 1) | Spread(low[k]);
        out[2 * k] = static_cast<std::uint8_t>(value >> first);
        out[2 * k + 1] = static_cast<std::uint8_t>(value >> second);
    }
    if (width % 8 != 0) {  // 1 to 7 pixels left, in one byte or two; padding pixels 0
        const unsigned value = (Spread(high[whole]) << 1) | Spread(low[whole]);
        out[2 * whole] = static_cast<std::uint8_t>(value >> first);
        if (width % 8 > 4) out[2 * whole + 1] = static_cast<std::uint8_t>(value >> second);
    }
}

void TLayoutPacker::PackWide(const std::uint8_t* bgr, int y) {
    // A gray's colour number is one lookup (the inversion in it), so that
    // these loops are plain byte moves the compiler vectorizes.
    std::uint8_t* out = out_.data() + PackedRowBytes(layout_, width_) * static_cast<std::size_t>(y);
    const std::uint8_t* const colours = colours_.data();
    const bool lowFirst = FirstPixelInLowBit(layout_);
    const int done = RowKernels().PackWide(bgr, width_, layout_.Levels, lowFirst, layout_.Invert, out);
    bgr += 3 * static_cast<std::ptrdiff_t>(done);
    if (layout_.Levels == 256) {
        for (int x = done; x < width_; ++x, bgr += 3) out[x] = colours[bgr[0]];
        return;
    }
    const int first = lowFirst ? 0 : 4, second = 4 - first;
    int x = done;
    for (; x + 2 <= width_; x += 2, bgr += 6)
        out[x / 2] = static_cast<std::uint8_t>((colours[bgr[0]] << first) | (colours[bgr[3]] << second));
    if (x < width_) out[x / 2] = static_cast<std::uint8_t>(colours[bgr[0]] << first);  // its pair is padding
}

std::uint8_t GrayOfColour(unsigned colour, int levels) {
    static constexpr std::uint8_t kFour[4] = {gray::White, gray::Light, gray::Dark, gray::Black};
    static constexpr std::uint8_t kTwo[2] = {gray::White, gray::Black};
    switch (levels) {
        case 2: return kTwo[colour & 1];
        case 4: return kFour[colour & 3];
        case 16: return static_cast<std::uint8_t>(255 - 17 * (colour & 15));
        default: return static_cast<std::uint8_t>(255 - (colour & 255));
    }
}

std::array<std::uint8_t, 256> ColourOfGray(int levels) {
    std::array<std::uint8_t, 256> colours{};
    // Level k's gray at 16 levels, 17 k, holds k in its high four bits:
    // every gray takes the level of those, as the vector kernel reads them.
    if (levels == 16) {
        for (int g = 0; g < 256; ++g) colours[static_cast<std::size_t>(g)] = static_cast<std::uint8_t>(15 - (g >> 4));
        return colours;
    }
    for (int colour = levels - 1; colour > 0; --colour)
        colours[GrayOfColour(static_cast<unsigned>(colour), levels)] = static_cast<std::uint8_t>(colour);
    return colours;
}

// Written pixel by pixel from the layout's definition rather than by undoing
// the packer's steps, so that the round trip checks one against the other.
std::vector<std::uint8_t> DecodeLayout(const TLayout& layout, int width, int height,
                                       std::span<const std::uint8_t> bytes) {
    if (width < 0 || height < 0 || !ArrangementTakesLevels(layout.Arrangement, layout.Levels) ||
        LayoutSizeRefusal(layout, width, height) || bytes.size() != LayoutSize(layout, width, height))
        throw std::invalid_argument("the bytes do not fit the layout");
    const bool lowFirst = FirstPixelInLowBit(layout);
    const std::size_t plane = PlaneSize(layout, width, height);
    const auto w = static_cast<std::size_t>(width);
    const auto top = static_cast<unsigned>(layout.Levels - 1);
    const auto bits = static_cast<std::size_t>(PackedBits(layout.Levels));
    std::vector<std::uint8_t> gray(w * static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
        for (std::size_t x = 0; x < w; ++x) {
            unsigned colour = 0;
            if (layout.Arrangement == TArrangement::Packed) {
                const std::size_t perByte = 8 / bits, slot = x % perByte;
                const std::size_t shift = lowFirst ? bits * slot : 8 - bits - bits * slot;
                colour = (bytes[y * PackedRowBytes(layout, width) + x / perByte] >> shift) & top;
            } else {
                std::size_t at, bit, planeStep = plane;
                switch (layout.Arrangement) {
                    case TArrangement::Pages:
                        at = (y / 8) * w + x;
                        bit = lowFirst ? y % 8 : 7 - y % 8;
                        break;
                    case TArrangement::Tiles:
                        // A tile's rows each hold one byte of every plane in turn.
                        planeStep = 1;
                        at = (((y / 8) * (w / 8) + x / 8) * 8 + y % 8) * static_cast<std::size_t>(Planes(layout));
                        bit = lowFirst ? x % 8 : 7 - x % 8;
                        break;
                    default:
                        at = y * RowBytes(width) + x / 8;
                        bit = lowFirst ? x % 8 : 7 - x % 8;
                        break;
                }
                for (int p = 0; p < Planes(layout); ++p)
                    colour |= ((bytes[planeStep * static_cast<std::size_t>(p) + at] >> bit) & 1u) << p;
            }
            if (layout.Invert) colour = top - colour;
            gray[y * w + x] = GrayOfColour(colour, layout.Levels);
        }
    return gray;
}

}  // namespace granulon
