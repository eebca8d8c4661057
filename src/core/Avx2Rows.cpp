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

__attribute__((target("avx2"))) int PackPairs(const std::uint8_t* row, int width, bool lowBitsFirst, bool invert,
                                              std::uint8_t* out) {
    const __m256i black = _mm256_set1_epi8(static_cast<char>(gray::Black));
    const __m256i dark = _mm256_set1_epi8(static_cast<char>(gray::Dark));
    const __m256i light = _mm256_set1_epi8(static_cast<char>(gray::Light));
    const __m256i flip = _mm256_set1_epi8(invert ? 3 : 0);
    // Two multiply-adds put four neighbouring colour numbers into one value:
    // pairs weighted 4:1 (1:4 for the low bits first), then pairs of pairs 16:1.
    const __m256i pairWeights = _mm256_set1_epi16(lowBitsFirst ? 0x0401 : 0x0104);
    const __m256i quadWeights = _mm256_set1_epi32(lowBitsFirst ? 0x00100001 : 0x00010010);
    const __m256i lowBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                              0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    int x = 0;
    for (; x + 32 <= width; x += 32, row += 96) {
        const __m256i blue = Gather<false>(LoadLanes(row, 0), LoadLanes(row, 1), LoadLanes(row, 2), 0);
        const __m256i isBlack = _mm256_cmpeq_epi8(blue, black);
        const __m256i lowBit = _mm256_and_si256(_mm256_or_si256(isBlack, _mm256_cmpeq_epi8(blue, light)),
                                                _mm256_set1_epi8(1));
        const __m256i highBit = _mm256_and_si256(_mm256_or_si256(isBlack, _mm256_cmpeq_epi8(blue, dark)),
                                                 _mm256_set1_epi8(2));
        const __m256i colour = _mm256_xor_si256(_mm256_or_si256(lowBit, highBit), flip);
        const __m256i quads = _mm256_madd_epi16(_mm256_maddubs_epi16(colour, pairWeights), quadWeights);
        const __m256i bytes = _mm256_shuffle_epi8(quads, lowBytes);
        const std::uint32_t first = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(bytes));
        const std::uint32_t second = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
        std::memcpy(out + x / 4, &first, 4);
        std::memcpy(out + x / 4 + 4, &second, 4);
    }
    return x;
}

namespace {

// Swaps the `bits`-wide blocks of a and b that lie off the diagonal of each
// pair of 64-bit lanes: one stage of an 8 x 8 byte transpose.
template <int bits>
__attribute__((target("avx2"))) inline void SwapBlocks(__m256i& a, __m256i& b, __m256i keep) {
    const __m256i na = _mm256_or_si256(_mm256_and_si256(a, keep), _mm256_andnot_si256(keep, _mm256_slli_epi64(b, bits)));
    b = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi64(a, bits), keep), _mm256_andnot_si256(keep, b));
    a = na;
}

// Transpose8x8 of Layout.cpp, on four 64-bit lanes at once.
template <int shift>
__attribute__((target("avx2"))) inline __m256i TransposeStep(__m256i x, std::uint64_t keep, std::uint64_t move) {
    const __m256i k = _mm256_set1_epi64x(static_cast<long long>(keep));
    const __m256i m = _mm256_set1_epi64x(static_cast<long long>(move));
    return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(x, k), _mm256_slli_epi64(_mm256_and_si256(x, m), shift)),
                           _mm256_and_si256(_mm256_srli_epi64(x, shift), m));
}

}  // namespace

__attribute__((target("avx2"))) int TransposePage(const std::uint8_t* rows, std::ptrdiff_t stride, int rowBytes,
                                                  std::uint8_t* out) {
    const __m256i keep8 = _mm256_set1_epi64x(0x00FF00FF00FF00FFll);
    const __m256i keep16 = _mm256_set1_epi64x(0x0000FFFF0000FFFFll);
    const __m256i keep32 = _mm256_set1_epi64x(0x00000000FFFFFFFFll);
    // Byte 7 - i of a matrix goes to byte i of the column bytes.
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                             7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    int k = 0;
    for (; k + 32 <= rowBytes; k += 32) {
        __m256i v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + stride * i + k));
        // Lane g of v[i] becomes the matrix of row byte k + 8g + i: byte r
        // from row r.
        SwapBlocks<8>(v[0], v[1], keep8), SwapBlocks<8>(v[2], v[3], keep8);
        SwapBlocks<8>(v[4], v[5], keep8), SwapBlocks<8>(v[6], v[7], keep8);
        SwapBlocks<16>(v[0], v[2], keep16), SwapBlocks<16>(v[1], v[3], keep16);
        SwapBlocks<16>(v[4], v[6], keep16), SwapBlocks<16>(v[5], v[7], keep16);
        SwapBlocks<32>(v[0], v[4], keep32), SwapBlocks<32>(v[1], v[5], keep32);
        SwapBlocks<32>(v[2], v[6], keep32), SwapBlocks<32>(v[3], v[7], keep32);
        for (auto& x : v) {
            x = TransposeStep<7>(x, 0xAA55AA55AA55AA55ull, 0x00AA00AA00AA00AAull);
            x = TransposeStep<14>(x, 0xCCCC3333CCCC3333ull, 0x0000CCCC0000CCCCull);
            x = TransposeStep<28>(x, 0xF0F0F0F00F0F0F0Full, 0x00000000F0F0F0F0ull);
            x = _mm256_shuffle_epi8(x, reverse);
        }
        // Row byte k + 8g + i's eight column bytes go to 8 (k + 8g + i).
        std::uint8_t* o = out + 8 * static_cast<std::ptrdiff_t>(k);
        for (int i = 0; i < 8; i += 2) {
            const __m256i low = _mm256_unpacklo_epi64(v[i], v[i + 1]);   // g = 0 and 2
            const __m256i high = _mm256_unpackhi_epi64(v[i], v[i + 1]);  // g = 1 and 3
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 * i), _mm256_castsi256_si128(low));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 * (8 + i)), _mm256_castsi256_si128(high));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 * (16 + i)), _mm256_extracti128_si256(low, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 * (24 + i)), _mm256_extracti128_si256(high, 1));
        }
    }
    return k;
}

}  // namespace granulon::avx2

#else

namespace granulon::avx2 {
bool Available() { return false; }
int ReduceRow(std::uint8_t*, int, const SumBounds&) { return 0; }
int PackRow(const std::uint8_t*, int, std::uint8_t*, std::uint8_t*) { return 0; }
int PackPairs(const std::uint8_t*, int, bool, bool, std::uint8_t*) { return 0; }
int TransposePage(const std::uint8_t*, std::ptrdiff_t, int, std::uint8_t*) { return 0; }
}  // namespace granulon::avx2

#endif
