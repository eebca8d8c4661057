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
#define GRANULON_LANES_TARGET GRANULON_SSE41
#include "DiffusionWave.h"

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

// The diffusion's operations (DiffusionWave.h) on 8 lanes.
struct Lanes128Ops {
    using Vec = __m128i;
    static constexpr int kWidth = 8;

    GRANULON_SSE41 static Vec Zero() { return _mm_setzero_si128(); }
    GRANULON_SSE41 static Vec Set(std::int16_t value) { return _mm_set1_epi16(value); }
    GRANULON_SSE41 static Vec Indices() { return _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7); }
    GRANULON_SSE41 static Vec Load(const std::int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    GRANULON_SSE41 static void Store(std::int16_t* p, Vec v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
    GRANULON_SSE41 static Vec Add(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    GRANULON_SSE41 static Vec Sub(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
    GRANULON_SSE41 static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
    GRANULON_SSE41 static Vec Min(Vec a, Vec b) { return _mm_min_epi16(a, b); }
    GRANULON_SSE41 static Vec Max(Vec a, Vec b) { return _mm_max_epi16(a, b); }
    GRANULON_SSE41 static Vec Greater(Vec a, Vec b) { return _mm_cmpgt_epi16(a, b); }
    GRANULON_SSE41 static Vec Select(Vec mask, Vec ifSet, Vec ifClear) { return lanes128::Select(mask, ifSet, ifClear); }
    GRANULON_SSE41 static Vec MulHrs(Vec a, Vec b) { return lanes128::MulHrs(a, b); }

    template <int n>
    GRANULON_SSE41 static Vec ShiftIn(Vec before, Vec v) {
        return _mm_alignr_epi8(v, before, 16 - 2 * n);
    }
    template <int n>
    GRANULON_SSE41 static Vec ShiftInZeros(Vec v) {
        return _mm_slli_si128(v, 2 * n);
    }

    // Two 8 x 8 blocks: steps 0-7, then 8-15.
    GRANULON_SSE41 static void LoadSteps(const std::int16_t* at, std::ptrdiff_t stride, int lane, Vec (&m)[16]) {
        const std::int16_t* const rows = at + lane * stride;
        for (int half = 0; half < 2; ++half) {
            Vec* const block = m + 8 * half;
            for (int r = 0; r < 8; ++r)
                block[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + r * stride + 8 * half));
            Transpose8(block);
        }
    }
    GRANULON_SSE41 static void StoreSteps(std::int16_t* at, std::ptrdiff_t stride, int lane, Vec (&m)[16]) {
        std::int16_t* const rows = at + lane * stride;
        for (int half = 0; half < 2; ++half) {
            Vec* const block = m + 8 * half;
            Transpose8(block);
            for (int r = 0; r < 8; ++r)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + r * stride + 8 * half), block[r]);
        }
    }

private:
    // Value c of r[k] becomes value k of r[c], 8 x 8.
    GRANULON_SSE41 static void Transpose8(Vec* r) {
        Vec t[8], u[8];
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
};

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

void DiffuseSteps(std::int16_t* lanes, std::ptrdiff_t stride, int t0, int tiles, const avx2::DiffusionRule& rule,
                  avx2::DiffusionState& state) {
    wave::DiffuseSteps<Lanes128Ops>(lanes, stride, t0, tiles, rule, state);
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
