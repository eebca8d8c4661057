#include "Reduction.h"

#include <algorithm>
#include <cstddef>

#include "RowKernels.h"

namespace granulon {

std::uint8_t GrayLevelOfAverage(int average, const TConversionSettings& settings) {
    if (!settings.FourShades) return average >= settings.ThresholdBW ? gray::White : gray::Black;
    if (average >= settings.Threshold10) return gray::White;
    if (average >= settings.Threshold21) return gray::Light;
    if (average >= settings.Threshold32) return gray::Dark;
    return gray::Black;
}

SumTable GrayLevelBySum(const TConversionSettings& settings) {
    SumTable table{};
    for (int sum = 0; sum < static_cast<int>(table.size()); ++sum)
        table[static_cast<std::size_t>(sum)] = GrayLevelOfAverage(sum / 3, settings);
    return table;
}

namespace {

// avg >= t  <=>  sum / 3 >= t  <=>  sum >= 3t, so the vector kernel compares
// channel sums and never divides. Thresholds beyond 0..256 behave like the
// nearest of those.
int SumBound(std::int32_t threshold) { return 3 * std::clamp(threshold, 0, 256); }

}  // namespace

RowReducer::RowReducer(const TConversionSettings& settings)
    : table_(GrayLevelBySum(settings)), bounds_{} {
    // The kernel applies the tests lowest priority first, so the first test
    // of the rule (Threshold10) is the one that wins when several hold.
    if (settings.FourShades)
        bounds_ = {3,
                   {SumBound(settings.Threshold32), SumBound(settings.Threshold21), SumBound(settings.Threshold10)},
                   {gray::Dark, gray::Light, gray::White}};
    else
        bounds_ = {1, {SumBound(settings.ThresholdBW), 0, 0}, {gray::White, 0, 0}};
}

void LumaRow(std::uint8_t* row, int width) {
    for (int x = 0; x < width; ++x, row += 3) {
        const std::uint32_t luma = (722u * row[0] + 7152u * row[1] + 2126u * row[2] + 5000u) / 10000u;
        row[0] = row[1] = row[2] = static_cast<std::uint8_t>(luma);
    }
}

void RowReducer::operator()(std::uint8_t* row, int width) const {
    const int done = RowKernels().ReduceRow(row, width, bounds_);
    row += 3 * static_cast<std::ptrdiff_t>(done);
    for (int x = done; x < width; ++x, row += 3) {
        const std::uint8_t level = table_[unsigned{row[0]} + row[1] + row[2]];
        row[0] = level;
        row[1] = level;
        row[2] = level;
    }
}

}  // namespace granulon
