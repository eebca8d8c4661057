#pragma once
// Kernels of Avx2Rows.h in 128-bit vectors, for where AVX2 is missing:
// WebAssembly's SIMD (the web page), through emscripten's SSE headers, and
// x86 processors without AVX2. Byte for byte what the AVX2 kernels give.
#include <cstddef>
#include <cstdint>

#include "Avx2Rows.h"

namespace granulon::lanes128 {

bool Available();

// The row kernels of Avx2Rows.h, 16 pixels at a time; each returns how many
// leading pixels it handled.
int ReduceRow(std::uint8_t* row, int width, const avx2::SumBounds& bounds);
int ReduceRowCells(std::uint8_t* row, int width, const avx2::CellBounds& bounds);
int PackRow(const std::uint8_t* row, int width, std::uint8_t* plane1, std::uint8_t* plane2);
int ScaledMeans(const std::uint8_t* row, int width, std::int16_t* means);
int WriteScaledGrays(const std::int16_t* grays, int width, std::uint8_t* row);

void DiffuseSteps(std::int16_t* lanes, std::ptrdiff_t stride, int t0, int tiles, const avx2::DiffusionRule& rule,
                  avx2::DiffusionState& state);

}  // namespace granulon::lanes128
