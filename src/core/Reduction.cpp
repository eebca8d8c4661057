#include "Reduction.h"

#include <algorithm>
#include <cstddef>

#include "Layout.h"
#include "RowKernels.h"

namespace granulon {

TLevels DefaultLevels(int count) {
    TLevels levels{count, {}};
    for (int i = 1; i < count; ++i) levels.Thresholds.push_back(256 * i / count);
    return levels;
}

TLevels LevelsOf(const TConversionSettings& settings) {
    if (!settings.FourShades) return {2, {settings.ThresholdBW}};
    return {4, {settings.Threshold32, settings.Threshold21, settings.Threshold10}};
}

std::uint8_t GrayLevelOfAverage(int average, const TLevels& levels) {
    const auto colours = static_cast<unsigned>(levels.Count - 1);
    for (std::size_t i = levels.Thresholds.size(); i-- > 0;)
        if (average >= levels.Thresholds[i]) return GrayOfColour(colours - static_cast<unsigned>(i + 1), levels.Count);
    return GrayOfColour(colours, levels.Count);
}

std::uint8_t GrayLevelOfAverage(int average, const TConversionSettings& settings) {
    return GrayLevelOfAverage(average, LevelsOf(settings));
}

MeanTable GrayLevelByMean(const TLevels& levels) {
    // From the lightest threshold down, each threshold only fills the
    // averages that no lighter one took: the tests' order, in one pass
    // over the table per threshold's reach.
    MeanTable table{};
    table.fill(GrayOfColour(static_cast<unsigned>(levels.Count - 1), levels.Count));
    std::vector<bool> taken(table.size(), false);
    for (std::size_t i = levels.Thresholds.size(); i-- > 0;) {
        const std::uint8_t gray =
            GrayOfColour(static_cast<unsigned>(levels.Count) - 1u - static_cast<unsigned>(i + 1), levels.Count);
        for (int average = std::clamp(levels.Thresholds[i], 0, 256);
             average < 256 && !taken[static_cast<std::size_t>(average)]; ++average) {
            table[static_cast<std::size_t>(average)] = gray;
            taken[static_cast<std::size_t>(average)] = true;
        }
    }
    return table;
}

SumTable GrayLevelBySum(const TLevels& levels) {
    const MeanTable byMean = GrayLevelByMean(levels);
    SumTable table{};
    for (int sum = 0; sum < static_cast<int>(table.size()); ++sum)
        table[static_cast<std::size_t>(sum)] = byMean[static_cast<std::size_t>(sum / 3)];
    return table;
}

SumTable GrayLevelBySum(const TConversionSettings& settings) { return GrayLevelBySum(LevelsOf(settings)); }

namespace {

// avg >= t  <=>  sum / 3 >= t  <=>  sum >= 3t, so the vector kernel compares
// channel sums and never divides. Thresholds beyond 0..256 behave like the
// nearest of those.
int SumBound(std::int32_t threshold) { return 3 * std::clamp(threshold, 0, 256); }

}  // namespace

RowReducer::RowReducer(const TLevels& levels)
    : table_(GrayLevelBySum(levels)), bounds_{}, byMean_(GrayLevelByMean(levels)) {
    // The kernel applies the tests lowest priority first, so the lightest
    // test is the one that wins when several hold. More levels than four
    // are the table's: one lookup a pixel whatever the thresholds.
    const std::vector<std::int32_t>& t = levels.Thresholds;
    if (levels.Count == 4 && t.size() == 3)
        bounds_ = {3, {SumBound(t[0]), SumBound(t[1]), SumBound(t[2])}, {gray::Dark, gray::Light, gray::White}};
    else if (levels.Count == 2 && t.size() == 1) bounds_ = {1, {SumBound(t[0]), 0, 0}, {gray::White, 0, 0}};
    // Past four levels the vector kernels give each pixel's mean, which at
    // 256 levels of the default thresholds is the gray itself, and else is
    // looked up in the table of 256, in vectors where the processor can.
    if (levels.Count <= 4 || !RowKernels().Vectors) return;
    scaled_ = levels == DefaultLevels(256) ? TScaled::Itself : TScaled::Table;
}

int RowReducer::ReduceScaled(std::uint8_t* row, int width) const {
    constexpr int kChunk = 256;
    std::array<std::int16_t, kChunk> values;
    const TRowKernels& kernels = RowKernels();
    int x = 0;
    while (x < width) {
        const int count = std::min(kChunk, width - x);
        std::uint8_t* const pixels = row + 3 * static_cast<std::ptrdiff_t>(x);
        const int means = kernels.ScaledMeans(pixels, count, values.data());
        if (means == 0) break;
        if (scaled_ == TScaled::Table)
            for (int i = kernels.LookUpScaled(values.data(), means, byMean_.data()); i < means; ++i) {
                std::int16_t& value = values[static_cast<std::size_t>(i)];
                value = static_cast<std::int16_t>(byMean_[static_cast<std::size_t>(value >> 4)] << 4);
            }
        x += kernels.WriteScaledGrays(values.data(), means, pixels);
        if (means < count) break;
    }
    return x;
}

void LumaRow(std::uint8_t* row, int width) {
    for (int x = 0; x < width; ++x, row += 3) {
        const std::uint32_t luma = (722u * row[0] + 7152u * row[1] + 2126u * row[2] + 5000u) / 10000u;
        row[0] = row[1] = row[2] = static_cast<std::uint8_t>(luma);
    }
}

void Rec601Row(std::uint8_t* row, int width) {
    for (int x = 0; x < width; ++x, row += 3) {
        const std::uint32_t luma = (117u * row[0] + 601u * row[1] + 306u * row[2]) >> 10;
        row[0] = row[1] = row[2] = static_cast<std::uint8_t>(luma);
    }
}

void GrayRuleRow(TGrayRule rule, std::uint8_t* row, int width) {
    switch (rule) {
        case TGrayRule::Mean: break;
        case TGrayRule::Luma: LumaRow(row, width); break;
        case TGrayRule::Rec601: Rec601Row(row, width); break;
    }
}

void RowReducer::operator()(std::uint8_t* row, int width) const {
    const int done = bounds_.count > 0          ? RowKernels().ReduceRow(row, width, bounds_)
                     : scaled_ != TScaled::None ? ReduceScaled(row, width)
                                                : 0;
    row += 3 * static_cast<std::ptrdiff_t>(done);
    for (int x = done; x < width; ++x, row += 3) {
        const std::uint8_t level = table_[unsigned{row[0]} + row[1] + row[2]];
        row[0] = level;
        row[1] = level;
        row[2] = level;
    }
}

}  // namespace granulon
