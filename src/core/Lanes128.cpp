/*
 * Supplies 128-bit versions of the row kernels and the diffusion step by handing one struct of
 * vector operations, Lanes128Ops, to the templates in VectorRows.h and DiffusionWave.h. The
 * algorithms live in those templates; the struct decides how eight 16-bit lanes or sixteen bytes
 * are loaded, combined and stored. The exported functions are thin instantiations and do not test
 * the processor, so Available() has to be asked first. On targets with neither x86-64 nor
 * WebAssembly SIMD, stubs with the same signatures keep callers linking.
 */
#include "Lanes128.h"

#if defined(__x86_64__) || defined(__wasm_simd128__)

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
// Has to stay above the two includes, since a header sees just the macros defined before it.
#define GRANULON_LANES_TARGET GRANULON_SSE41
#include "DiffusionWave.h"
#include "VectorRows.h"

namespace granulon::lanes128 {

bool Available() {
#if defined(__x86_64__)
    // A function-local static, so the processor is asked once and later calls reuse the answer.
    static const bool available = __builtin_cpu_supports("sse4.1");
    return available;
#else
    // An engine without SIMD refuses to load a module that contains it, so code that runs at all
    // has it.
    return true;
#endif
}

namespace {

// The vector operations of the diffusion (DiffusionWave.h) and of the row
// kernels (VectorRows.h), in 8 lanes.
struct Lanes128Ops {
    using Vec = __m128i;
    static constexpr int kWidth = 8;

    GRANULON_SSE41 static Vec Zero() { return _mm_setzero_si128(); }
    GRANULON_SSE41 static Vec Set(std::int16_t value) { return _mm_set1_epi16(value); }
    GRANULON_SSE41 static Vec Indices() { return _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7); }
    GRANULON_SSE41 static Vec Load(const std::int16_t* p) {
        // The aligned form: p must be a multiple of 16 bytes or x86 faults. Store has the same
        // rule, while LoadSteps, LoadPixels and LoadWords take any address.
        return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    }
    GRANULON_SSE41 static void Store(std::int16_t* p, Vec v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
    // Wraps modulo 2^16 rather than saturating, so sums have to stay within -32768 to 32767.
    GRANULON_SSE41 static Vec Add(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    GRANULON_SSE41 static Vec Sub(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
    GRANULON_SSE41 static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
    GRANULON_SSE41 static Vec Min(Vec a, Vec b) { return _mm_min_epi16(a, b); }
    GRANULON_SSE41 static Vec Max(Vec a, Vec b) { return _mm_max_epi16(a, b); }
    // Signed compare giving 0xFFFF or 0 per lane, the kind of mask Select needs.
    GRANULON_SSE41 static Vec Greater(Vec a, Vec b) { return _mm_cmpgt_epi16(a, b); }
    // WebAssembly selects by bit in one instruction; emscripten's
    // _mm_blendv_epi8 first spreads each byte's top bit.
    GRANULON_SSE41 static Vec Select(Vec mask, Vec ifSet, Vec ifClear) {
#if defined(__wasm_simd128__)
        return wasm_v128_bitselect(ifSet, ifClear, mask);
#else
        // Picks whole bytes by their top bit, where the WebAssembly branch picks single bits. The
        // two agree as long as each mask byte is 0x00 or 0xFF.
        return _mm_blendv_epi8(ifClear, ifSet, mask);
#endif
    }
    // WebAssembly has _mm_mulhrs_epi16 as one instruction (it saturates only
    // -2^15 times -2^15, which no weight here is); emscripten builds it from
    // widened products.
    GRANULON_SSE41 static Vec MulHrs(Vec a, Vec b) {
#if defined(__wasm_simd128__)
        return wasm_i16x8_q15mulr_sat(a, b);
#else
        // Gives (a * b + 0x4000) >> 15 per lane, a product of 15-bit fractions with halves rounded
        // up: 3 times 16384 is 1.5 and gives 2, -3 times 16384 gives -1.
        return _mm_mulhrs_epi16(a, b);
#endif
    }

    template <int n>
    GRANULON_SSE41 static Vec ShiftIn(Vec before, Vec v) {
        // The last n lanes of before, then the first 8 - n of v. With n = 1 the shift is 14 bytes:
        // lane 0 is before's lane 7, and lanes 1 to 7 are v's 0 to 6.
        return _mm_alignr_epi8(v, before, 16 - 2 * n);
    }
    template <int n>
    GRANULON_SSE41 static Vec ShiftInZeros(Vec v) {
        return _mm_slli_si128(v, 2 * n);
    }

    // Two 8 x 8 blocks: steps 0-7, then 8-15.
    GRANULON_SSE41 static void LoadSteps(const std::int16_t* at, std::ptrdiff_t stride, int lane, Vec (&m)[16]) {
        // Reads 16 values from each of the rows lane to lane + 7. After the transposition m[s]
        // holds step s of all eight rows, row lane + k in vector lane k.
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
            // Transposes in place, so the caller's m no longer holds steps afterwards.
            Transpose8(block);
            for (int r = 0; r < 8; ++r)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + r * stride + 8 * half), block[r]);
        }
    }

    // The row kernels' operations (VectorRows.h).
    static constexpr int kMaskBytes = 16;
    GRANULON_SSE41 static Vec LoadPixels(const std::uint8_t* p, int part) {
        // Sixteen 3-byte pixels fill parts 0 to 2, bytes 0 to 47.
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    }
    GRANULON_SSE41 static void StorePixels(std::uint8_t* p, int part, Vec v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * part), v);
    }
    GRANULON_SSE41 static Vec LoadMask(const rows::Mask<kMaskBytes>& mask) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask.data()));
    }
    // A mask byte with its top bit set gives 0; otherwise its low four bits choose the byte of v.
    GRANULON_SSE41 static Vec Shuffle(Vec v, Vec mask) { return _mm_shuffle_epi8(v, mask); }
    GRANULON_SSE41 static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
    GRANULON_SSE41 static Vec Equal8(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    GRANULON_SSE41 static Vec Set8(char value) { return _mm_set1_epi8(value); }
    GRANULON_SSE41 static std::uint32_t MoveMask(Vec v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
    GRANULON_SSE41 static Vec UnpackLow8(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
    GRANULON_SSE41 static Vec UnpackHigh8(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
    // Saturates as signed, so word masks 0xFFFF and 0 become byte masks 0xFF and 0.
    GRANULON_SSE41 static Vec Packs16(Vec a, Vec b) { return _mm_packs_epi16(a, b); }
    GRANULON_SSE41 static Vec LoadWords(const std::int16_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    // The upper half of an unsigned product: 256 times 512 is 131072 and gives 2.
    GRANULON_SSE41 static Vec MulHighU16(Vec a, Vec b) { return _mm_mulhi_epu16(a, b); }
    template <int n>
    GRANULON_SSE41 static Vec ShiftLeft16(Vec v) {
        return _mm_slli_epi16(v, n);
    }
    template <int n>
    GRANULON_SSE41 static Vec ShiftRight16(Vec v) {
        return _mm_srli_epi16(v, n);
    }
    GRANULON_SSE41 static void StoreWordsInOrder(std::int16_t* p, Vec low, Vec high) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), high);
    }
    // Clamps signed words to 0 to 255, so -5 becomes 0 and 300 becomes 255. One 128-bit pack
    // already keeps low before high; no reordering is needed.
    GRANULON_SSE41 static Vec PackWordsInOrder(Vec low, Vec high) { return _mm_packus_epi16(low, high); }

private:
    // Value c of r[k] becomes value k of r[c], 8 x 8.
    GRANULON_SSE41 static void Transpose8(Vec* r) {
        // Each pass doubles the run of rows gathered per column: t pairs two rows, u[0] holds
        // columns 0 and 1 of rows 0 to 3 and u[4] those of rows 4 to 7, and joining their low
        // halves gives column 0. Separate arrays let r be overwritten at the end.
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

// The count returned leaves the rest of the row to the caller: at 16 pixels a time, a width of 37
// leaves at least 5.
int ReduceRow(std::uint8_t* row, int width, const avx2::SumBounds& bounds) {
    return rows::ReduceRow<Lanes128Ops>(row, width, bounds);
}

int ReduceRowCells(std::uint8_t* row, int width, const avx2::CellBounds& bounds) {
    return rows::ReduceRowCells<Lanes128Ops>(row, width, bounds);
}

int PackRow(const std::uint8_t* row, int width, std::uint8_t* plane1, std::uint8_t* plane2) {
    return rows::PackRow<Lanes128Ops>(row, width, plane1, plane2);
}

int ScaledMeans(const std::uint8_t* row, int width, std::int16_t* means) {
    return rows::ScaledMeans<Lanes128Ops>(row, width, means);
}

int WriteScaledGrays(const std::int16_t* grays, int width, std::uint8_t* row) {
    return rows::WriteScaledGrays<Lanes128Ops>(grays, width, row);
}

void DiffuseSteps(std::int16_t* lanes, std::ptrdiff_t stride, int t0, int tiles, const avx2::DiffusionRule& rule,
                  avx2::DiffusionState& state) {
    wave::DiffuseSteps<Lanes128Ops>(lanes, stride, t0, tiles, rule, state);
}

}  // namespace granulon::lanes128

#else

namespace granulon::lanes128 {
bool Available() { return false; }
// A count of 0 tells the caller that no pixel was handled, so its own loop does the whole row.
int ReduceRow(std::uint8_t*, int, const avx2::SumBounds&) { return 0; }
int ReduceRowCells(std::uint8_t*, int, const avx2::CellBounds&) { return 0; }
int PackRow(const std::uint8_t*, int, std::uint8_t*, std::uint8_t*) { return 0; }
int ScaledMeans(const std::uint8_t*, int, std::int16_t*) { return 0; }
int WriteScaledGrays(const std::int16_t*, int, std::uint8_t*) { return 0; }
// Without a count to return, this cannot show that nothing was done; the caller has to rely on
// Available().
void DiffuseSteps(std::int16_t*, std::ptrdiff_t, int, int, const avx2::DiffusionRule&, avx2::DiffusionState&) {}
}  // namespace granulon::lanes128

#endif
