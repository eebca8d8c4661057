#pragma once
// The gray-level reduction: each pixel's plain channel mean (sum / 3,
// remainder discarded) against the thresholds, written back in place.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Avx2Rows.h"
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

// Reduces rows in place under the settings it was made with.
class RowReducer {
public:
    explicit RowReducer(const TConversionSettings& settings);
    void operator()(std::uint8_t* row, int width) const;

private:
    SumTable table_;
    avx2::SumBounds bounds_;
};

// The gray that the thresholds compare: the plain mean of the three channels
// (the desktop program's rule, and the default), or the luma of sRGB for art
// whose light blues and yellows vanish under the mean.
enum class TGrayRule { Mean, Luma };

// Gives each pixel its luma in all three channels, so that the reduction and
// the dithering, which take the channels' mean, take the luma:
// (2126 R + 7152 G + 722 B + 5000) / 10000, remainder discarded (0.2126 R +
// 0.7152 G + 0.0722 B rounded to the nearest, halves up). A gray stays itself.
void LumaRow(std::uint8_t* row, int width);

template <WritableRowPicture P>
void ReducePicture(P& picture, const TConversionSettings& settings) {
    const RowReducer reduce(settings);
    const int width = picture.Width();
    const int height = picture.Height();
    for (int y = 0; y < height; ++y) reduce(picture.ScanLine(y), width);
}

}  // namespace granulon
