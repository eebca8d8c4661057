#include "BinFormat.h"

#include <array>
#include <cstddef>

#include "Avx2Rows.h"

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
    bits[0] = 3;
    bits[128] = 2;
    bits[192] = 1;
    return bits;
}();

}  // namespace

void PackRow(const std::uint8_t* row, int width, bool fourShades, std::uint8_t* plane1,
             std::uint8_t* plane2) {
    const int done = avx2::Available() ? avx2::PackRow(row, width, plane1, fourShades ? plane2 : nullptr) : 0;
    row += 3 * static_cast<std::ptrdiff_t>(done);
    for (int k = done / 8; k < width / 8; ++k) {
        unsigned low = 0, high = 0;
        for (int i = 0; i < 8; ++i, row += 3) {
            const unsigned bits = kPlaneBits[row[0]];
            low = (low << 1) | (bits & 1u);
            high = (high << 1) | (bits >> 1);
        }
        if (fourShades) {
            plane1[k] = static_cast<std::uint8_t>(low);
            plane2[k] = static_cast<std::uint8_t>(high);
        } else {
            // Black and white: only black (0, both bits) is set.
            plane1[k] = static_cast<std::uint8_t>(low & high);
        }
    }
}

}  // namespace granulon
