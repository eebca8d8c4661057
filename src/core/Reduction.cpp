#include "Reduction.h"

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

void ReduceRow(std::uint8_t* row, int width, const SumTable& table) {
    for (int x = 0; x < width; ++x, row += 3) {
        const std::uint8_t level = table[unsigned{row[0]} + row[1] + row[2]];
        row[0] = level;
        row[1] = level;
        row[2] = level;
    }
}

}  // namespace granulon
