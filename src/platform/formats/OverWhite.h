#pragma once
// Partly transparent pixels laid over white, the colour of the paper the
// displays imitate: one rounding for every reader that has alpha.
#include <cstddef>
#include <cstdint>

namespace granulon {

// c * a + 255 * (255 - a), divided by 255 with rounding.
inline std::uint8_t OverWhite8(unsigned c, unsigned a) {
    return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

// Blue-green-red-alpha pixels to blue-green-red ones.
inline void BgraOverWhite(const std::uint8_t* bgra, std::uint8_t* bgr, std::size_t pixels) {
    for (std::size_t x = 0; x < pixels; ++x, bgra += 4, bgr += 3) {
        bgr[0] = OverWhite8(bgra[0], bgra[3]);
        bgr[1] = OverWhite8(bgra[1], bgra[3]);
        bgr[2] = OverWhite8(bgra[2], bgra[3]);
    }
}

}  // namespace granulon
