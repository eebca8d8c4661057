#pragma once
// The vector kernels this processor runs, chosen once: the AVX2 ones
// (Avx2Rows.h) where the processor has AVX2, else their 128-bit forms
// (Lanes128.h: WebAssembly's SIMD, x86 without AVX2), else none. Each does
// the leading pixels (bytes, tiles) it can and returns how many, 0 when there
// is no such kernel; the caller's portable loop finishes the row. Whichever
// is chosen, the bytes are the same.
#include <cstddef>
#include <cstdint>

#include "Avx2Rows.h"

namespace granulon {

struct TRowKernels {
    int (*ReduceRow)(std::uint8_t* row, int width, const avx2::SumBounds& bounds);
    int (*ReduceRowCells)(std::uint8_t* row, int width, const avx2::CellBounds& bounds);
    int (*PackRow)(const std::uint8_t* row, int width, std::uint8_t* plane1, std::uint8_t* plane2);
    int (*PackPairs)(const std::uint8_t* row, int width, bool lowBitsFirst, bool invert, std::uint8_t* out);
    int (*TransposePage)(const std::uint8_t* rows, std::ptrdiff_t stride, int rowBytes, std::uint8_t* out);
    int (*WriteTiles)(const std::uint8_t* low, const std::uint8_t* high, std::ptrdiff_t stride, int rowBytes,
                      std::uint8_t* out);
    int (*ScaledMeans)(const std::uint8_t* row, int width, std::int16_t* means);
    int (*WriteScaledGrays)(const std::int16_t* grays, int width, std::uint8_t* row);
    int (*LookUpScaled)(std::int16_t* values, int count, const std::uint8_t* table);
    int (*PackWide)(const std::uint8_t* row, int width, int levels, bool lowBitsFirst, bool invert, std::uint8_t* out);
    // The error diffusion's lanes; nullptr: the portable loop diffuses.
    void (*DiffuseSteps)(std::int16_t* lanes, std::ptrdiff_t stride, int t0, int tiles, const avx2::DiffusionRule& rule,
                         avx2::DiffusionState& state);
    // Whether any kernel is a vector one, so that the bounds they take are
    // worth making.
    bool Vectors;
};

const TRowKernels& RowKernels();

}  // namespace granulon
