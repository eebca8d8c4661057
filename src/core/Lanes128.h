#pragma once
// The error diffusion's lanes (Avx2Rows.h: DiffuseSteps) in 128-bit vectors,
// eight 16-bit lanes a vector, for where AVX2 is missing: WebAssembly's
// SIMD (the web page), through emscripten's SSE headers, and x86 processors
// without AVX2. Byte for byte what avx2::DiffuseSteps gives.
#include <cstddef>
#include <cstdint>

#include "Avx2Rows.h"

namespace granulon::lanes128 {

bool Available();

void DiffuseSteps(std::int16_t* lanes, std::ptrdiff_t stride, int t0, int tiles, const avx2::DiffusionRule& rule,
                  avx2::DiffusionState& state);

}  // namespace granulon::lanes128
