#include "Avx2Rows.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "ConversionSettings.h"

namespace granulon::avx2 {

namespace {

using Mask = std::array<std::int8_t, 32>;

// pshufb only shuffles within 128-bit lanes, so 32 pixels are loaded as two
// runs of 16 (48 bytes each), one per lane, and every mask is the same in
// both lanes. Lane i of channel c comes from byte 3i + c of the three
// 16-byte source vectors; `reversed` orders each group of eight pixels
// right to left, which is the bit order of a BIN byte under movemask.
constexpr Mask GatherMask(int channel, int source, bool reversed) {
    Mask mask{};
    for (int lane = 0; lane < 32; ++lane) {
        const int i = lane & 15;
        const int pixel = reversed ? ((i & 8) | (7 - (i & 7))) : i;
        const int byte = 3 * pixel + channel;
        mask[lane] = byte / 16 == source ? static_cast<std::int8_t>(byte % 16) : std::int8_t{-128};
    }
    return mask;
}

// Output vector `part` of a lane: byte k holds the level of pixel (16 part + k) / 3.
constexpr Mask SpreadMask(int part) {
    Mask mask{};
    for (int lane = 0; lane < 32; ++lane) mask[lane] = static_cast<std::int8_t>((16 * part + (lane & 15)) / 3);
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

__attribute__((target("avx2"))) inline __m256i Load(const Mask& mask) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask.data()));
}

__attribute__((target("avx2"))) inline __m256i LoadLanes(const std::uint8_t* p, int part) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48 + 16 * part));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

__attribute__((target("avx2"))) inline void StoreLanes(std::uint8_t* p, int part, __m256i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * part), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48 + 16 * part), _mm256_extracti128_si256(v, 1));
}

template <bool reversed>
__attribute__((target("avx2"))) inline __m256i Gather(__m256i v0, __m256i v1, __m256i v2, int channel) {
    const auto& m = GatherMasks<reversed>::m[channel];
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, Load(m[0])), _mm256_shuffle_epi8(v1, Load(m[1]))),
                           _mm256_shuffle_epi8(v2, Load(m[2])));
}

// The channel sums of 32 pixels in 16-bit lanes: `low` holds pixels 0-7 and
// 16-23, `high` pixels 8-15 and 24-31.
__attribute__((target("avx2"))) inline void ChannelSums(const std::uint8_t* row, __m256i& low, __m256i& high) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i v0 = LoadLanes(row, 0), v1 = LoadLanes(row, 1), v2 = LoadLanes(row, 2);
    const __m256i b = Gather<false>(v0, v1, v2, 0);
    const __m256i g = Gather<false>(v0, v1, v2, 1);
    const __m256i r = Gather<false>(v0, v1, v2, 2);
    low = _mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(g, zero)),
                           _mm256_unpacklo_epi8(r, zero));
    high = _mm256_add_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(g, zero)),
                            _mm256_unpackhi_epi8(r, zero));
}

// Writes 32 pixels of gray, pixels 0-15 in the low lane of `grays`.
__attribute__((target("avx2"))) inline void StoreGrays(std::uint8_t* row, __m256i grays) {
    for (int part = 0; part < 3; ++part) StoreLanes(row, part, _mm256_shuffle_epi8(grays, Load(kSpread[part])));
}

}  // namespace

bool Available() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

__attribute__((target("avx2"))) int ReduceRow(std::uint8_t* row, int width, const SumBounds& bounds) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i bound[3], level[3];
    for (int i = 0; i < bounds.count; ++i) {
        // sum >= bound  <=>  sum > bound - 1, in signed 16-bit lanes.
        bound[i] = _mm256_set1_epi16(static_cast<std::int16_t>(bounds.bound[i] - 1));
        level[i] = _mm256_set1_epi8(static_cast<char>(bounds.level[i]));
    }
    int x = 0;
    for (; x + 32 <= width; x += 32, row += 96) {
        __m256i sumLow, sumHigh;
        ChannelSums(row, sumLow, sumHigh);
        __m256i out = zero;
        for (int i = 0; i < bounds.count; ++i) {
            const __m256i holds = _mm256_packs_epi16(_mm256_cmpgt_epi16(sumLow, bound[i]),
                                                     _mm256_cmpgt_epi16(sumHigh, bound[i]));
            out = _mm256_blendv_epi8(out, level[i], holds);
        }
        StoreGrays(row, out);
    }
    return x;
}

__attribute__((target("avx2"))) int PackRow(const std::uint8_t* row, int width, std::uint8_t* plane1,
                                            std::uint8_t* plane2) {
    const __m256i dark = _mm256_set1_epi8(static_cast<char>(gray::Dark));
    const __m256i light = _mm256_set1_epi8(static_cast<char>(gray::Light));
    int x = 0;
    for (; x + 32 <= width; x += 32, row += 96) {
        const __m256i blue = Gather<true>(LoadLanes(row, 0), LoadLanes(row, 1), LoadLanes(row, 2), 0);
        const __m256i black = _mm256_cmpeq_epi8(blue, _mm256_set1_epi8(static_cast<char>(gray::Black)));
        std::uint32_t first, second;
        if (plane2) {
            first = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(black, _mm256_cmpeq_epi8(blue, light))));
            second = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(black, _mm256_cmpeq_epi8(blue, dark))));
            std::memcpy(plane2 + x / 8, &second, 4);
        } else {
            first = static_cast<std::uint32_t>(_mm256_movemask_epi8(black));
        }
        std::memcpy(plane1 + x / 8, &first, 4);
    }
    return x;
}


__attribute__((target("avx2"))) int ScaledMeans(const std::uint8_t* row, int width, std::int16_t* means) {
    // floor(sum * 21846 / 65536) is sum / 3 for every sum up to 765.
    const __m256i third = _mm256_set1_epi16(21846);
    int x = 0;
    for (; x + 32 <= width; x += 32, row += 96) {
        __m256i sumLow, sumHigh;
        ChannelSums(row, sumLow, sumHigh);
        const __m256i low = _mm256_slli_epi16(_mm256_mulhi_epu16(sumLow, third), 4);
        const __m256i high = _mm256_slli_epi16(_mm256_mulhi_epu16(sumHigh, third), 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(means + x), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(means + x + 16), _mm256_permute2x128_si256(low, high, 0x31));
    }
    return x;
}

__attribute__((target("avx2"))) int WriteScaledGrays(const std::int16_t* grays, int width, std::uint8_t* row) {
    int x = 0;
    for (; x + 32 <= width; x += 32, row += 96) {
        const __m256i low = _mm256_srli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(grays + x)), 4);
        const __m256i high = _mm256_srli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(grays + x + 16)), 4);
        // The pack interleaves the halves by eight: put pixels 0-15 in the low lane.
        StoreGrays(row, _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8));
    }
    return x;
}

namespace {

// The lanes of `v` (kDiffusionVectors vectors, lane r of v[i] being lane
// 16 i + r of the whole) moved n lanes on: lane r takes lane r - n's value,
// the first n lanes zero.
template <int n>
__attribute__((target("avx2"))) inline void LanesDown(const __m256i* v, __m256i* out) {
    out[0] = _mm256_alignr_epi8(v[0], _mm256_permute2x128_si256(v[0], v[0], 0x08), 16 - 2 * n);
    for (int i = 1; i < kDiffusionVectors; ++i)
        out[i] = _mm256_alignr_epi8(v[i], _mm256_permute2x128_si256(v[i - 1], v[i], 0x21), 16 - 2 * n);
}

// An 8 x 8 transpose of 16-bit values in each 128-bit lane of r[0..7].
__attribute__((target("avx2"))) inline void TransposeLanes8(__m256i* r) {
    __m256i t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
    }
    for (int i = 0; i < 2; ++i) {
        u[4 * i] = _mm256_unpacklo_epi32(t[4 * i], t[4 * i + 2]);
        u[4 * i + 1] = _mm256_unpackhi_epi32(t[4 * i], t[4 * i + 2]);
        u[4 * i + 2] = _mm256_unpacklo_epi32(t[4 * i + 1], t[4 * i + 3]);
        u[4 * i + 3] = _mm256_unpackhi_epi32(t[4 * i + 1], t[4 * i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        r[2 * i] = _mm256_unpacklo_epi64(u[i], u[i + 4]);
        r[2 * i + 1] = _mm256_unpackhi_epi64(u[i], u[i + 4]);
    }
}

// Value c of m[r] becomes value r of m[c].
__attribute__((target("avx2"))) inline void Transpose16(__m256i* m) {
    TransposeLanes8(m);
    TransposeLanes8(m + 8);
    for (int k = 0; k < 8; ++k) {
        const __m256i upper = m[k], lower = m[k + 8];
        m[k] = _mm256_permute2x128_si256(upper, lower, 0x20);
        m[k + 8] = _mm256_permute2x128_si256(upper, lower, 0x31);
    }
}

// The lanes in kDiffusionVectors vectors, each step's vectors independent of
// one another, so that the processor overlaps their chains.
struct Lanes {
    __m256i v[kDiffusionVectors];
};

__attribute__((target("avx2"))) inline __m256i LaneIndex(int vector) {
    return _mm256_add_epi16(_mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                            _mm256_set1_epi16(static_cast<std::int16_t>(16 * vector)));
}

// `value` in the lanes of a vector that hold rows, zero in the collecting lanes.
__attribute__((target("avx2"))) inline __m256i OnRows(int vector, std::int16_t value) {
    const __m256i rows = _mm256_cmpgt_epi16(_mm256_set1_epi16(kDiffusionRows), LaneIndex(vector));
    return _mm256_and_si256(_mm256_set1_epi16(value), rows);
}

// The state of every lane between steps: what the rows above owe its next
// pixel (`owed`), and Floyd-Steinberg: the error carried to the right and
// what the row owes the row below in the two steps after (`owedNext`,
// `owedAfter`); Atkinson: the eighths of the last three pixels.
// Everything else is a constant, which the compiler takes from memory
// rather than keep in a register, so that the state of every lane stays in
// registers.
template <bool atkinson, bool fourShades>
struct Wave {
    static constexpr int V = kDiffusionVectors;
    enum { kOwed, kCarry, kOwedNext, kOwedAfter, kEighth1 = kCarry, kEighth2 = kOwedNext, kEighth3 = kOwedAfter, kStates };
    static_assert(kStates == sizeof(DiffusionState::lanes) / sizeof(DiffusionState::lanes[0]));
    __m256i above[3];
    Lanes state[kStates];

    __attribute__((target("avx2"))) Wave(const DiffusionRule& rule, const DiffusionState& saved) {
        for (int t = 0; t < (fourShades ? 3 : 1); ++t) above[t] = _mm256_set1_epi16(rule.above[t]);
        for (int k = 0; k < kStates; ++k)
            for (int i = 0; i < V; ++i)
                state[k].v[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(saved.lanes[k] + 16 * i));
    }

    __attribute__((target("avx2"))) void Save(DiffusionState& saved) const {
        for (int k = 0; k < kStates; ++k)
            for (int i = 0; i < V; ++i)
                _mm256_store_si256(reinterpret_cast<__m256i*>(saved.lanes[k] + 16 * i), state[k].v[i]);
    }

    // One step: `in` holds each row's pixel value before what the rows above
    // and the pixels to the left add, and becomes what the step writes;
    // `active` the lanes whose pixel lies inside its row (edge steps only:
    // in the middle of the rows all do).
    template <bool edge>
    __attribute__((target("avx2"))) void Step(Lanes& in, const Lanes& active) {
        // A pixel's level: the last test that holds, lowest priority first.
        constexpr std::int16_t kGray[3] = {16 * gray::Dark, 16 * gray::Light, 16 * gray::White};
        Lanes& owed = state[kOwed];
        Lanes error, passed;
        for (int i = 0; i < V; ++i) {
            const __m256i carry =
                atkinson ? _mm256_add_epi16(state[kEighth1].v[i], state[kEighth2].v[i]) : state[kCarry].v[i];
            const __m256i v = _mm256_add_epi16(_mm256_add_epi16(in.v[i], carry), owed.v[i]);
            __m256i level;
            if constexpr (fourShades) {
                level = _mm256_setzero_si256();
                for (int t = 0; t < 3; ++t)
                    level = _mm256_blendv_epi8(level, _mm256_set1_epi16(kGray[t]), _mm256_cmpgt_epi16(v, above[t]));
            } else {
                level = _mm256_and_si256(_mm256_cmpgt_epi16(v, above[0]), _mm256_set1_epi16(16 * gray::White));
            }
            const __m256i value = _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(16 * 255));
            error.v[i] = _mm256_sub_epi16(value, level);
            if constexpr (edge) error.v[i] = _mm256_and_si256(error.v[i], active.v[i]);
            // The rows' lanes take their level, the collecting lanes keep what they were owed.
            in.v[i] = i + 1 < V ? level : _mm256_blendv_epi8(v, level, OnRows(i, -1));
            // mulhrs(e, w << 11) = (w e + 8) >> 4 and mulhrs(e, 1 << 12) = (e + 4) >> 3
            // exactly; zero on the collecting lanes, which thus pass nothing on.
            if constexpr (atkinson) {
                const __m256i eighth = _mm256_mulhrs_epi16(error.v[i], OnRows(i, 1 << 12));
                passed.v[i] = _mm256_add_epi16(eighth, carry);
                error.v[i] = eighth;
            } else {
                const __m256i e = error.v[i];
                const __m256i right = _mm256_mulhrs_epi16(e, OnRows(i, 7 << 11));
                const __m256i downLeft = _mm256_mulhrs_epi16(e, OnRows(i, 3 << 11));
                const __m256i down = _mm256_mulhrs_epi16(e, OnRows(i, 5 << 11));
                const __m256i rest = _mm256_and_si256(
                    _mm256_sub_epi16(_mm256_sub_epi16(_mm256_sub_epi16(e, right), downLeft), down), OnRows(i, -1));
                state[kCarry].v[i] = right;
                passed.v[i] = _mm256_add_epi16(state[kOwedNext].v[i], downLeft);
                state[kOwedNext].v[i] = _mm256_add_epi16(state[kOwedAfter].v[i], down);
                state[kOwedAfter].v[i] = rest;
            }
        }
        LanesDown<1>(passed.v, owed.v);
        if constexpr (atkinson) {
            Lanes farther;
            LanesDown<2>(state[kEighth3].v, farther.v);
            for (int i = 0; i < V; ++i) {
                owed.v[i] = _mm256_add_epi16(owed.v[i], farther.v[i]);
                state[kEighth3].v[i] = state[kEighth2].v[i];
                state[kEighth2].v[i] = state[kEighth1].v[i];
                state[kEighth1].v[i] = error.v[i];
            }
        }
    }
};

template <bool atkinson, bool fourShades>
__attribute__((target("avx2"))) void Diffuse(std::int16_t* lanes, std::ptrdiff_t stride, int t0, int tiles,
                                             const DiffusionRule& rule, DiffusionState& saved) {
    Wave<atkinson, fourShades> wave(rule, saved);
    for (int tile = 0; tile < tiles; ++tile) {
        std::int16_t* const at = lanes + 16 * tile;
        // m[i][k]: step k of lanes 16 i .. 16 i + 15.
        __m256i m[kDiffusionVectors][16];
        for (int i = 0; i < kDiffusionVectors; ++i) {
            for (int r = 0; r < 16; ++r)
                m[i][r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + (16 * i + r) * stride));
            Transpose16(m[i]);
        }
        const int t = t0 + 16 * tile;
        const bool edge = t < kDiffusionLag * (kDiffusionRows - 1) || t + 15 >= rule.width;
        for (int k = 0; k < 16; ++k) {
            Lanes step;
            for (int i = 0; i < kDiffusionVectors; ++i) step.v[i] = m[i][k];
            if (!edge) {
                wave.template Step<false>(step, step);
            } else {
                // Row r's pixel t - 2r lies in the row for r from `first` to `last`.
                const int last = std::min(kDiffusionRows - 1, (t + k) / kDiffusionLag);
                const int first = std::max(0, ((t + k - rule.width) >> 1) + 1);
                Lanes active;
                for (int i = 0; i < kDiffusionVectors; ++i) {
                    const __m256i index = LaneIndex(i);
                    active.v[i] = _mm256_and_si256(
                        _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<std::int16_t>(last + 1)), index),
                        _mm256_cmpgt_epi16(index, _mm256_set1_epi16(static_cast<std::int16_t>(first - 1))));
                }
                wave.template Step<true>(step, active);
            }
            for (int i = 0; i < kDiffusionVectors; ++i) m[i][k] = step.v[i];
        }
        for (int i = 0; i < kDiffusionVectors; ++i) {
            Transpose16(m[i]);
            for (int r = 0; r < 16; ++r)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + (16 * i + r) * stride), m[i][r]);
        }
    }
    wave.Save(saved);
}

}  // namespace

void DiffuseSteps(std::int16_t* lanes, std::ptrdiff_t stride, int t0, int tiles, const DiffusionRule& rule,
                  DiffusionState& state) {
    const bool fourShades = rule.fourShades;
    if (rule.atkinson) {
        if (fourShades) Diffuse<true, true>(lanes, stride, t0, tiles, rule, state);
        else Diffuse<true, false>(lanes, stride, t0, tiles, rule, state);
    } else {
        if (fourShades) Diffuse<false, true>(lanes, stride, t0, tiles, rule, state);
        else Diffuse<false, false>(lanes, stride, t0, tiles, rule, state);
    }
}

}  // namespace granulon::avx2

#else

namespace granulon::avx2 {
bool Available() { return false; }
int ReduceRow(std::uint8_t*, int, const SumBounds&) { return 0; }
int PackRow(const std::uint8_t*, int, std::uint8_t*, std::uint8_t*) { return 0; }
int ScaledMeans(const std::uint8_t*, int, std::int16_t*) { return 0; }
int WriteScaledGrays(const std::int16_t*, int, std::uint8_t*) { return 0; }
void DiffuseSteps(std::int16_t*, std::ptrdiff_t, int, int, const DiffusionRule&, DiffusionState&) {}
}  // namespace granulon::avx2

#endif
