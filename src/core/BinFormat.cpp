#include "BinFormat.h"

#include <array>
#include <cstddef>

#include "Avx2Rows.h"
#include "ConversionSettings.h"

namespace granulon {

std::size_t BinPlaneSize(int width, int height) {
    return static_cast<std::size_t>(width / 8) * static_cast<std::size_t>(height);
}

std::size_t BinFileSize(int width, int height, bool fourShades) {
    return BinPlaneSize(width, height) * (fourShades ? 2 : 1);
}

namespace {

// Bit 1: set in the first plane; bit 2: set in the second. Values that a
// reduced picture never holds set nothing, like white.
constexpr auto kPlaneBits = [] {
    std::array<std::uint8_t, 256> bits{};
    bits[gray::Black] = 3;
    bits[gray::Dark] = 2;
    bits[gray::Light] = 1;
    return bits;
}();

}  // namespace

namespace {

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

}  // namespace

void PackRow(const std::uint8_t* row, int width, bool fourShades, std::uint8_t* plane1,
             std::uint8_t* plane2) {
    const int done = avx2::Available() ? avx2::PackRow(row, width, plane1, fourShades ? plane2 : nullptr) : 0;
    row += 3 * static_cast<std::ptrdiff_t>(done);
    for (int k = done / 8; k < width / 8; ++k, row += 24)
        PackByte(row, 8, fourShades, plane1 + k, fourShades ? plane2 + k : nullptr);
}

void PackRowPadded(const std::uint8_t* row, int width, bool fourShades, std::uint8_t* plane1,
                   std::uint8_t* plane2) {
    PackRow(row, width, fourShades, plane1, plane2);
    const int whole = width / 8;
    if (width % 8 != 0)
        PackByte(row + 24 * static_cast<std::ptrdiff_t>(whole), width % 8, fourShades, plane1 + whole,
                 fourShades ? plane2 + whole : nullptr);
}

}  // namespace granulon
