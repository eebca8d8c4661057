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
    int count;  // 1 (black and white) or 3 (four shades, lowest priority first)
    int bound[3];
    std::uint8_t level[3];
};
int ReduceRow(std::uint8_t* row, int width, const SumBounds& bounds);

// ReduceRow with bounds that change from pixel to pixel in a pattern of
// eight, bound[i][x % 8] (an ordered dither's row); each in 0..766.
struct CellBounds {
    int count;
    std::int16_t bound[3][8];
    std::uint8_t level[3];
};
int ReduceRowCells(std::uint8_t* row, int width, const CellBounds& bounds);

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

// Writes whole groups of 32 tiles of a row of 8 x 8 tiles: `low` and `high`
// (null in black and white) hold the tiles' 8 plane rows, `stride` bytes
// apart, top to bottom; `out` gets each tile's rows in turn, one byte of
// each plane a row. Returns how many tiles it wrote.
int WriteTiles(const std::uint8_t* low, const std::uint8_t* high, std::ptrdiff_t stride, int rowBytes,
               std::uint8_t* out);

// Each value, a mean in sixteenths, becomes table[value / 16] in
// sixteenths (Avx2Lookup.cpp): the reduction past four levels.
int LookUpScaled(std::int16_t* values, int count, const std::uint8_t* table);

// Packs whole groups of pixels of a reduced row at 16 levels (4-bit colour
// numbers, the first in the high bits unless lowBitsFirst) or 256 (a byte
// each); invert turns c into levels - 1 - c (Avx2Lookup.cpp).
int PackWide(const std::uint8_t* row, int width, int levels, bool lowBitsFirst, bool invert, std::uint8_t* out);

// Error diffusion keeps values in sixteenths of a gray step.
// Each pixel's channel mean (sum / 3, remainder dropped) in sixteenths.
int ScaledMeans(const std::uint8_t* row, int width, std::int16_t* means);
// Each pixel becomes the gray of which it is given sixteen times.
int WriteScaledGrays(const std::int16_t* grays, int width, std::uint8_t* row);

// Floyd-Steinberg or Atkinson on rows side by side, one row in each 16-bit
// lane, row r (pixel x) at step x + 2r: two pixels behind the row above,
// everything that row owes a pixel is known when the pixel's turn comes, and
// each step takes one pixel of every row at once. The last two lanes hold no
// row: they collect what the rows owe the two rows below them.
constexpr int kDiffusionVectors = 2;
constexpr int kDiffusionLanes = 16 * kDiffusionVectors;
constexpr int kDiffusionRows = kDiffusionLanes - 2;
constexpr int kDiffusionLag = 2;

struct DiffusionRule {
    bool atkinson;
    bool fourShades;
    int width;  // pixels of each row
    // A value's level: in black and white white when value > above[0]; in
    // four shades the last of value > above[0] (dark), > above[1] (light),
    // > above[2] (white) that holds. The tests see the value before it is
    // clamped to 0..255 steps.
    std::int16_t above[3];
};

// What a run of steps leaves to the next: zero when a block of rows starts.
struct DiffusionState {
    alignas(32) std::int16_t lanes[4][kDiffusionLanes] = {};
};

// Runs steps t0 .. t0 + 16 tiles - 1 (the wave of DiffusionWave.h, in
// 256-bit vectors). Lane r's values for those steps are
// lanes[r * stride + t - t0] and are replaced in place: a row's pixel value
// (its mean plus what earlier rows owe it, in sixteenths) by its level's gray
// in sixteenths; a collecting lane's (zero) by what the rows owe its pixel.
void DiffuseSteps(std::int16_t* lanes, std::ptrdiff_t stride, int t0, int tiles, const DiffusionRule& rule,
                  DiffusionState& state);

}  // namespace granulon::avx2
