#pragma once
// Partly transparent pixels laid over the matte, a gray: white, the colour
// of the paper the displays imitate, unless the user asks for another
// (--matte). One rounding for every reader that has alpha.
#include <cstddef>
#include <cstdint>

namespace granulon {

// c * a + matte * (255 - a), divided by 255 with rounding.
inline std::uint8_t OverMatte8(unsigned c, unsigned a, unsigned matte) {
    return static_cast<std::uint8_t>((c * a + matte * (255 - a) + 127) / 255);
}

// Blue-green-red-alpha pixels to blue-green-red ones.
inline void BgraOverMatte(const std::uint8_t* bgra, std::uint8_t* bgr, std::size_t pixels, std::uint8_t matte) {
    for (std::size_t x = 0; x < pixels; ++x, bgra += 4, bgr += 3) {
        bgr[0] = OverMatte8(bgra[0], bgra[3], matte);
        bgr[1] = OverMatte8(bgra[1], bgra[3], matte);
        bgr[2] = OverMatte8(bgra[2], bgra[3], matte);
    }
}

}  // namespace granulon
