#pragma once
// The error diffusion's lanes (Avx2Rows.h, DiffuseSteps), written once over a
// type of vector operations: Avx2Rows.cpp builds them from 256-bit
// operations, Lanes128.cpp from 128-bit ones (WebAssembly's SIMD in the web
// page, x86 without AVX2). The arithmetic is the same text for both; only
// the operations differ, and each means the same on every 16-bit lane, so
// both give the same bytes by construction.
//
// Only those two files include this. Each first defines
// GRANULON_LANES_TARGET, the target its vector functions are compiled for
// (avx2, sse4.1, nothing in WebAssembly): the instructions of one width stay
// in its own file, and the unnamed namespace keeps each file's instances of
// these templates its own.
//
// An operations type `Ops` has, on vectors `Vec` of kWidth 16-bit lanes:
//   Zero(), Set(value), Indices() (lane k holds k);
//   Load(p), Store(p, v) at addresses aligned to a vector's size;
//   Add, Sub, And, Min, Max (signed), Greater(a, b) (all ones where a > b);
//   Select(mask, ifSet, ifClear) on masks whose lanes are all ones or zero;
//   MulHrs(a, b) = (a b + 2^14) >> 15, never on -2^15 times -2^15;
//   ShiftIn<n>(before, v): v's lanes n on, the first n lanes before's last n;
//   ShiftInZeros<n>(v): ShiftIn<n>(Zero(), v);
//   LoadSteps(at, stride, lane, m) and StoreSteps(at, stride, lane, m):
//     at[(lane + r) * stride + k] for r < kWidth, k < 16 to and from m[k]'s
//     lane r.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Avx2Rows.h"
#include "ConversionSettings.h"

#ifndef GRANULON_LANES_TARGET
#error "define GRANULON_LANES_TARGET before including DiffusionWave.h"
#endif

namespace granulon::wave {

namespace {

using avx2::DiffusionRule;
using avx2::DiffusionState;
using avx2::kDiffusionLag;
using avx2::kDiffusionLanes;
using avx2::kDiffusionRows;

// The lanes in V vectors, lane r of v[i] being lane kWidth i + r of the
// whole; each step's vectors are independent of one another, so that the
// processor overlaps their chains.
template <class Ops>
struct Lanes {
    static constexpr int V = kDiffusionLanes / Ops::kWidth;
    static_assert(V * Ops::kWidth == kDiffusionLanes);
    typename Ops::Vec v[V];
};

template <class Ops>
GRANULON_LANES_TARGET inline typename Ops::Vec LaneIndex(int vector) {
    return Ops::Add(Ops::Indices(), Ops::Set(static_cast<std::int16_t>(Ops::kWidth * vector)));
}

// `value` in the lanes of a vector that hold rows, zero in the collecting lanes.
template <class Ops>
GRANULON_LANES_TARGET inline typename Ops::Vec OnRows(int vector, std::int16_t value) {
    return Ops::And(Ops::Set(value), Ops::Greater(Ops::Set(kDiffusionRows), LaneIndex<Ops>(vector)));
}

// The lanes moved n on: lane r takes lane r - n's value, the first n lanes zero.
template <class Ops, int n>
GRANULON_LANES_TARGET inline void LanesDown(const Lanes<Ops>& in, Lanes<Ops>& out) {
    out.v[0] = Ops::template ShiftInZeros<n>(in.v[0]);
    for (int i = 1; i < Lanes<Ops>::V; ++i) out.v[i] = Ops::template ShiftIn<n>(in.v[i - 1], in.v[i]);
}

// The state of every lane between steps: what the rows above owe its next
// pixel (`owed`), and Floyd-Steinberg: the error carried to the right and
// what the row owes the row below in the two steps after (`owedNext`,
// `owedAfter`); Atkinson: the eighths of the last three pixels.
// Everything else is a constant, which the compiler takes from memory
// rather than keep in a register, so that the state of every lane stays in
// registers.
template <class Ops, bool atkinson, bool fourShades>
struct Wave {
    using Vec = typename Ops::Vec;
    using TLanes = Lanes<Ops>;
    static constexpr int V = TLanes::V;
    enum {
        kOwed,
        kCarry,
        kOwedNext,
        kOwedAfter,
        kEighth1 = kCarry,
        kEighth2 = kOwedNext,
        kEighth3 = kOwedAfter,
        kStates
    };
    static_assert(kStates == sizeof(DiffusionState::lanes) / sizeof(DiffusionState::lanes[0]));
    Vec above[3];
    TLanes state[kStates];

    GRANULON_LANES_TARGET Wave(const DiffusionRule& rule, const DiffusionState& saved) {
        for (int t = 0; t < (fourShades ? 3 : 1); ++t) above[t] = Ops::Set(rule.above[t]);
        for (int k = 0; k < kStates; ++k)
            for (int i = 0; i < V; ++i) state[k].v[i] = Ops::Load(saved.lanes[k] + Ops::kWidth * i);
    }

    GRANULON_LANES_TARGET void Save(DiffusionState& saved) const {
        for (int k = 0; k < kStates; ++k)
            for (int i = 0; i < V; ++i) Ops::Store(saved.lanes[k] + Ops::kWidth * i, state[k].v[i]);
    }

    // One step: `in` holds each row's pixel value before what the rows above
    // and the pixels to the left add, and becomes what the step writes;
    // `active` the lanes whose pixel lies inside its row (edge steps only:
    // in the middle of the rows all do).
    template <bool edge>
    GRANULON_LANES_TARGET void Step(TLanes& in, const TLanes& active) {
        // A pixel's level: the last test that holds, lowest priority first.
        constexpr std::int16_t kGray[3] = {16 * gray::Dark, 16 * gray::Light, 16 * gray::White};
        TLanes& owed = state[kOwed];
        TLanes error, passed;
        for (int i = 0; i < V; ++i) {
            const Vec carry = atkinson ? Ops::Add(state[kEighth1].v[i], state[kEighth2].v[i]) : state[kCarry].v[i];
            const Vec v = Ops::Add(Ops::Add(in.v[i], carry), owed.v[i]);
            Vec level;
            if constexpr (fourShades) {
                level = Ops::Zero();
                for (int t = 0; t < 3; ++t) level = Ops::Select(Ops::Greater(v, above[t]), Ops::Set(kGray[t]), level);
            } else {
                level = Ops::And(Ops::Greater(v, above[0]), Ops::Set(16 * gray::White));
            }
            const Vec value = Ops::Min(Ops::Max(v, Ops::Zero()), Ops::Set(16 * 255));
            error.v[i] = Ops::Sub(value, level);
            if constexpr (edge) error.v[i] = Ops::And(error.v[i], active.v[i]);
            // The rows' lanes take their level, the collecting lanes keep what they were owed.
            in.v[i] = i + 1 < V ? level : Ops::Select(OnRows<Ops>(i, -1), level, v);
            // MulHrs(e, w << 11) = (w e + 8) >> 4 and MulHrs(e, 1 << 12) = (e + 4) >> 3
            // exactly; zero on the collecting lanes, which thus pass nothing on.
            if constexpr (atkinson) {
                const Vec eighth = Ops::MulHrs(error.v[i], OnRows<Ops>(i, 1 << 12));
                passed.v[i] = Ops::Add(eighth, carry);
                error.v[i] = eighth;
            } else {
                const Vec e = error.v[i];
                const Vec right = Ops::MulHrs(e, OnRows<Ops>(i, 7 << 11));
                const Vec downLeft = Ops::MulHrs(e, OnRows<Ops>(i, 3 << 11));
                const Vec down = Ops::MulHrs(e, OnRows<Ops>(i, 5 << 11));
                const Vec rest = Ops::And(Ops::Sub(Ops::Sub(Ops::Sub(e, right), downLeft), down), OnRows<Ops>(i, -1));
                state[kCarry].v[i] = right;
                passed.v[i] = Ops::Add(state[kOwedNext].v[i], downLeft);
                state[kOwedNext].v[i] = Ops::Add(state[kOwedAfter].v[i], down);
                state[kOwedAfter].v[i] = rest;
            }
        }
        LanesDown<Ops, 1>(passed, owed);
        if constexpr (atkinson) {
            TLanes farther;
            LanesDown<Ops, 2>(state[kEighth3], farther);
            for (int i = 0; i < V; ++i) {
                owed.v[i] = Ops::Add(owed.v[i], farther.v[i]);
                state[kEighth3].v[i] = state[kEighth2].v[i];
                state[kEighth2].v[i] = state[kEighth1].v[i];
                state[kEighth1].v[i] = error.v[i];
            }
        }
    }
};

template <class Ops, bool atkinson, bool fourShades>
GRANULON_LANES_TARGET void Diffuse(std::int16_t* lanes, std::ptrdiff_t stride, int t0, int tiles,
                                   const DiffusionRule& rule, DiffusionState& saved) {
    using TLanes = Lanes<Ops>;
    constexpr int V = TLanes::V;
    Wave<Ops, atkinson, fourShades> wave(rule, saved);
    for (int tile = 0; tile < tiles; ++tile) {
        std::int16_t* const at = lanes + 16 * tile;
        // m[i][k]: step k of lanes kWidth i .. kWidth (i + 1) - 1.
        typename Ops::Vec m[V][16];
        for (int i = 0; i < V; ++i) Ops::LoadSteps(at, stride, Ops::kWidth * i, m[i]);
        const int t = t0 + 16 * tile;
        const bool edge = t < kDiffusionLag * (kDiffusionRows - 1) || t + 15 >= rule.width;
        for (int k = 0; k < 16; ++k) {
            TLanes step;
            for (int i = 0; i < V; ++i) step.v[i] = m[i][k];
            if (!edge) {
                wave.template Step<false>(step, step);
            } else {
                // Row r's pixel t - 2r lies in the row for r from `first` to `last`.
                const int last = std::min(kDiffusionRows - 1, (t + k) / kDiffusionLag);
                const int first = std::max(0, ((t + k - rule.width) >> 1) + 1);
                TLanes active;
                for (int i = 0; i < V; ++i) {
                    const typename Ops::Vec index = LaneIndex<Ops>(i);
                    active.v[i] = Ops::And(Ops::Greater(Ops::Set(static_cast<std::int16_t>(last + 1)), index),
                                           Ops::Greater(index, Ops::Set(static_cast<std::int16_t>(first - 1))));
                }
                wave.template Step<true>(step, active);
            }
            for (int i = 0; i < V; ++i) m[i][k] = step.v[i];
        }
        for (int i = 0; i < V; ++i) Ops::StoreSteps(at, stride, Ops::kWidth * i, m[i]);
    }
    wave.Save(saved);
}

// DiffuseSteps of Avx2Rows.h in the vectors of Ops.
template <class Ops>
void DiffuseSteps(std::int16_t* lanes, std::ptrdiff_t stride, int t0, int tiles, const DiffusionRule& rule,
                  DiffusionState& state) {
    if (rule.atkinson) {
        if (rule.fourShades) Diffuse<Ops, true, true>(lanes, stride, t0, tiles, rule, state);
        else Diffuse<Ops, true, false>(lanes, stride, t0, tiles, rule, state);
    } else {
        if (rule.fourShades) Diffuse<Ops, false, true>(lanes, stride, t0, tiles, rule, state);
        else Diffuse<Ops, false, false>(lanes, stride, t0, tiles, rule, state);
    }
}

}  // namespace

}  // namespace granulon::wave
