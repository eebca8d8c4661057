#include "Dithering.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "Choices.h"
#include "RowKernels.h"

namespace granulon {

namespace {

// The 8 x 8 Bayer index matrix, built by the usual doubling
// M(2n) = [4M, 4M + 2; 4M + 3, 4M + 1].
std::array<int, 64> BayerMatrix() {
    std::array<int, 64> m{};
    for (int size = 1; size < 8; size *= 2)
        for (int y = size - 1; y >= 0; --y)
            for (int x = size - 1; x >= 0; --x) {
                const int v = 4 * m[static_cast<std::size_t>(8 * y + x)];
                m[static_cast<std::size_t>(8 * y + x)] = v;
                m[static_cast<std::size_t>(8 * y + x + size)] = v + 2;
                m[static_cast<std::size_t>(8 * (y + size) + x)] = v + 3;
                m[static_cast<std::size_t>(8 * (y + size) + x + size)] = v + 1;
            }
    return m;
}

void SetGray(std::uint8_t* pixel, std::uint8_t gray) {
    pixel[0] = gray;
    pixel[1] = gray;
    pixel[2] = gray;
}

// The level gray `dithered`, or the level next to `plain` on its side when
// it lies further away: evenly spaced levels (16, 256) are a step of
// 255 / (count - 1) apart.
std::uint8_t NearestOf(std::uint8_t dithered, std::uint8_t plain, int count) {
    const int step = 255 / (count - 1);
    return static_cast<std::uint8_t>(std::clamp(int{dithered}, plain - step, plain + step));
}

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The span that the ordered offsets cover for a pixel of this mean: the
// distance between the two levels in black and white, so that a flat field
// of gray g is white in a share g / 255; with more levels the distance
// between the thresholds (or 0 and 256 at the ends) around the mean, so that
// the pattern only ever mixes the two levels on either side of the nearest
// threshold: the band's own spread, at any depth.
int BayerSpan(int mean, const TLevels& levels) {
    if (levels.Count == 2) return gray::White - gray::Black;
    int lower = 0;
    int upper = 256;
    for (const std::int32_t threshold : levels.Thresholds) {
        const int t = std::clamp(threshold, 0, 256);
        if (t <= mean) lower = std::max(lower, t);
        else upper = std::min(upper, t);
    }
    return upper - lower;
}

// The plain tests on the value in sixteenths: value >= 16 t decides as the
// whole part against t. The vector kernel tests the value before the clamp
// to 0..255 steps, which decides the same once t is within 1..255 and a test
// that always or never holds is made so whatever the unclamped value.
avx2::DiffusionRule VectorRule(bool atkinson, int width, const TLevels& levels) {
    const auto above = [](std::int32_t threshold) {
        const int bound = 16 * std::clamp(threshold, 0, 256);
        return static_cast<std::int16_t>(bound <= 0         ? std::numeric_limits<std::int16_t>::min()
                                         : bound > 255 * 16 ? std::numeric_limits<std::int16_t>::max()
                                                            : bound - 1);
    };
    const std::vector<std::int32_t>& t = levels.Thresholds;
    if (levels.Count == 4) return {atkinson, true, width, {above(t[0]), above(t[1]), above(t[2])}};
    return {atkinson, false, width, {above(t[0]), 0, 0}};
}

// The Bayer levels as the vector kernel's bounds, one set for each row of
// the matrix: a cell whose level never falls as the sum grows is a step
// function of the sum, so "sum >= bound" tests give its levels exactly.
// Thresholds far out of order can make a cell's level fall where the span
// widens; the table then serves every pixel (nothing is returned).
std::vector<avx2::CellBounds> BayerBounds(const std::vector<std::uint8_t>& levels, int kSums, bool fourShades) {
    const std::array<std::uint8_t, 3> steps = fourShades
                                                  ? std::array<std::uint8_t, 3>{gray::Dark, gray::Light, gray::White}
                                                  : std::array<std::uint8_t, 3>{gray::White, 0, 0};
    const int count = fourShades ? 3 : 1;
    std::vector<avx2::CellBounds> bounds(8);
    for (int cell = 0; cell < 64; ++cell) {
        const std::uint8_t* level = levels.data() + static_cast<std::size_t>(kSums * cell);
        avx2::CellBounds& row = bounds[static_cast<std::size_t>(cell / 8)];
        row.count = count;
        for (int i = 0; i < count; ++i) {
            row.level[i] = steps[static_cast<std::size_t>(i)];
            row.bound[i][cell % 8] = static_cast<std::int16_t>(kSums);
        }
        for (int sum = 0; sum < kSums; ++sum) {
            if (sum > 0 && level[sum] < level[sum - 1]) return {};
            if (level[sum] != gray::Black && level[sum] != gray::White &&
                (!fourShades || (level[sum] != gray::Dark && level[sum] != gray::Light)))
                return {};
            for (int i = 0; i < count; ++i)
                if (level[sum] >= row.level[i] && row.bound[i][cell % 8] == kSums)
                    row.bound[i][cell % 8] = static_cast<std::int16_t>(sum);
        }
    }
    return bounds;
}

}  // namespace

std::string_view DitherMethodName(DitherMethod method) { return ChoiceName(DitherChoices(), method); }

RowDitherer::RowDitherer(DitherMethod method, const TLevels& levels, int width)
    : method_(method), width_(std::max(width, 0)), reducer_(levels) {
    // The vector kernels test at most three thresholds: more levels take the
    // tables, which hold any thresholds at any depth.
    const bool vectorLevels = (levels.Count == 2 || levels.Count == 4) &&
                              levels.Thresholds.size() == static_cast<std::size_t>(levels.Count - 1);
    const MeanTable byMean = GrayLevelByMean(levels);
    const auto levelOf = [&](int average) {
        return average >= 0 && average < 256 ? byMean[static_cast<std::size_t>(average)]
                                             : GrayLevelOfAverage(average, levels);
    };
    switch (method_) {
        case DitherMethod::None: break;
        case DitherMethod::FloydSteinberg:
        case DitherMethod::Atkinson: {
            for (int sum = 0; sum < kSums; ++sum)
                scaledMean_[static_cast<std::size_t>(sum)] = static_cast<std::int16_t>(sum / 3 * kScale);
            // The widest that the error owed by the rows above and the error
            // from the left can get, each pixel's error being within one step.
            Step low{}, high{};
            for (int error = -kMaxValue; error <= kMaxValue; ++error) {
                const Step parts = PartsOf(method_, error);
                low = {std::min(low.carry, parts.carry), std::min(low.downLeft, parts.downLeft),
                       std::min(low.down, parts.down), std::min(low.rest, parts.rest)};
                high = {std::max(high.carry, parts.carry), std::max(high.downLeft, parts.downLeft),
                        std::max(high.down, parts.down), std::max(high.rest, parts.rest)};
            }
            // Floyd-Steinberg: one carry from the left, and from the row above
            // the parts of three pixels; Atkinson: two eighths from the left, four
            // from above.
            const int from = method_ == DitherMethod::Atkinson ? 6 : 1;
            const int owedLow = from * low.carry + low.downLeft + low.down + low.rest;
            const int owedHigh = from * high.carry + high.downLeft + high.down + high.rest;
            stepsOrigin_ = -owedLow;
            const int last = kMaxValue + owedHigh;
            steps_.resize(static_cast<std::size_t>(last + stepsOrigin_ + 1));
            grays_.resize(steps_.size());
            for (int v = -stepsOrigin_; v <= last; ++v) {
                const int value = std::clamp(v, 0, kMaxValue);
                // value >= kScale * t  <=>  floor(value / kScale) >= t: the plain
                // tests on the whole part decide exactly as on the scaled value.
                const int level = levelOf(value / kScale);
                steps_[static_cast<std::size_t>(v + stepsOrigin_)] = PartsOf(method_, value - level * kScale);
                grays_[static_cast<std::size_t>(v + stepsOrigin_)] = static_cast<std::uint8_t>(level);
            }
            errors_.assign((method_ == DitherMethod::Atkinson ? 2 : 1) * static_cast<std::size_t>(kPadLeft + width_),
                           0);
            group_.resize(kGroupRows * static_cast<std::size_t>(width_));
            // The lanes in AVX2 where the processor has it, else in 128-bit
            // vectors (WebAssembly's SIMD in the web page): the same bytes.
            if (RowKernels().DiffuseSteps && vectorLevels) {
                rule_ = VectorRule(method_ == DitherMethod::Atkinson, width_, levels);
                lanes_.assign(avx2::kDiffusionLanes * static_cast<std::size_t>(kChunkSteps), 0);
            }
            break;
        }
        case DitherMethod::Bayer: {
            // The offset (M + 0.5) / 64 - 0.5 of span s, in 128ths:
            // 128 * mean + s * (2M - 63), tested exactly as the mean would be.
            const std::array<int, 64> matrix = BayerMatrix();
            std::array<int, 256> span{};
            for (int mean = 0; mean < 256; ++mean) span[static_cast<std::size_t>(mean)] = BayerSpan(mean, levels);
            bayerLevel_.resize(64 * kSums);
            for (int cell = 0; cell < 64; ++cell)
                for (int sum = 0; sum < kSums; ++sum) {
                    const int mean = sum / 3;
                    const int value = 128 * mean + span[static_cast<std::size_t>(mean)] *
                                                       (2 * matrix[static_cast<std::size_t>(cell)] - 63);
                    std::uint8_t level = levelOf(FloorDiv(value, 128));
                    // Past four levels the bands may be narrow beside wide ones,
                    // where an offset of half a wide band would cross a narrow
                    // one: the pattern keeps to the plain level's neighbours.
                    if (levels.Count > 4)
                        level = NearestOf(level, byMean[static_cast<std::size_t>(mean)], levels.Count);
                    bayerLevel_[static_cast<std::size_t>(kSums * cell + sum)] = level;
                }
            if (RowKernels().Vectors && vectorLevels) bayerBounds_ = BayerBounds(bayerLevel_, kSums, levels.Count == 4);
            break;
        }
    }
}

std::int16_t* RowDitherer::ErrorRow(int ahead) {
    const std::size_t stride = static_cast<std::size_t>(kPadLeft + width_);
    return errors_.data() + static_cast<std::size_t>((y_ + ahead) % 2) * stride + kPadLeft;
}

void RowDitherer::operator()(std::uint8_t* const* rows, int count) {
    const bool diffusion = DiffusesErrors(method_);
    for (int done = 0; done < count;) {
        std::uint8_t* const* const group = rows + done;
        int n = 1;
        if (!diffusion) {
            if (method_ == DitherMethod::None) reducer_(*group, width_);
            else BayerRow(*group);
        } else if (!lanes_.empty() && count - done >= kBlockRows) {
            n = kBlockRows;
            DiffuseBlock(group);
        } else {
            n = std::min(kGroupRows, count - done);
            DiffuseRows<kGroupRows>(group, n);
        }
        done += n;
        y_ += n;
    }
}

// Lane r holds row r, pixel x at step x + 2r, for r < kBlockRows; the lanes
// below collect what the block owes the next rows, where the portable loop
// keeps it, so that either form can take the next rows. The steps go in
// chunks: the rows' values for a chunk are gathered into the lanes, dithered,
// and the grays and owed errors written out.
void RowDitherer::DiffuseBlock(std::uint8_t* const* rows) {
    constexpr int kLanes = avx2::kDiffusionLanes;
    constexpr int kLag = avx2::kDiffusionLag;
    constexpr std::size_t kStride = kChunkSteps;
    const int width = width_;
    const int owedRows = method_ == DitherMethod::Atkinson ? 2 : 1;
    const std::array<std::int16_t*, 2> owed = {
        method_ == DitherMethod::Atkinson ? ErrorRow(0) : errors_.data() + kPadLeft,
        method_ == DitherMethod::Atkinson ? ErrorRow(1) : nullptr};
    std::int16_t* const lanes = lanes_.data();
    // Lane r's pixels [from, to) in the chunk from step t0, starting at `at`.
    struct Span {
        int from, to;
        std::int16_t* at;
    };
    const auto span = [&](int r, int t0) {
        const int from = std::max(0, t0 - kLag * r);
        const int to = std::min(width, t0 + kChunkSteps - kLag * r);
        return Span{from, to, lanes + kStride * static_cast<std::size_t>(r) + (from + kLag * r - t0)};
    };
    avx2::DiffusionState state;
    const TRowKernels& kernels = RowKernels();
    // Until the last lane's last pixel.
    const int steps = width + kLag * (kLanes - 1);
    for (int t0 = 0; t0 < steps; t0 += kChunkSteps) {
        for (int r = 0; r < kBlockRows; ++r) {
            const auto [from, to, at] = span(r, t0);
            if (from >= to) continue;
            const std::uint8_t* const pixels = rows[r] + 3 * static_cast<std::ptrdiff_t>(from);
            for (int i = kernels.ScaledMeans(pixels, to - from, at); i < to - from; ++i)
                at[i] = scaledMean_[unsigned{pixels[3 * i]} + pixels[3 * i + 1] + pixels[3 * i + 2]];
            if (r < owedRows)
                for (int x = from; x < to; ++x) at[x - from] = static_cast<std::int16_t>(at[x - from] + owed[r][x]);
            // The rows are read side by side, more streams than the processor
            // follows on its own: fetch the next chunk's pixels meanwhile.
            const std::uint8_t* const end =
                rows[r] + 3 * static_cast<std::ptrdiff_t>(std::min(width, to + kChunkSteps));
            for (const std::uint8_t* p = pixels + 3 * static_cast<std::ptrdiff_t>(to - from); p < end; p += 64)
                __builtin_prefetch(p, 1, 2);
        }
        std::fill(lanes + kStride * kBlockRows, lanes + kStride * kLanes, std::int16_t{0});
        const int tiles = (std::min(kChunkSteps, steps - t0) + 15) / 16;
        kernels.DiffuseSteps(lanes, kStride, t0, tiles, rule_, state);
        for (int r = 0; r < kBlockRows; ++r) {
            const auto [from, to, at] = span(r, t0);
            if (from >= to) continue;
            std::uint8_t* const pixels = rows[r] + 3 * static_cast<std::ptrdiff_t>(from);
            for (int i = kernels.WriteScaledGrays(at, to - from, pixels); i < to - from; ++i)
                SetGray(pixels + 3 * i, static_cast<std::uint8_t>(at[i] >> 4));
        }
        for (int k = 0; k < owedRows; ++k) {
            const auto [from, to, at] = span(kBlockRows + k, t0);
            std::copy(at, at + std::max(0, to - from), owed[k] + from);
        }
    }
}

namespace {

// Row r of a group runs kLag pixels behind row r - 1, so that everything the
// row above owes to a pixel (down to its lower-right neighbour) is final when
// the pixel is reached, and the rows' chains are independent in each step.
constexpr int kLag = 2;

// f(r) for r = 0..N-1, r a constant, so that each row's state stays in registers.
template <int N, class F>
[[gnu::always_inline]] inline void ForEachRow(F&& f) {
    [&]<int... R>(std::integer_sequence<int, R...>) { (f(std::integral_constant<int, R>{}), ...); }
    (std::make_integer_sequence<int, N>{});
}

// step(r, x, last) for every pixel of N rows, row r kLag pixels behind row
// r - 1; last is a constant, true for each row's last pixel.
template <int N, class StepFn>
[[gnu::always_inline]] inline void Wavefront(int width, StepFn step) {
    const int steps = width + kLag * (N - 1);
    const auto edge = [&](int t) {
        ForEachRow<N>([&](auto r) {
            const int x = t - kLag * r;
            if (x == width - 1) step(r, x, std::true_type{});
            else if (x >= 0 && x < width) step(r, x, std::false_type{});
        });
    };
    int t = 0;
    for (; t < std::min(kLag * (N - 1), steps); ++t) edge(t);
    // Every row inside the picture and none at its end.
    for (; t < width - 1; ++t) ForEachRow<N>([&](auto r) { step(r, t - kLag * r, std::false_type{}); });
    for (; t < steps; ++t) edge(t);
}

}  // namespace

RowDitherer::Step RowDitherer::PartsOf(DitherMethod method, int error) {
    if (method == DitherMethod::Atkinson) return {static_cast<std::int16_t>((error + 4) >> 3), 0, 0, 0};
    // Rounded sixteenths of the error; the last weight takes what rounding
    // left over, so the whole error is passed on.
    const int carry = (7 * error + 8) >> 4;
    const int downLeft = (3 * error + 8) >> 4;
    const int down = (5 * error + 8) >> 4;
    return {static_cast<std::int16_t>(carry), static_cast<std::int16_t>(downLeft), static_cast<std::int16_t>(down),
            static_cast<std::int16_t>(error - carry - downLeft - down)};
}

template <int N>
void RowDitherer::DiffuseRows(std::uint8_t* const* rows, int n) {
    if constexpr (N > 1) {
        if (n < N) return DiffuseRows<N - 1>(rows, n);
    }
    // The pixels are read before and written after the diffusion, whose
    // loop then stores nothing of a type that could alias its state, which
    // the compiler can thus keep in registers.
    std::int16_t* const group = group_.data();
    const std::int16_t* const scaledMean = scaledMean_.data();
    const int width = width_;
    ForEachRow<N>([&](auto r) {
        const std::uint8_t* pixel = rows[r];
        for (int x = 0; x < width; ++x, pixel += 3)
            group[N * x + r] = scaledMean[unsigned{pixel[0]} + pixel[1] + pixel[2]];
    });
    if (method_ == DitherMethod::FloydSteinberg) FloydSteinbergRows<N>();
    else AtkinsonRows<N>();
    ForEachRow<N>([&](auto r) {
        std::uint8_t* pixel = rows[r];
        // Four bytes at once, the fourth the next pixel's first channel,
        // which gets its own gray next.
        int x = 0;
        for (; x < width - 1; ++x, pixel += 3) {
            const std::uint32_t four = static_cast<std::uint32_t>(group[N * x + r]) * 0x01010101u;
            std::memcpy(pixel, &four, 4);
        }
        if (width > 0) SetGray(pixel, static_cast<std::uint8_t>(group[N * x + r]));
    });
}

// The value is clamped to 0..255 before the level is chosen, so the error of
// one pixel never exceeds one full step even when a threshold makes a level
// unreachable; without the clamp such a picture would pile error up forever.
//
// The error passed along the row is the one serial dependency, so its path is
// kept to an addition and a table read: the tables cover every sum that a
// mean, the error owed by the rows above and the error from the left can
// reach, and hold what the clamped value gives. The error for the row below
// is gathered in registers and each cell is written once, when no later pixel
// of this row can add to it: that cell's own error is already read, so one
// row of errors serves both rows, and the row below, kLag pixels behind,
// reads it right after.
template <int N>
void RowDitherer::FloydSteinbergRows() {
    struct Chain {
        std::int32_t fromLeft = 0;
        std::int32_t belowLeft = 0;  // owed to (x - 1, y + 1) so far
        std::int32_t belowHere = 0;  // owed to (x, y + 1) so far
    };
    std::int16_t* const errors = errors_.data() + kPadLeft;
    std::int16_t* const group = group_.data();
    const Step* const steps = steps_.data() + stepsOrigin_;
    const std::uint8_t* const grays = grays_.data() + stepsOrigin_;
    const int width = width_;
    Wavefront<N>(width, [=, chains = std::array<Chain, N>{}](auto r, int x, auto last) mutable {
        Chain& c = chains[r];
        const int v = group[N * x + r] + errors[x] + c.fromLeft;
        const Step step = steps[v];
        c.fromLeft = step.carry;
        errors[x - 1] = static_cast<std::int16_t>(c.belowLeft + step.downLeft);
        c.belowLeft = c.belowHere + step.down;
        c.belowHere = step.rest;
        group[N * x + r] = grays[v];
        if constexpr (last) errors[width - 1] = static_cast<std::int16_t>(c.belowLeft);
    });
}

// Atkinson passes an eighth of the error to each of six neighbours and drops
// the remaining quarter, which keeps contrast and clips the darkest and
// lightest tones. The row two below owes nothing yet when this row starts, so
// its eighths overwrite this row's errors as they are used; the rows of a
// group take the two rows of errors in turn.
template <int N>
void RowDitherer::AtkinsonRows() {
    struct Chain {
        std::int32_t fromLeft = 0;
        std::int32_t fromTwoLeft = 0;
        std::int32_t belowLeft = 0;  // owed to (x - 1, y + 1) by this row so far
        std::int32_t belowHere = 0;  // owed to (x, y + 1) by this row so far
    };
    const std::array<std::int16_t*, 2> errorRows = {ErrorRow(0), ErrorRow(1)};
    // The dropped lower-left neighbour of x = 0 only ever collects a group's errors.
    errorRows[0][-1] = 0;
    errorRows[1][-1] = 0;
    std::int16_t* const group = group_.data();
    const Step* const steps = steps_.data() + stepsOrigin_;
    const std::uint8_t* const grays = grays_.data() + stepsOrigin_;
    const int width = width_;
    Wavefront<N>(width, [=, chains = std::array<Chain, N>{}](auto r, int x, auto last) mutable {
        Chain& c = chains[r];
        std::int16_t* const errors = errorRows[r % 2];
        std::int16_t* const below = errorRows[(r + 1) % 2];
        const int v = group[N * x + r] + errors[x] + c.fromLeft;
        const int eighth = steps[v].carry;
        c.fromLeft = c.fromTwoLeft + eighth;
        c.fromTwoLeft = eighth;
        below[x - 1] = static_cast<std::int16_t>(below[x - 1] + c.belowLeft + eighth);
        c.belowLeft = c.belowHere + eighth;
        c.belowHere = eighth;
        errors[x] = static_cast<std::int16_t>(eighth);
        group[N * x + r] = grays[v];
        if constexpr (last) below[width - 1] = static_cast<std::int16_t>(below[width - 1] + c.belowLeft);
    });
}

void RowDitherer::BayerRow(std::uint8_t* row) {
    const std::uint8_t* const cells = bayerLevel_.data() + static_cast<std::size_t>(8 * (y_ % 8)) * kSums;
    const int width = width_;
    const avx2::CellBounds* const bounds =
        bayerBounds_.empty() ? nullptr : &bayerBounds_[static_cast<std::size_t>(y_ % 8)];
    int x = bounds ? RowKernels().ReduceRowCells(row, width, *bounds) : 0;
    row += 3 * x;
    // Whole groups of eight first, so that each pixel's table is a constant.
    for (; x + 8 <= width; x += 8, row += 24)
        for (int c = 0; c < 8; ++c) {
            std::uint8_t* const p = row + 3 * c;
            SetGray(p, cells[kSums * c + p[0] + p[1] + p[2]]);
        }
    for (int c = 0; x < width; ++x, ++c, row += 3) {
        SetGray(row, cells[kSums * c + row[0] + row[1] + row[2]]);
    }
}

}  // namespace granulon
