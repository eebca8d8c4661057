// The reduction's table lookup and the packing past four levels, in AVX2:
// beside the other AVX2 row kernels (Avx2Rows.cpp), which they do not need.
#include "Avx2Rows.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace granulon::avx2 {

// 32 values at a time: the means as bytes, each looked up in the table's
// sixteen rows of sixteen (a shuffle by the low four bits, kept where the
// high four bits name the row), and widened back to sixteenths.
__attribute__((target("avx2"))) int LookUpScaled(std::int16_t* values, int count, const std::uint8_t* table) {
    __m256i rows[16];
    for (int k = 0; k < 16; ++k)
        rows[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    int x = 0;
    for (; x + 32 <= count; x += 32) {
        const __m256i low = _mm256_srli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + x)), 4);
        const __m256i high =
            _mm256_srli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + x + 16)), 4);
        // packus interleaves the two halves by 128-bit lane; the permute
        // puts the 32 means in order.
        const __m256i means = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
        const __m256i index = _mm256_and_si256(means, nibble);
        const __m256i row = _mm256_and_si256(_mm256_srli_epi16(means, 4), nibble);
        __m256i grays = _mm256_setzero_si256();
        for (int k = 0; k < 16; ++k) {
            const __m256i here = _mm256_cmpeq_epi8(row, _mm256_set1_epi8(static_cast<char>(k)));
            grays = _mm256_or_si256(grays, _mm256_and_si256(here, _mm256_shuffle_epi8(rows[k], index)));
        }
        const __m256i first = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(grays));
        const __m256i second = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(grays, 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + x), _mm256_slli_epi16(first, 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + x + 16), _mm256_slli_epi16(second, 4));
    }
    return x;
}

namespace {

// The blue bytes of 16 pixels (48 bytes), in order.
__attribute__((target("avx2"))) __m128i Blues(const std::uint8_t* row) {
    const __m128i first = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)),
                                           _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m128i second = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16)),
                                            _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1));
    const __m128i third = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 32)),
                                           _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13));
    return _mm_or_si128(_mm_or_si128(first, second), third);
}

// 16 pixels' colour numbers at 16 levels, two a 16-bit lane as `weights` join them.
__attribute__((target("avx2"))) __m128i Pairs(const std::uint8_t* pixels, __m128i flip, __m128i weights) {
    const __m128i colours = _mm_xor_si128(_mm_and_si128(_mm_srli_epi16(Blues(pixels), 4), _mm_set1_epi8(0x0F)), flip);
    return _mm_maddubs_epi16(colours, weights);
}

}  // namespace

__attribute__((target("avx2"))) int PackWide(const std::uint8_t* row, int width, int levels, bool lowBitsFirst,
                                             bool invert, std::uint8_t* out) {
    int x = 0;
    if (levels == 256) {
        // Colour 255 - gray, or the gray itself inverted.
        const __m128i flip = _mm_set1_epi8(invert ? 0 : -1);
        for (; x + 16 <= width; x += 16, row += 48)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_xor_si128(Blues(row), flip));
        return x;
    }
    if (levels != 16) return 0;
    // A level's gray 17 k holds k in its high four bits: colour 15 - k
    // (k ^ 15), or k inverted; two a byte, by a multiply-add of each pair.
    const __m128i flip = _mm_set1_epi8(invert ? 0 : 15);
    const __m128i weights = _mm_set1_epi16(lowBitsFirst ? 0x1001 : 0x0110);
    for (; x + 32 <= width; x += 32, row += 96)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x / 2),
                         _mm_packus_epi16(Pairs(row, flip, weights), Pairs(row + 48, flip, weights)));
    return x;
}

}  // namespace granulon::avx2

#else

namespace granulon::avx2 {
int LookUpScaled(std::int16_t*, int, const std::uint8_t*) { return 0; }
int PackWide(const std::uint8_t*, int, int, bool, bool, std::uint8_t*) { return 0; }
}  // namespace granulon::avx2

#endif
