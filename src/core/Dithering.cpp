#include "Dithering.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace granulon {

namespace {

constexpr std::array<std::string_view, 4> kMethodNames = {"none", "floyd-steinberg", "atkinson", "bayer"};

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

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The span that the ordered offsets cover for a pixel of this mean: the
// distance between the two levels in black and white, so that a flat field
// of gray g is white in a share g / 255; in four shades the distance between
// the thresholds (or 0 and 256 at the ends) around the mean, so that the
// pattern only ever mixes the two levels on either side of the nearest
// threshold.
int BayerSpan(int mean, const TConversionSettings& settings) {
    if (!settings.FourShades) return gray::White - gray::Black;
    int lower = 0;
    int upper = 256;
    for (const std::int32_t threshold : {settings.Threshold32, settings.Threshold21, settings.Threshold10}) {
        const int t = std::clamp(threshold, 0, 256);
        if (t <= mean) lower = std::max(lower, t);
        else upper = std::min(upper, t);
    }
    return upper - lower;
}

}  // namespace

std::string_view DitherMethodName(DitherMethod method) {
    return kMethodNames[static_cast<std::size_t>(method)];
}

std::optional<DitherMethod> DitherMethodByName(std::string_view name) {
    for (std::size_t i = 0; i < kMethodNames.size(); ++i)
        if (kMethodNames[i] == name) return static_cast<DitherMethod>(i);
    return std::nullopt;
}

RowDitherer::RowDitherer(DitherMethod method, const TConversionSettings& settings, int width)
    : method_(method), width_(std::max(width, 0)), reducer_(settings) {
    switch (method_) {
    case DitherMethod::None:
        break;
    case DitherMethod::FloydSteinberg:
    case DitherMethod::Atkinson:
        for (int sum = 0; sum < kSums; ++sum)
            scaledMean_[static_cast<std::size_t>(sum)] = static_cast<std::int16_t>(sum / 3 * kScale);
        steps_.resize(kMaxValue + 4 * kReach + 1);
        for (int v = -2 * kReach; v <= kMaxValue + 2 * kReach; ++v) {
            const int value = std::clamp(v, 0, kMaxValue);
            // value >= kScale * t  <=>  floor(value / kScale) >= t: the plain
            // tests on the whole part decide exactly as on the scaled value.
            const int level = GrayLevelOfAverage(value / kScale, settings);
            const int error = value - level * kScale;
            // Rounded: 7/16 of the error for Floyd-Steinberg, 1/8 for Atkinson.
            const int carry = method_ == DitherMethod::FloydSteinberg ? (7 * error + 8) >> 4 : (error + 4) >> 3;
            steps_[static_cast<std::size_t>(v + 2 * kReach)] = {static_cast<std::int16_t>(error),
                                                                static_cast<std::int16_t>(carry),
                                                                static_cast<std::uint8_t>(level)};
        }
        errors_.assign((method_ == DitherMethod::Atkinson ? 2 : 1) * static_cast<std::size_t>(kPadLeft + width_), 0);
        break;
    case DitherMethod::Bayer: {
        // The offset (M + 0.5) / 64 - 0.5 of span s, in 128ths:
        // 128 * mean + s * (2M - 63), tested exactly as the mean would be.
        const std::array<int, 64> matrix = BayerMatrix();
        bayerLevel_.resize(64 * kSums);
        for (int cell = 0; cell < 64; ++cell)
            for (int sum = 0; sum < kSums; ++sum) {
                const int mean = sum / 3;
                const int value = 128 * mean + BayerSpan(mean, settings) * (2 * matrix[static_cast<std::size_t>(cell)] - 63);
                bayerLevel_[static_cast<std::size_t>(kSums * cell + sum)] = GrayLevelOfAverage(FloorDiv(value, 128), settings);
            }
        break;
    }
    }
}

std::int32_t* RowDitherer::ErrorRow(int ahead) {
    const std::size_t stride = static_cast<std::size_t>(kPadLeft + width_);
    return errors_.data() + static_cast<std::size_t>((y_ + ahead) % 2) * stride + kPadLeft;
}

void RowDitherer::operator()(std::uint8_t* row) {
    switch (method_) {
    case DitherMethod::None: reducer_(row, width_); break;
    case DitherMethod::FloydSteinberg: FloydSteinbergRow(row); break;
    case DitherMethod::Atkinson: AtkinsonRow(row); break;
    case DitherMethod::Bayer: BayerRow(row); break;
    }
    ++y_;
}

// The value is clamped to 0..255 before the level is chosen, so the error of
// one pixel never exceeds one full step even when a threshold makes a level
// unreachable; without the clamp such a picture would pile error up forever.
//
// The error passed along the row is the one serial dependency, so its path is
// kept to an addition and a table read: the part owed by earlier rows is
// clamped beforehand to within kReach of 0..255, where adding any error from
// the left clamps to the same value, and the table holds, for every value
// that can then arise, what the clamped value gives.
inline RowDitherer::Step RowDitherer::StepOf(const std::int16_t* scaledMean, const Step* steps,
                                             const std::uint8_t* pixel, int owedAbove, int fromLeft) {
    const int owed = std::clamp(scaledMean[unsigned{pixel[0]} + pixel[1] + pixel[2]] + owedAbove, -kReach,
                                kMaxValue + kReach);
    return steps[owed + fromLeft];
}

// The error for the row below is gathered in registers and each cell is
// written once, when no later pixel of this row can add to it: that cell's
// own error is already read, so one row of errors serves both rows.
void RowDitherer::FloydSteinbergRow(std::uint8_t* row) {
    std::int32_t* const errors = errors_.data() + kPadLeft;
    std::int32_t fromLeft = 0;
    std::int32_t belowLeft = 0;  // owed to (x - 1, y + 1) so far
    std::int32_t belowHere = 0;  // owed to (x, y + 1) so far
    // Locals, because the pixel stores may alias any member.
    const std::int16_t* const scaledMean = scaledMean_.data();
    const Step* const steps = steps_.data() + 2 * kReach;
    const int width = width_;
    for (int x = 0; x < width; ++x, row += 3) {
        const Step step = StepOf(scaledMean, steps, row, errors[x], fromLeft);
        const int error = step.error;
        // Rounded sixteenths of the error; the last weight takes what rounding
        // left over, so the whole error is passed on.
        const int downLeft = (3 * error + 8) >> 4;
        const int down = (5 * error + 8) >> 4;
        fromLeft = step.carry;
        errors[x - 1] = belowLeft + downLeft;
        belowLeft = belowHere + down;
        belowHere = error - step.carry - downLeft - down;
        SetGray(row, step.gray);
    }
    if (width > 0) errors[width - 1] = belowLeft;
}

// Atkinson passes an eighth of the error to each of six neighbours and drops
// the remaining quarter, which keeps contrast and clips the darkest and
// lightest tones. The row two below owes nothing yet when this row starts, so
// its eighths overwrite this row's errors as they are used.
void RowDitherer::AtkinsonRow(std::uint8_t* row) {
    std::int32_t* const errors = ErrorRow(0);
    std::int32_t* const below = ErrorRow(1);
    std::int32_t fromLeft = 0;
    std::int32_t fromTwoLeft = 0;
    std::int32_t belowLeft = 0;  // owed to (x - 1, y + 1) by this row so far
    std::int32_t belowHere = 0;  // owed to (x, y + 1) by this row so far
    below[-1] = 0;
    // Locals, because the pixel stores may alias any member.
    const std::int16_t* const scaledMean = scaledMean_.data();
    const Step* const steps = steps_.data() + 2 * kReach;
    const int width = width_;
    for (int x = 0; x < width; ++x, row += 3) {
        const Step step = StepOf(scaledMean, steps, row, errors[x], fromLeft);
        const int eighth = step.carry;
        fromLeft = fromTwoLeft + eighth;
        fromTwoLeft = eighth;
        below[x - 1] += belowLeft + eighth;
        belowLeft = belowHere + eighth;
        belowHere = eighth;
        errors[x] = eighth;
        SetGray(row, step.gray);
    }
    if (width > 0) below[width - 1] += belowLeft;
}

void RowDitherer::BayerRow(std::uint8_t* row) {
    const std::uint8_t* const cells = bayerLevel_.data() + static_cast<std::size_t>(8 * (y_ % 8)) * kSums;
    const int width = width_;
    // Whole groups of eight first, so that each pixel's table is a constant.
    int x = 0;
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
