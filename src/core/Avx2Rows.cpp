#include "Avx2Rows.h"

#if defined(__x86_64__)
#include <immintrin.h>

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
        const __m256i v0 = LoadLanes(row, 0), v1 = LoadLanes(row, 1), v2 = LoadLanes(row, 2);
        const __m256i b = Gather<false>(v0, v1, v2, 0);
        const __m256i g = Gather<false>(v0, v1, v2, 1);
        const __m256i r = Gather<false>(v0, v1, v2, 2);
        const __m256i sumLow = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(g, zero)),
            _mm256_unpacklo_epi8(r, zero));
        const __m256i sumHigh = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(g, zero)),
            _mm256_unpackhi_epi8(r, zero));
        __m256i out = zero;
        for (int i = 0; i < bounds.count; ++i) {
            const __m256i holds = _mm256_packs_epi16(_mm256_cmpgt_epi16(sumLow, bound[i]),
                                                     _mm256_cmpgt_epi16(sumHigh, bound[i]));
            out = _mm256_blendv_epi8(out, level[i], holds);
        }
        for (int part = 0; part < 3; ++part) StoreLanes(row, part, _mm256_shuffle_epi8(out, Load(kSpread[part])));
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

}  // namespace granulon::avx2

#else

namespace granulon::avx2 {
bool Available() { return false; }
int ReduceRow(std::uint8_t*, int, const SumBounds&) { return 0; }
int PackRow(const std::uint8_t*, int, std::uint8_t*, std::uint8_t*) { return 0; }
}  // namespace granulon::avx2

#endif
