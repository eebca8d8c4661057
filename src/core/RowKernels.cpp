/*
 * Picks one set of row kernels by what the processor offers and hands the same set to every
 * caller.
 */
#include "RowKernels.h"

#include "Lanes128.h"

namespace granulon {

namespace {

// Reports no pixels done, so the caller's portable loop takes the whole row and needs no null
// test.
template <class... Arguments>
int None(Arguments...) {
    return 0;
}

TRowKernels Choose() {
    if (avx2::Available())
        return {avx2::ReduceRow,     avx2::ReduceRowCells, avx2::PackRow,      avx2::PackPairs,
                avx2::TransposePage, avx2::WriteTiles,     avx2::ScaledMeans,  avx2::WriteScaledGrays,
                avx2::LookUpScaled,  avx2::PackWide,       avx2::DiffuseSteps, true};
    // Pairs, pages and tiles have no 128-bit forms: the portable loops do them.
    if (lanes128::Available())
        return {lanes128::ReduceRow,
                lanes128::ReduceRowCells,
                lanes128::PackRow,
                None,
                None,
                None,
                lanes128::ScaledMeans,
                lanes128::WriteScaledGrays,
                None,
                None,
                lanes128::DiffuseSteps,
                true};
    // DiffuseSteps returns nothing and so cannot report 0: its nullptr must be tested before the
    // call.
    return {None, None, None, None, None, None, None, None, None, None, nullptr, false};
}

}  // namespace

// The processor is asked on the first call only; C++ makes that initialisation thread-safe.
const TRowKernels& RowKernels() {
    static const TRowKernels kernels = Choose();
    return kernels;
}

}  // namespace granulon
