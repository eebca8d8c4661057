#include "Layout.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "BinFormat.h"
#include "ConversionSettings.h"

namespace granulon {

namespace {

// Every layout starts from PackRow's bit planes (leftmost pixel in bit 7),
// so the vector kernel does the per-pixel work once and the layouts only move
// bits around whole bytes.

constexpr auto kReversed = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1u) << (7 - i);
        table[b] = static_cast<std::uint8_t>(r);
    }
    return table;
}();

// Bit i of a byte moved to bit 2i, so that two planes interleave into 2-bit pixels.
constexpr auto kSpread = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned s = 0;
        for (int i = 0; i < 8; ++i) s |= ((b >> i) & 1u) << (2 * i);
        table[b] = static_cast<std::uint16_t>(s);
    }
    return table;
}();

// The 8 x 8 bit matrix whose row k is byte k from the most significant end,
// column i its bit 7 - i, transposed in place (Hacker's Delight, 7-3).
std::uint64_t Transpose8x8(std::uint64_t x) {
    x = (x & 0xAA55AA55AA55AA55ull) | ((x & 0x00AA00AA00AA00AAull) << 7) | ((x >> 7) & 0x00AA00AA00AA00AAull);
    x = (x & 0xCCCC3333CCCC3333ull) | ((x & 0x0000CCCC0000CCCCull) << 14) | ((x >> 14) & 0x0000CCCC0000CCCCull);
    x = (x & 0xF0F0F0F00F0F0F0Full) | ((x & 0x00000000F0F0F0F0ull) << 28) | ((x >> 28) & 0x00000000F0F0F0F0ull);
    return x;
}

std::size_t RowBytes(int width) { return (static_cast<std::size_t>(width) + 7) / 8; }

int Planes(const TLayout& layout) {
    return layout.FourShades && layout.Arrangement != TArrangement::Packed ? 2 : 1;
}

std::size_t PlaneSize(const TLayout& layout, int width, int height) {
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    switch (layout.Arrangement) {
        case TArrangement::Rows: return RowBytes(width) * h;
        case TArrangement::Pages: return w * (h / 8);
        case TArrangement::Packed: return w / 4 * h;
    }
    return 0;
}

}  // namespace

bool FirstPixelInLowBit(const TLayout& layout) {
    if (layout.BitOrder == TBitOrder::Natural) return layout.Arrangement == TArrangement::Pages;
    return layout.BitOrder == TBitOrder::LsbFirst;
}

const char* LayoutSizeRefusal(const TLayout& layout, int width, int height) {
    switch (layout.Arrangement) {
        case TArrangement::Rows: return layout.PadRows || width % 8 == 0 ? nullptr : kWidthNotMultipleOf8;
        case TArrangement::Pages: return height % 8 == 0 ? nullptr : kHeightNotMultipleOf8;
        case TArrangement::Packed: return width % 4 == 0 ? nullptr : kWidthNotMultipleOf4;
    }
    return nullptr;
}

std::size_t LayoutSize(const TLayout& layout, int width, int height) {
    return PlaneSize(layout, width, height) * static_cast<std::size_t>(Planes(layout));
}

TLayoutPacker::TLayoutPacker(const TLayout& layout, int width, int height, std::span<std::uint8_t> out)
    : layout_(layout), width_(width), height_(height), rowBytes_(RowBytes(width)),
      planeSize_(PlaneSize(layout, width, height)), out_(out) {
    if (layout.Arrangement == TArrangement::Packed && !layout.FourShades)
        throw std::invalid_argument("packed pixels need four shades");
    if (LayoutSizeRefusal(layout, width, height) || out.size() != LayoutSize(layout, width, height))
        throw std::invalid_argument("output size does not match the layout");
    if (layout.Arrangement == TArrangement::Pages) scratch_.resize(16 * rowBytes_);
    if (layout.Arrangement == TArrangement::Packed) scratch_.resize(2 * rowBytes_);
}

void TLayoutPacker::FinishRowBits(std::uint8_t* bits) const {
    if (layout_.Invert) {
        for (std::size_t k = 0; k < rowBytes_; ++k) bits[k] = static_cast<std::uint8_t>(~bits[k]);
        // Padding bits stay clear.
        if (width_ % 8 != 0) bits[rowBytes_ - 1] &= static_cast<std::uint8_t>(0xFF << (8 - width_ % 8));
    }
    if (layout_.Arrangement == TArrangement::Rows && FirstPixelInLowBit(layout_))
        for (std::size_t k = 0; k < rowBytes_; ++k) bits[k] = kReversed[bits[k]];
}

void TLayoutPacker::PackRow(const std::uint8_t* bgr) {
    if (y_ >= height_) throw std::logic_error("more rows than the picture has");
    const int y = y_++;
    const bool twoPlanes = layout_.FourShades;
    std::uint8_t *first, *second;
    switch (layout_.Arrangement) {
        case TArrangement::Rows:
            first = out_.data() + rowBytes_ * static_cast<std::size_t>(y);
            second = first + planeSize_;
            break;
        case TArrangement::Pages:
            first = scratch_.data() + rowBytes_ * static_cast<std::size_t>(y % 8);
            second = first + 8 * rowBytes_;
            break;
        case TArrangement::Packed:
        default:
            first = scratch_.data();
            second = first + rowBytes_;
            break;
    }
    PackRowPadded(bgr, width_, twoPlanes, first, twoPlanes ? second : nullptr);
    FinishRowBits(first);
    if (twoPlanes) FinishRowBits(second);
    if (layout_.Arrangement == TArrangement::Pages && y % 8 == 7) WritePage(y / 8);
    if (layout_.Arrangement == TArrangement::Packed)
        WritePacked(out_.data() + static_cast<std::size_t>(width_ / 4) * static_cast<std::size_t>(y));
}

void TLayoutPacker::WritePage(int page) {
    const bool topInLowBit = FirstPixelInLowBit(layout_);
    const auto w = static_cast<std::size_t>(width_);
    for (int plane = 0; plane < Planes(layout_); ++plane) {
        const std::uint8_t* rows = scratch_.data() + 8 * rowBytes_ * static_cast<std::size_t>(plane);
        std::uint8_t* out = out_.data() + planeSize_ * static_cast<std::size_t>(plane) +
                            w * static_cast<std::size_t>(page);
        for (std::size_t k = 0; k < rowBytes_; ++k) {
            // The top row in the most significant byte gives the top pixel
            // bit 7 of each column byte; the bottom row there gives it bit 0.
            std::uint64_t matrix = 0;
            for (int r = 0; r < 8; ++r) {
                const int row = topInLowBit ? 7 - r : r;
                matrix = (matrix << 8) | rows[rowBytes_ * static_cast<std::size_t>(row) + k];
            }
            matrix = Transpose8x8(matrix);
            const std::size_t columns = std::min<std::size_t>(8, w - 8 * k);
            for (std::size_t i = 0; i < columns; ++i)
                out[8 * k + i] = static_cast<std::uint8_t>(matrix >> (56 - 8 * i));
        }
    }
}

void TLayoutPacker::WritePacked(std::uint8_t* out) const {
    const std::uint8_t* low = scratch_.data();
    const std::uint8_t* high = low + rowBytes_;
    const bool lowBitsFirst = FirstPixelInLowBit(layout_);
    const std::size_t outBytes = static_cast<std::size_t>(width_ / 4);
    for (std::size_t k = 0; k < rowBytes_; ++k) {
        unsigned value;
        std::uint8_t firstHalf, secondHalf;
        if (lowBitsFirst) {
            value = (unsigned{kSpread[kReversed[high[k]]]} << 1) | kSpread[kReversed[low[k]]];
            firstHalf = static_cast<std::uint8_t>(value);
            secondHalf = static_cast<std::uint8_t>(value >> 8);
        } else {
            value = (unsigned{kSpread[high[k]]} << 1) | kSpread[low[k]];
            firstHalf = static_cast<std::uint8_t>(value >> 8);
            secondHalf = static_cast<std::uint8_t>(value);
        }
        out[2 * k] = firstHalf;
        if (2 * k + 1 < outBytes) out[2 * k + 1] = secondHalf;
    }
}

std::uint8_t GrayOfColour(unsigned colour, bool fourShades) {
    static constexpr std::uint8_t kFour[4] = {gray::White, gray::Light, gray::Dark, gray::Black};
    static constexpr std::uint8_t kTwo[2] = {gray::White, gray::Black};
    return fourShades ? kFour[colour & 3] : kTwo[colour & 1];
}

// Written pixel by pixel from the layout's definition rather than by undoing
// the packer's steps, so that the round trip checks one against the other.
std::vector<std::uint8_t> DecodeLayout(const TLayout& layout, int width, int height,
                                       std::span<const std::uint8_t> bytes) {
    if (width < 0 || height < 0 || LayoutSizeRefusal(layout, width, height) ||
        bytes.size() != LayoutSize(layout, width, height))
        throw std::invalid_argument("the bytes do not fit the layout");
    const bool lowFirst = FirstPixelInLowBit(layout);
    const std::size_t plane = PlaneSize(layout, width, height);
    const auto w = static_cast<std::size_t>(width);
    const unsigned top = layout.FourShades ? 3u : 1u;
    std::vector<std::uint8_t> gray(w * static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
        for (std::size_t x = 0; x < w; ++x) {
            unsigned colour = 0;
            if (layout.Arrangement == TArrangement::Packed) {
                const unsigned shift = lowFirst ? 2 * (x % 4) : 6 - 2 * (x % 4);
                colour = (bytes[y * (w / 4) + x / 4] >> shift) & 3u;
            } else {
                std::size_t at, bit;
                if (layout.Arrangement == TArrangement::Rows) {
                    at = y * RowBytes(width) + x / 8;
                    bit = lowFirst ? x % 8 : 7 - x % 8;
                } else {
                    at = (y / 8) * w + x;
                    bit = lowFirst ? y % 8 : 7 - y % 8;
                }
                for (int p = 0; p < Planes(layout); ++p)
                    colour |= ((bytes[plane * static_cast<std::size_t>(p) + at] >> bit) & 1u) << p;
            }
            if (layout.Invert) colour = top - colour;
            gray[y * w + x] = GrayOfColour(colour, layout.FourShades);
        }
    return gray;
}

}  // namespace granulon
