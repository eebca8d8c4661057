#pragma once
// Row kernels for processors with AVX2, 32 pixels at a time, used by the
// reduction and the plane packing when the processor has the instructions.
// Each returns how many leading pixels it handled; the caller finishes the
// row with the portable loop.
#include <cstdint>

namespace granulon::avx2 {

bool Available();

// Reduces pixels in place: a pixel becomes the level of the last of up to
// three "sum >= bound" tests that holds, tested in the order given, or
// `below` when none does. Bounds are channel sums (3 x threshold), clamped to
// 0..766 so that 766 never holds.
struct SumBounds {
    int count;           // 1 (black and white) or 3 (four shades, lowest priority first)
    int bound[3];
    std::uint8_t level[3];
};
int ReduceRow(std::uint8_t* row, int width, const SumBounds& bounds);

// Packs whole groups of 32 pixels; plane2 may be null (black and white).
int PackRow(const std::uint8_t* row, int width, std::uint8_t* plane1, std::uint8_t* plane2);

}  // namespace granulon::avx2
