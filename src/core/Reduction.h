#pragma once
// The gray-level reduction: each pixel's plain channel mean (sum / 3,
// remainder discarded) against the thresholds, written back in place.
#include <array>
#include <cstdint>

#include "ConversionSettings.h"
#include "RowPicture.h"

namespace granulon {

// The gray level of a channel average under the settings' mode. The
// four-shade tests always run Threshold10, Threshold21, Threshold32 in that
// order, so out-of-order thresholds simply make some level unreachable.
std::uint8_t GrayLevelOfAverage(int average, const TConversionSettings& settings);

// GrayLevelOfAverage for every channel sum 0..765, so the pixel loop needs
// neither a division nor a comparison.
using SumTable = std::array<std::uint8_t, 766>;
SumTable GrayLevelBySum(const TConversionSettings& settings);

// Reduces one row of `width` pixels in place.
void ReduceRow(std::uint8_t* row, int width, const SumTable& table);

template <WritableRowPicture P>
void ReducePicture(P& picture, const TConversionSettings& settings) {
    const SumTable table = GrayLevelBySum(settings);
    const int width = picture.Width();
    const int height = picture.Height();
    for (int y = 0; y < height; ++y) ReduceRow(picture.ScanLine(y), width, table);
}

}  // namespace granulon
