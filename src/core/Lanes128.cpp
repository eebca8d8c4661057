#include "Lanes128.h"

#if defined(__x86_64__) || defined(__wasm_simd128__)

#include <algorithm>
#include <array>
#include <cstring>
#include <smmintrin.h>
#include <tmmintrin.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "ConversionSettings.h"

// On x86 only these functions take SSE4.1; the web build gives the file
// -msse4.1, which emscripten turns into WebAssembly's SIMD.
#if defined(__x86_64__)
#define GRANULON_SSE41 __attribute__((target("sse4.1")))
#else
#define GRANULON_SSE41
#endif

namespace granulon::lanes128 {

bool Available() {
#if defined(__x86_64__)
    static const bool available = __builtin_cpu_supports("sse4.1");
    return available;
#else
    return true;
#endif
}

namespace {

// The lanes of ifSet where mask's lanes are all ones, of ifClear where they
// are zero. WebAssembly selects by bit in one instruction; emscripten's
// _mm_blendv_epi8 first spreads each byte's top bit.
GRANULON_SSE41 inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
#if defined(__wasm_simd128__)
    return wasm_v128_bitselect(ifSet, ifClear, mask);
#else
    return _mm_blendv_epi8(ifClear, ifSet, mask);
#endif
}

// (a b + 2^14) >> 15, as _mm_mulhrs_epi16, which WebAssembly has as one
// instruction (it saturates only -2^15 times -2^15, which no weight here is)
// and emscripten builds from widened products.
GRANULON_SSE41 inline __m128i MulHrs(__m128i a, __m128i b) {
#if defined(__wasm_simd128__)
    return wasm_i16x8_q15mulr_sat(a, b);
#else
    return _mm_mulhrs_epi16(a, b);
#endif
}

using Mask = std::array<std::int8_t, 16>;

// Byte i of channel c of 16 pixels (48 bytes, three vectors) comes from byte
// 3 i + c, found in vector `source`; `reversed` orders each group of eight
// pixels right to left, the bit order of a BIN byte under movemask.
constexpr Mask GatherMask(int channel, int source, bool reversed) {
    Mask mask{};
    for (int i = 0; i < 16; ++i) {
        const int pixel = reversed ? ((i & 8) | (7 - (i & 7))) : i;
        const int byte = 3 * pixel + channel;
        mask[static_cast<std::size_t>(i)] = byte / 16 == source ? static_cast<std::int8_t>(byte % 16) : std::int8_t{-128};
    }
    return mask;
}

// Vector `part` of the 48 bytes: byte k holds the gray of pixel (16 part + k) / 3.
constexpr Mask SpreadMask(int part) {
    Mask mask{};
    for (int k = 0; k < 16; ++k) mask[static_cast<std::size_t>(k)] = static_cast<std::int8_t>((16 * part + k) / 3);
    return mask;
}

template <bool reversed>
struct GatherMasks {
    static constexpr Mask m[3][3] = {
        {GatherMask(0, 0, reversed), GatherMask(0, 1, reversed), GatherMask(0, 2, reversed)},
        {GatherMask(1, 0, reversed), GatherMask(1, 1, reversed), GatherMask(1, 2, reversed)},
        {GatherMask(2, 0, reversed), GatherMask(2, 1, reversed), GatherMask(2, 2, reversed)}};
};
constexpr Mask kSpread[3] = {SpreadMask(0), SpreadMask(1), SpreadMask(2)};

GRANULON_SSE41 inline __m128i Load(const Mask& mask) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask.data())); }

GRANULON_SSE41 inline __m128i LoadPart(const std::uint8_t* p, int part) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
}

template <bool reversed>
GRANULON_SSE41 inline __m128i Gather(const std::uint8_t* row, int channel) {
    const auto& m = GatherMasks<reversed>::m[channel];
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(LoadPart(row, 0), Load(m[0])),
                                     _mm_shuffle_epi8(LoadPart(row, 1), Load(m[1]))),
                        _mm_shuffle_epi8(LoadPart(row, 2), Load(m[2])));
}

// The channel sums of 16 pixels in 16-bit lanes: pixels 0-7 in `low`, 8-15 in `high`.
GRANULON_SSE41 inline void ChannelSums(const std::uint8_t* row, __m128i& low, __m128i& high) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i b = Gather<false>(row, 0), g = Gather<false>(row, 1), r = Gather<false>(row, 2);
    low = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(g, zero)), _mm_unpacklo_epi8(r, zero));
    high = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(g, zero)), _mm_unpackhi_epi8(r, zero));
}

// Writes 16 pixels of gray, each byte of `grays` a pixel's three channels.
GRANULON_SSE41 inline void StoreGrays(std::uint8_t* row, __m128i grays) {
    for (int part = 0; part < 3; ++part)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 16 * part), _mm_shuffle_epi8(grays, Load(kSpread[part])));
}

// A pixel becomes level[i] of the last bound[i] that its sum exceeds, or
// black; bounds are sums minus one, lane k for pixels 8 j + k.
GRANULON_SSE41 inline int ReduceWithBounds(std::uint8_t* row, int width, int count, const __m128i* bound,
                                           const __m128i* level) {
    int x = 0;
    for (; x + 16 <= width; x += 16, row += 48) {
        __m128i sumLow, sumHigh;
        ChannelSums(row, sumLow, sumHigh);
        __m128i out = _mm_setzero_si128();
        for (int i = 0; i < count; ++i) {
            const __m128i holds = _mm_packs_epi16(_mm_cmpgt_epi16(sumLow, bound[i]), _mm_cmpgt_epi16(sumHigh, bound[i]));
            out = Select(holds, level[i], out);
        }
        StoreGrays(row, out);
    }
    return x;
}

}  // namespace

namespace {

using avx2::DiffusionRule;
using avx2::DiffusionState;
using avx2::kDiffusionLag;
using avx2::kDiffusionLanes;
using avx2::kDiffusionRows;

constexpr int V = kDiffusionLanes / 8;

// Lane r of v[i] is lane 8 i + r of the whole. Moves the lanes n on: lane r
// takes lane r - n's value, the first n lanes zero.
template <int n>
GRANULON_SSE41 inline void LanesDown(const __m128i* v, __m128i* out) {
    out[0] = _mm_slli_si128(v[0], 2 * n);
    for (int i = 1; i < V; ++i) out[i] = _mm_alignr_epi8(v[i], v[i - 1], 16 - 2 * n);
}

// Value c of r[k] becomes value k of r[c], 8 x 8.
GRANULON_SSE41 inline void Transpose8(__m128i* r) {
    __m128i t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
    }
    for (int i = 0; i < 2; ++i) {
        u[4 * i] = _mm_unpacklo_epi32(t[4 * i], t[4 * i + 2]);
        u[4 * i + 1] = _mm_unpackhi_epi32(t[4 * i], t[4 * i + 2]);
        u[4 * i + 2] = _mm_unpacklo_epi32(t[4 * i + 1], t[4 * i + 3]);
        u[4 * i + 3] = _mm_unpackhi_epi32(t[4 * i + 1], t[4 * i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        r[2 * i] = _mm_unpacklo_epi64(u[i], u[i + 4]);
        r[2 * i + 1] = _mm_unpackhi_epi64(u[i], u[i + 4]);
    }
}

struct Lanes {
    __m128i v[V];
};

GRANULON_SSE41 inline __m128i LaneIndex(int vector) {
    return _mm_add_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(static_cast<std::int16_t>(8 * vector)));
}

// `value` in the lanes of a vector that hold rows, zero in the collecting lanes.
GRANULON_SSE41 inline __m128i OnRows(int vector, std::int16_t value) {
    const __m128i rows = _mm_cmpgt_epi16(_mm_set1_epi16(kDiffusionRows), LaneIndex(vector));
    return _mm_and_si128(_mm_set1_epi16(value), rows);
}

// The state between steps, as in the AVX2 lanes (Avx2Rows.cpp, Wave), whose
// arithmetic this follows step for step.
template <bool atkinson, bool fourShades>
struct Wave {
    enum { kOwed, kCarry, kOwedNext, kOwedAfter, kEighth1 = kCarry, kEighth2 = kOwedNext, kEighth3 = kOwedAfter, kStates };
    static_assert(kStates == sizeof(DiffusionState::lanes) / sizeof(DiffusionState::lanes[0]));
    __m128i above[3];
    Lanes state[kStates];

    GRANULON_SSE41 Wave(const DiffusionRule& rule, const DiffusionState& saved) {
        for (int t = 0; t < (fourShades ? 3 : 1); ++t) above[t] = _mm_set1_epi16(rule.above[t]);
        for (int k = 0; k < kStates; ++k)
            for (int i = 0; i < V; ++i)
                state[k].v[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(saved.lanes[k] + 8 * i));
    }

    GRANULON_SSE41 void Save(DiffusionState& saved) const {
        for (int k = 0; k < kStates; ++k)
            for (int i = 0; i < V; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(saved.lanes[k] + 8 * i), state[k].v[i]);
    }

    template <bool edge>
    GRANULON_SSE41 void Step(Lanes& in, const Lanes& active) {
        constexpr std::int16_t kGray[3] = {16 * gray::Dark, 16 * gray::Light, 16 * gray::White};
        Lanes& owed = state[kOwed];
        Lanes error, passed;
        for (int i = 0; i < V; ++i) {
            const __m128i carry = atkinson ? _mm_add_epi16(state[kEighth1].v[i], state[kEighth2].v[i]) : state[kCarry].v[i];
            const __m128i v = _mm_add_epi16(_mm_add_epi16(in.v[i], carry), owed.v[i]);
            __m128i level;
            if constexpr (fourShades) {
                level = _mm_setzero_si128();
                for (int t = 0; t < 3; ++t)
                    level = Select(_mm_cmpgt_epi16(v, above[t]), _mm_set1_epi16(kGray[t]), level);
            } else {
                level = _mm_and_si128(_mm_cmpgt_epi16(v, above[0]), _mm_set1_epi16(16 * gray::White));
            }
            const __m128i value = _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(16 * 255));
            error.v[i] = _mm_sub_epi16(value, level);
            if constexpr (edge) error.v[i] = _mm_and_si128(error.v[i], active.v[i]);
            in.v[i] = i + 1 < V ? level : Select(OnRows(i, -1), level, v);
            if constexpr (atkinson) {
                const __m128i eighth = MulHrs(error.v[i], OnRows(i, 1 << 12));
                passed.v[i] = _mm_add_epi16(eighth, carry);
                error.v[i] = eighth;
            } else {
                const __m128i e = error.v[i];
                const __m128i right = MulHrs(e, OnRows(i, 7 << 11));
                const __m128i downLeft = MulHrs(e, OnRows(i, 3 << 11));
                const __m128i down = MulHrs(e, OnRows(i, 5 << 11));
                const __m128i rest =
                    _mm_and_si128(_mm_sub_epi16(_mm_sub_epi16(_mm_sub_epi16(e, right), downLeft), down), OnRows(i, -1));
                state[kCarry].v[i] = right;
                passed.v[i] = _mm_add_epi16(state[kOwedNext].v[i], downLeft);
                state[kOwedNext].v[i] = _mm_add_epi16(state[kOwedAfter].v[i], down);
                state[kOwedAfter].v[i] = rest;
            }
        }
        LanesDown<1>(passed.v, owed.v);
        if constexpr (atkinson) {
            Lanes farther;
            LanesDown<2>(state[kEighth3].v, farther.v);
            for (int i = 0; i < V; ++i) {
                owed.v[i] = _mm_add_epi16(owed.v[i], farther.v[i]);
                state[kEighth3].v[i] = state[kEighth2].v[i];
                state[kEighth2].v[i] = state[kEighth1].v[i];
                state[kEighth1].v[i] = error.v[i];
            }
        }
    }
};

template <bool atkinson, bool fourShades>
GRANULON_SSE41 void Diffuse(std::int16_t* lanes, std::ptrdiff_t stride, int t0, int tiles, const DiffusionRule& rule,
                            DiffusionState& saved) {
    Wave<atkinson, fourShades> wave(rule, saved);
    for (int tile = 0; tile < tiles; ++tile) {
        std::int16_t* const at = lanes + 16 * tile;
        // m[i][k]: step k of lanes 8 i .. 8 i + 7, from two 8 x 8 blocks.
        __m128i m[V][16];
        for (int i = 0; i < V; ++i)
            for (int half = 0; half < 2; ++half) {
                __m128i* block = m[i] + 8 * half;
                for (int r = 0; r < 8; ++r)
                    block[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + (8 * i + r) * stride + 8 * half));
                Transpose8(block);
            }
        const int t = t0 + 16 * tile;
        const bool edge = t < kDiffusionLag * (kDiffusionRows - 1) || t + 15 >= rule.width;
        for (int k = 0; k < 16; ++k) {
            Lanes step;
            for (int i = 0; i < V; ++i) step.v[i] = m[i][k];
            if (!edge) {
                wave.template Step<false>(step, step);
            } else {
                const int last = std::min(kDiffusionRows - 1, (t + k) / kDiffusionLag);
                const int first = std::max(0, ((t + k - rule.width) >> 1) + 1);
                Lanes active;
                for (int i = 0; i < V; ++i) {
                    const __m128i index = LaneIndex(i);
                    active.v[i] = _mm_and_si128(_mm_cmpgt_epi16(_mm_set1_epi16(static_cast<std::int16_t>(last + 1)), index),
                                                _mm_cmpgt_epi16(index, _mm_set1_epi16(static_cast<std::int16_t>(first - 1))));
                }
                wave.template Step<true>(step, active);
            }
            for (int i = 0; i < V; ++i) m[i][k] = step.v[i];
        }
        for (int i = 0; i < V; ++i)
            for (int half = 0; half < 2; ++half) {
                __m128i* block = m[i] + 8 * half;
                Transpose8(block);
                for (int r = 0; r < 8; ++r)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + (8 * i + r) * stride + 8 * half), block[r]);
            }
    }
    wave.Save(saved);
}

}  // namespace

GRANULON_SSE41 int ReduceRow(std::uint8_t* row, int width, const avx2::SumBounds& bounds) {
    __m128i bound[3], level[3];
    for (int i = 0; i < bounds.count; ++i) {
        // sum >= bound  <=>  sum > bound - 1, in signed 16-bit lanes.
        bound[i] = _mm_set1_epi16(static_cast<std::int16_t>(bounds.bound[i] - 1));
        level[i] = _mm_set1_epi8(static_cast<char>(bounds.level[i]));
    }
    return ReduceWithBounds(row, width, bounds.count, bound, level);
}

GRANULON_SSE41 int ReduceRowCells(std::uint8_t* row, int width, const avx2::CellBounds& bounds) {
    __m128i bound[3], level[3];
    for (int i = 0; i < bounds.count; ++i) {
        std::int16_t lanes[8];
        for (int k = 0; k < 8; ++k) lanes[k] = static_cast<std::int16_t>(bounds.bound[i][k] - 1);
        bound[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
        level[i] = _mm_set1_epi8(static_cast<char>(bounds.level[i]));
    }
    return ReduceWithBounds(row, width, bounds.count, bound, level);
}

GRANULON_SSE41 int PackRow(const std::uint8_t* row, int width, std::uint8_t* plane1, std::uint8_t* plane2) {
    const __m128i dark = _mm_set1_epi8(static_cast<char>(gray::Dark));
    const __m128i light = _mm_set1_epi8(static_cast<char>(gray::Light));
    const __m128i blackGray = _mm_set1_epi8(static_cast<char>(gray::Black));
    int x = 0;
    for (; x + 16 <= width; x += 16, row += 48) {
        const __m128i blue = Gather<true>(row, 0);
        const __m128i black = _mm_cmpeq_epi8(blue, blackGray);
        std::uint16_t first;
        if (plane2) {
            first = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_or_si128(black, _mm_cmpeq_epi8(blue, light))));
            const auto second = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_or_si128(black, _mm_cmpeq_epi8(blue, dark))));
            std::memcpy(plane2 + x / 8, &second, 2);
        } else {
            first = static_cast<std::uint16_t>(_mm_movemask_epi8(black));
        }
        std::memcpy(plane1 + x / 8, &first, 2);
    }
    return x;
}

GRANULON_SSE41 int ScaledMeans(const std::uint8_t* row, int width, std::int16_t* means) {
    // floor(sum * 21846 / 65536) is sum / 3 for every sum up to 765.
    const __m128i third = _mm_set1_epi16(21846);
    int x = 0;
    for (; x + 16 <= width; x += 16, row += 48) {
        __m128i sumLow, sumHigh;
        ChannelSums(row, sumLow, sumHigh);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(means + x), _mm_slli_epi16(_mm_mulhi_epu16(sumLow, third), 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(means + x + 8), _mm_slli_epi16(_mm_mulhi_epu16(sumHigh, third), 4));
    }
    return x;
}

GRANULON_SSE41 int WriteScaledGrays(const std::int16_t* grays, int width, std::uint8_t* row) {
    int x = 0;
    for (; x + 16 <= width; x += 16, row += 48) {
        const __m128i low = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(grays + x)), 4);
        const __m128i high = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(grays + x + 8)), 4);
        StoreGrays(row, _mm_packus_epi16(low, high));
    }
    return x;
}

void DiffuseSteps(std::int16_t* lanes, std::ptrdiff_t stride, int t0, int tiles, const DiffusionRule& rule,
                  DiffusionState& state) {
    if (rule.atkinson) {
        if (rule.fourShades) Diffuse<true, true>(lanes, stride, t0, tiles, rule, state);
        else Diffuse<true, false>(lanes, stride, t0, tiles, rule, state);
    } else {
        if (rule.fourShades) Diffuse<false, true>(lanes, stride, t0, tiles, rule, state);
        else Diffuse<false, false>(lanes, stride, t0, tiles, rule, state);
    }
}

}  // namespace granulon::lanes128

#else

namespace granulon::lanes128 {
bool Available() { return false; }
int ReduceRow(std::uint8_t*, int, const avx2::SumBounds&) { return 0; }
int ReduceRowCells(std::uint8_t*, int, const avx2::CellBounds&) { return 0; }
int PackRow(const std::uint8_t*, int, std::uint8_t*, std::uint8_t*) { return 0; }
int ScaledMeans(const std::uint8_t*, int, std::int16_t*) { return 0; }
int WriteScaledGrays(const std::int16_t*, int, std::uint8_t*) { return 0; }
void DiffuseSteps(std::int16_t*, std::ptrdiff_t, int, int, const avx2::DiffusionRule&, avx2::DiffusionState&) {}
}  // namespace granulon::lanes128

#endif
