/*
 * Runs the row reduction, plane packing, page and tile transposes and error diffusion in 256-bit
 * AVX2 vectors. Available() has to be asked first: the other functions use AVX2 instructions
 * without checking the processor, which would stop the program with an illegal instruction where
 * they do not exist. Avx2Ops supplies the vector operations to the shared templates in the rows
 * and wave namespaces, while PackPairs, TransposePage and WriteTiles have their loops here, the
 * last two on common byte transpose helpers. On targets other than x86-64 the same functions exist
 * but do no work.
 */
#include "Avx2Rows.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

#include "ConversionSettings.h"

// Has to come before the two headers below, or they could not use it. The attribute lets a single
// function use AVX2 when the rest of the program is built for plain x86-64, and a function that
// needs AVX2 cannot be inlined into one built without it.
#define GRANULON_LANES_TARGET __attribute__((target("avx2")))
#include "DiffusionWave.h"
#include "VectorRows.h"

namespace granulon::avx2 {

namespace {

// The vector operations of the diffusion (DiffusionWave.h) and of the row
// kernels (VectorRows.h), in 16 lanes.
struct Avx2Ops {
    using Vec = __m256i;
    // Counts 16-bit lanes. The pixel operations further down treat the same register as 32 bytes.
    static constexpr int kWidth = 16;

    __attribute__((target("avx2"))) static Vec Zero() { return _mm256_setzero_si256(); }
    __attribute__((target("avx2"))) static Vec Set(std::int16_t value) { return _mm256_set1_epi16(value); }
    __attribute__((target("avx2"))) static Vec Indices() {
        return _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
    // Load and Store are the aligned forms: an address that is not a multiple of 32 faults.
    // DiffusionState's lanes meet this, with alignas(32) and 64 bytes to a row. LoadWords is the
    // form for other addresses.
    __attribute__((target("avx2"))) static Vec Load(const std::int16_t* p) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
    }
    __attribute__((target("avx2"))) static void Store(std::int16_t* p, Vec v) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
    }
    // Add and Sub wrap on overflow instead of saturating, so sums have to stay within
    // -32768..32767.
    __attribute__((target("avx2"))) static Vec Add(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    __attribute__((target("avx2"))) static Vec Sub(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
    __attribute__((target("avx2"))) static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    __attribute__((target("avx2"))) static Vec Min(Vec a, Vec b) { return _mm256_min_epi16(a, b); }
    __attribute__((target("avx2"))) static Vec Max(Vec a, Vec b) { return _mm256_max_epi16(a, b); }
    // A signed comparison that sets all 16 bits of a lane where it holds and clears them
    // elsewhere, which is the mask Select needs.
    __attribute__((target("avx2"))) static Vec Greater(Vec a, Vec b) { return _mm256_cmpgt_epi16(a, b); }
    // The blend goes byte by byte on each mask byte's top bit. A 16-bit lane is chosen whole only
    // when both its mask bytes agree, as they do in the results of Greater and Equal8 on equal
    // byte pairs.
    __attribute__((target("avx2"))) static Vec Select(Vec mask, Vec ifSet, Vec ifClear) {
        return _mm256_blendv_epi8(ifClear, ifSet, mask);
    }
    // Gives a * b / 32768 rounded to nearest, so b acts as a fraction: 160 times 2048 (a
    // sixteenth) gives 10.
    __attribute__((target("avx2"))) static Vec MulHrs(Vec a, Vec b) { return _mm256_mulhrs_epi16(a, b); }

    // alignr shifts within each 128-bit half: the half below comes from
    // `before`'s upper half for the low one, from v's lower half for the high one.
    template <int n>
    __attribute__((target("avx2"))) static Vec ShiftIn(Vec before, Vec v) {
        // The result is v moved up by n lanes, with the top n lanes of `before` in the gap. For n
        // = 1, lane 0 is lane 15 of `before` and lane 8 is lane 7 of v, which a shift inside the
        // halves alone would lose.
        return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(before, v, 0x21), 16 - 2 * n);
    }
    template <int n>
    __attribute__((target("avx2"))) static Vec ShiftInZeros(Vec v) {
        // Control 0x08 clears the low half and puts v's low half in the high one, so zeros enter
        // at lane 0 and lanes still cross the middle.
        return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 16 - 2 * n);
    }

    // Reads 16 values from each of the 16 rows lane to lane + 15, then turns them round: m[s] ends
    // up with step s of every one of those rows, row lane + r in vector lane r.
    __attribute__((target("avx2"))) static void LoadSteps(const std::int16_t* at, std::ptrdiff_t stride, int lane,
                                                          Vec (&m)[16]) {
        for (int r = 0; r < 16; ++r)
            m[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + (lane + r) * stride));
        Transpose16(m);
    }
    // The inverse of LoadSteps. It transposes m in place, so the caller's vectors no longer hold
    // steps afterwards.
    __attribute__((target("avx2"))) static void StoreSteps(std::int16_t* at, std::ptrdiff_t stride, int lane,
                                                           Vec (&m)[16]) {
        Transpose16(m);
        for (int r = 0; r < 16; ++r) _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + (lane + r) * stride), m[r]);
    }

    // The row kernels' operations (VectorRows.h): a group is two runs of 16
    // pixels, one in each 128-bit half, since pshufb shuffles only within
    // the halves.
    static constexpr int kMaskBytes = 32;
    // A group is 96 bytes: 16 pixels of 3 bytes, then 16 more starting at byte 48. Part 1, for
    // example, takes bytes 16-31 and 64-79, so one shuffle mask repeated in both halves serves
    // both runs.
    __attribute__((target("avx2"))) static Vec LoadPixels(const std::uint8_t* p, int part) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48 + 16 * part));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    __attribute__((target("avx2"))) static void StorePixels(std::uint8_t* p, int part, Vec v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * part), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48 + 16 * part), _mm256_extracti128_si256(v, 1));
    }
    __attribute__((target("avx2"))) static Vec LoadMask(const rows::Mask<kMaskBytes>& mask) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask.data()));
    }
    // Indices count within their own half, so a mask needs them for each half. An index byte with
    // its top bit set writes zero.
    __attribute__((target("avx2"))) static Vec Shuffle(Vec v, Vec mask) { return _mm256_shuffle_epi8(v, mask); }
    __attribute__((target("avx2"))) static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    __attribute__((target("avx2"))) static Vec Equal8(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
    __attribute__((target("avx2"))) static Vec Set8(char value) { return _mm256_set1_epi8(value); }
    // Bit i is the top bit of byte i. Unsigned, so that a set bit 31 is not spread by a later
    // right shift or widening.
    __attribute__((target("avx2"))) static std::uint32_t MoveMask(Vec v) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
    }
    __attribute__((target("avx2"))) static Vec UnpackLow8(Vec a, Vec b) { return _mm256_unpacklo_epi8(a, b); }
    __attribute__((target("avx2"))) static Vec UnpackHigh8(Vec a, Vec b) { return _mm256_unpackhi_epi8(a, b); }
    // Packs within the halves, so it undoes the split of UnpackLow8 and UnpackHigh8 with no
    // permute: pixels 0-7 and 16-23 packed with 8-15 and 24-31 come out in order. Values saturate
    // to -128..127, which leaves masks of 0 and -1 unchanged.
    __attribute__((target("avx2"))) static Vec Packs16(Vec a, Vec b) { return _mm256_packs_epi16(a, b); }
    __attribute__((target("avx2"))) static Vec LoadWords(const std::int16_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    // The upper 16 bits of the unsigned product, that is a * b / 65536 rounded down: 765 times
    // 21846 gives 255.
    __attribute__((target("avx2"))) static Vec MulHighU16(Vec a, Vec b) { return _mm256_mulhi_epu16(a, b); }
    template <int n>
    __attribute__((target("avx2"))) static Vec ShiftLeft16(Vec v) {
        return _mm256_slli_epi16(v, n);
    }
    template <int n>
    __attribute__((target("avx2"))) static Vec ShiftRight16(Vec v) {
        // A logical shift: zeros come in at the top, so a negative lane turns into a large
        // positive one.
        return _mm256_srli_epi16(v, n);
    }
    // low holds pixels 0-7 and 16-23, high 8-15 and 24-31.
    __attribute__((target("avx2"))) static void StoreWordsInOrder(std::int16_t* p, Vec low, Vec high) {
        // 0x20 joins the two low halves (pixels 0-15), 0x31 the two high halves (16-31).
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 16), _mm256_permute2x128_si256(low, high, 0x31));
    }
    // The pack interleaves the halves by eight: put pixels 0-15 in the low half.
    __attribute__((target("avx2"))) static Vec PackWordsInOrder(Vec low, Vec high) {
        // 0xD8 picks the 64-bit quarters 0, 2, 1, 3. The pack clamps each signed word to 0..255.
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
    }

private:
    // An 8 x 8 transpose of 16-bit values in each 128-bit lane of r[0..7].
    __attribute__((target("avx2"))) static void TransposeLanes8(Vec* r) {
        Vec t[8], u[8];
        // Three rounds of unpacking join 2, then 4, then 8 rows. After this one t[0] and t[1] hold
        // columns 0-3 and 4-7 of rows 0 and 1, alternating.
        for (int i = 0; i < 4; ++i) {
            t[2 * i] = _mm256_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
            t[2 * i + 1] = _mm256_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
        }
        // Now u[0] to u[3] hold two columns each of rows 0-3, in column order, and u[4] to u[7]
        // the same for rows 4-7.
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
    __attribute__((target("avx2"))) static void Transpose16(Vec* m) {
        // Afterwards m[k] has column k of rows 0-7 in its low half and column k + 8 in its high
        // half; m[k + 8] has the same for rows 8-15. Joining equal halves below completes the
        // columns.
        TransposeLanes8(m);
        TransposeLanes8(m + 8);
        for (int k = 0; k < 8; ++k) {
            const Vec upper = m[k], lower = m[k + 8];
            m[k] = _mm256_permute2x128_si256(upper, lower, 0x20);
            m[k + 8] = _mm256_permute2x128_si256(upper, lower, 0x31);
        }
    }
};

}  // namespace

bool Available() {
    // The processor is asked once, at the first call; later calls reuse the answer.
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

int ReduceRow(std::uint8_t* row, int width, const SumBounds& bounds) {
    return rows::ReduceRow<Avx2Ops>(row, width, bounds);
}

int ReduceRowCells(std::uint8_t* row, int width, const CellBounds& bounds) {
    return rows::ReduceRowCells<Avx2Ops>(row, width, bounds);
}

// PackRow of BinFormat.cpp resumes at pixel `done` and byte done / 8, so the count has to be a
// multiple of 8. With a width of 120, 96 pixels are done here and bytes 12 to 14 of each plane are
// left to the portable loop.
int PackRow(const std::uint8_t* row, int width, std::uint8_t* plane1, std::uint8_t* plane2) {
    return rows::PackRow<Avx2Ops>(row, width, plane1, plane2);
}

int ScaledMeans(const std::uint8_t* row, int width, std::int16_t* means) {
    return rows::ScaledMeans<Avx2Ops>(row, width, means);
}

int WriteScaledGrays(const std::int16_t* grays, int width, std::uint8_t* row) {
    return rows::WriteScaledGrays<Avx2Ops>(grays, width, row);
}

// Returns no count, unlike the row functions: there is no remainder for a caller to finish, as the
// steps come in whole tiles of 16.
void DiffuseSteps(std::int16_t* lanes, std::ptrdiff_t stride, int t0, int tiles, const DiffusionRule& rule,
                  DiffusionState& state) {
    wave::DiffuseSteps<Avx2Ops>(lanes, stride, t0, tiles, rule, state);
}

__attribute__((target("avx2"))) int PackPairs(const std::uint8_t* row, int width, bool lowBitsFirst, bool invert,
                                              std::uint8_t* out) {
    const __m256i black = _mm256_set1_epi8(static_cast<char>(gray::Black));
    const __m256i dark = _mm256_set1_epi8(static_cast<char>(gray::Dark));
    const __m256i light = _mm256_set1_epi8(static_cast<char>(gray::Light));
    // XOR with 3 equals 3 - c for a 2-bit c: 1 becomes 2, 0 becomes 3.
    const __m256i flip = _mm256_set1_epi8(invert ? 3 : 0);
    // Two multiply-adds put four neighbouring colour numbers into one value:
    // pairs weighted 4:1 (1:4 for the low bits first), then pairs of pairs 16:1.
    const __m256i pairWeights = _mm256_set1_epi16(lowBitsFirst ? 0x0401 : 0x0104);
    // Colours 3, 2, 1, 0 make the pairs 14 and 4, then 14 * 16 + 4 = 0xE4; with the low bits first
    // the pairs are 11 and 1, giving 11 + 16 = 0x1B. The largest result is 255, so it fits the
    // lowest byte of its 32-bit value.
    const __m256i quadWeights = _mm256_set1_epi32(lowBitsFirst ? 0x00100001 : 0x00010010);
    // Gathers the lowest byte of each 32-bit value into the first four bytes of its half; -1
    // writes zero.
    const __m256i lowBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    int x = 0;
    for (; x + 32 <= width; x += 32, row += 96) {
        const __m256i blue = rows::Gather<Avx2Ops, false>(row, 0);
        const __m256i isBlack = _mm256_cmpeq_epi8(blue, black);
        // Black sets both bits (3), dark the high one (2), light the low one (1). Any other value
        // stays 0, like white, the same numbering as kPlaneBits in BinFormat.cpp.
        const __m256i lowBit =
            _mm256_and_si256(_mm256_or_si256(isBlack, _mm256_cmpeq_epi8(blue, light)), _mm256_set1_epi8(1));
        const __m256i highBit =
            _mm256_and_si256(_mm256_or_si256(isBlack, _mm256_cmpeq_epi8(blue, dark)), _mm256_set1_epi8(2));
        const __m256i colour = _mm256_xor_si256(_mm256_or_si256(lowBit, highBit), flip);
        const __m256i quads = _mm256_madd_epi16(_mm256_maddubs_epi16(colour, pairWeights), quadWeights);
        const __m256i bytes = _mm256_shuffle_epi8(quads, lowBytes);
        const std::uint32_t first = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(bytes));
        const std::uint32_t second = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
        // Each half yields four bytes for its 16 pixels, so a group writes 8 bytes. memcpy is used
        // because `out` need not be aligned for 32-bit writes.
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
    // Built in a temporary because b's new value still needs the old a. With 8 bits, a0 a1 a2 a3
    // and b0 b1 b2 b3 become a0 b0 a2 b2 and a1 b1 a3 b3.
    const __m256i na =
        _mm256_or_si256(_mm256_and_si256(a, keep), _mm256_andnot_si256(keep, _mm256_slli_epi64(b, bits)));
    b = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi64(a, bits), keep), _mm256_andnot_si256(keep, b));
    a = na;
}

// Transpose8x8 of Layout.cpp, on four 64-bit lanes at once.
template <int shift>
__attribute__((target("avx2"))) inline __m256i TransposeStep(__m256i x, std::uint64_t keep, std::uint64_t move) {
    const __m256i k = _mm256_set1_epi64x(static_cast<long long>(keep));
    const __m256i m = _mm256_set1_epi64x(static_cast<long long>(move));
    // Bits under `keep` stay, bits under `move` go up by `shift`, and their partners come down by
    // as much into the places those leave.
    return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(x, k), _mm256_slli_epi64(_mm256_and_si256(x, m), shift)),
                           _mm256_and_si256(_mm256_srli_epi64(x, shift), m));
}

// Eight rows of 32 bytes, v[i] row i, become 32 matrices of 8 bytes: lane g
// of v[i] holds byte 8g + i of each row, byte r (in memory order) from row r.
__attribute__((target("avx2"))) inline void TransposeBytes(__m256i (&v)[8]) {
    const __m256i keep8 = _mm256_set1_epi64x(0x00FF00FF00FF00FFll);
    const __m256i keep16 = _mm256_set1_epi64x(0x0000FFFF0000FFFFll);
    const __m256i keep32 = _mm256_set1_epi64x(0x00000000FFFFFFFFll);
    // Each stage exchanges one binary digit of the row number with the same digit of the byte
    // position. Byte 3 of row 5 stays put here, goes to byte 1 of row 7 in the 16-bit stage and to
    // byte 5 of v[3] in the last. The lower row must be the first argument.
    SwapBlocks<8>(v[0], v[1], keep8), SwapBlocks<8>(v[2], v[3], keep8);
    SwapBlocks<8>(v[4], v[5], keep8), SwapBlocks<8>(v[6], v[7], keep8);
    SwapBlocks<16>(v[0], v[2], keep16), SwapBlocks<16>(v[1], v[3], keep16);
    SwapBlocks<16>(v[4], v[6], keep16), SwapBlocks<16>(v[5], v[7], keep16);
    SwapBlocks<32>(v[0], v[4], keep32), SwapBlocks<32>(v[1], v[5], keep32);
    SwapBlocks<32>(v[2], v[6], keep32), SwapBlocks<32>(v[3], v[7], keep32);
}

// Stores the 8-byte matrices of TransposeBytes in the order of the bytes
// they came from: matrix j at out + 8j.
__attribute__((target("avx2"))) inline void StoreMatrices(const __m256i (&v)[8], std::uint8_t* out) {
    // Matrix 8g + i is in lane g of v[i], so neighbours i and i + 1 share one 16-byte store. The
    // four stores of a pass lie 64 bytes apart, and the four passes fill 256 bytes without gaps.
    for (int i = 0; i < 8; i += 2) {
        const __m256i low = _mm256_unpacklo_epi64(v[i], v[i + 1]);   // g = 0 and 2
        const __m256i high = _mm256_unpackhi_epi64(v[i], v[i + 1]);  // g = 1 and 3
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), _mm256_castsi256_si128(low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * (8 + i)), _mm256_castsi256_si128(high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * (16 + i)), _mm256_extracti128_si256(low, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * (24 + i)), _mm256_extracti128_si256(high, 1));
    }
}

__attribute__((target("avx2"))) inline void LoadRows(const std::uint8_t* rows, std::ptrdiff_t stride, __m256i (&v)[8]) {
    for (int i = 0; i < 8; ++i) v[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + stride * i));
}

}  // namespace

__attribute__((target("avx2"))) int TransposePage(const std::uint8_t* rows, std::ptrdiff_t stride, int rowBytes,
                                                  std::uint8_t* out) {
    // Byte 7 - i of a matrix goes to byte i of the column bytes.
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
                                             0, 15, 14, 13, 12, 11, 10, 9, 8);
    int k = 0;
    // Every load takes 32 bytes of a row, so the loop stops before one would pass the row's end:
    // 100 row bytes give 96 here, and fewer than 32 give 0.
    for (; k + 32 <= rowBytes; k += 32) {
        __m256i v[8];
        LoadRows(rows + k, stride, v);
        // Lane g of v[i] becomes the matrix of row byte k + 8g + i.
        TransposeBytes(v);
        for (auto& x : v) {
            // The three steps swap blocks of 1, 2 and 4 bits across the diagonal, so bit b of byte
            // r becomes bit r of byte b. The leftmost pixel of row 0, bit 7, moves to bits 14, 28
            // and 56, which is bit 0 of byte 7; the reversal then makes that byte the first
            // column.
            x = TransposeStep<7>(x, 0xAA55AA55AA55AA55ull, 0x00AA00AA00AA00AAull);
            x = TransposeStep<14>(x, 0xCCCC3333CCCC3333ull, 0x0000CCCC0000CCCCull);
            x = TransposeStep<28>(x, 0xF0F0F0F00F0F0F0Full, 0x00000000F0F0F0F0ull);
            x = _mm256_shuffle_epi8(x, reverse);
        }
        // Row byte k + 8g + i's eight column bytes go to 8 (k + 8g + i).
        StoreMatrices(v, out + 8 * static_cast<std::ptrdiff_t>(k));
    }
    return k;
}

__attribute__((target("avx2"))) int WriteTiles(const std::uint8_t* low, const std::uint8_t* high, std::ptrdiff_t stride,
                                               int rowBytes, std::uint8_t* out) {
    int k = 0;
    for (; k + 32 <= rowBytes; k += 32) {
        // Lane g of v[i] becomes tile k + 8g + i: its rows' bytes in order.
        __m256i v[8];
        LoadRows(low + k, stride, v);
        TransposeBytes(v);
        // One plane needs no interleaving: a tile is its 8 row bytes, and `out` advances 8 bytes a
        // tile instead of 16.
        if (!high) {
            StoreMatrices(v, out + 8 * static_cast<std::ptrdiff_t>(k));
            continue;
        }
        __m256i h[8];
        LoadRows(high + k, stride, h);
        TransposeBytes(h);
        // Each row's low byte, then its high byte: 16 bytes a tile.
        std::uint8_t* o = out + 16 * static_cast<std::ptrdiff_t>(k);
        // Interleaving v[i] with h[i] gives whole tiles, one in each half, but tiles g and g + 2
        // of the same i, so the upper half goes 16 tiles further on.
        for (int i = 0; i < 8; ++i) {
            const __m256i first = _mm256_unpacklo_epi8(v[i], h[i]);   // g = 0 and 2
            const __m256i second = _mm256_unpackhi_epi8(v[i], h[i]);  // g = 1 and 3
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * i), _mm256_castsi256_si128(first));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * (8 + i)), _mm256_castsi256_si128(second));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * (16 + i)), _mm256_extracti128_si256(first, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * (24 + i)), _mm256_extracti128_si256(second, 1));
        }
    }
    return k;
}

}  // namespace granulon::avx2

#else

namespace granulon::avx2 {
// With false here callers keep to their portable code. The counts of 0 below say the same: nothing
// was handled, so the whole row is still to do. DiffuseSteps has no count to tell by and leaves
// its lanes as they were, so it depends on this answer being checked.
bool Available() { return false; }
int ReduceRow(std::uint8_t*, int, const SumBounds&) { return 0; }
int ReduceRowCells(std::uint8_t*, int, const CellBounds&) { return 0; }
int PackRow(const std::uint8_t*, int, std::uint8_t*, std::uint8_t*) { return 0; }
int PackPairs(const std::uint8_t*, int, bool, bool, std::uint8_t*) { return 0; }
int TransposePage(const std::uint8_t*, std::ptrdiff_t, int, std::uint8_t*) { return 0; }
int WriteTiles(const std::uint8_t*, const std::uint8_t*, std::ptrdiff_t, int, std::uint8_t*) { return 0; }
int ScaledMeans(const std::uint8_t*, int, std::int16_t*) { return 0; }
int WriteScaledGrays(const std::int16_t*, int, std::uint8_t*) { return 0; }
void DiffuseSteps(std::int16_t*, std::ptrdiff_t, int, int, const DiffusionRule&, DiffusionState&) {}
}  // namespace granulon::avx2

#endif
