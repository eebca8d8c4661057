#pragma once
// Row kernels for processors with AVX2, 32 pixels at a time, used by the
// reduction and the plane packing when the processor has the instructions.
// Each returns how many leading pixels it handled; the caller finishes the
// row with the portable loop.
#include <cstddef>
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

// Packs whole groups of 32 pixels of a four-shade row as 2-bit colour
// numbers, four a byte, the first pixel in bits 7-6 (bits 1-0 when
// lowBitsFirst); invert turns c into 3 - c.
int PackPairs(const std::uint8_t* row, int width, bool lowBitsFirst, bool invert, std::uint8_t* out);

// Transposes whole groups of 32 column bytes of a page: `rows` holds the
// page's 8 plane rows, `stride` bytes apart, in the order their bits go in a
// column byte from bit 0 up; `out` gets 8 column bytes for each row byte.
// Returns how many row bytes it handled.
int TransposePage(const std::uint8_t* rows, std::ptrdiff_t stride, int rowBytes, std::uint8_t* out);

}  // namespace granulon::avx2
