#pragma once
// The gray-level reduction: each pixel's plain channel mean (sum / 3,
// remainder discarded) against the thresholds, written back in place.
#include <array>
#include <cstdint>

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

template <WritableRowPicture P>
void ReducePicture(P& picture, const TConversionSettings& settings) {
    const RowReducer reduce(settings);
    const int width = picture.Width();
    const int height = picture.Height();
    for (int y = 0; y < height; ++y) reduce(picture.ScanLine(y), width);
}

}  // namespace granulon
