#pragma once
// Dithering: each pixel's plain channel mean (sum / 3, remainder discarded)
// plus what the method adds, put through the same threshold tests as the
// plain reduction and replaced by the chosen level's gray.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ConversionSettings.h"
#include "Reduction.h"
#include "RowPicture.h"

namespace granulon {

enum class DitherMethod { None, FloydSteinberg, Atkinson, Bayer };

// The names the command line uses: "none", "floyd-steinberg", "atkinson", "bayer".
std::string_view DitherMethodName(DitherMethod method);
std::optional<DitherMethod> DitherMethodByName(std::string_view name);

// Dithers the rows of one picture in place, given one after the other from
// top to bottom. Error diffusion keeps only the errors still owed to the next
// two rows, so a converter never needs the whole picture. Rows are walked left
// to right (not serpentine). `None` is exactly the plain reduction.
class RowDitherer {
public:
    RowDitherer(DitherMethod method, const TConversionSettings& settings, int width);
    void operator()(std::uint8_t* row);

private:
    // Errors are kept in sixteenths of a gray step so that Floyd-Steinberg's
    // weights lose nothing worth seeing.
    static constexpr int kScale = 16;
    static constexpr int kMaxValue = 255 * kScale;
    static constexpr int kSums = 766;  // channel sums 0..765
    // Left of each error row, a cell for the lower-left neighbour of x = 0,
    // which is dropped.
    static constexpr int kPadLeft = 1;

    void FloydSteinbergRow(std::uint8_t* row);
    void AtkinsonRow(std::uint8_t* row);
    void BayerRow(std::uint8_t* row);
    std::int32_t* ErrorRow(int ahead);

    DitherMethod method_;
    int width_;
    int y_ = 0;
    RowReducer reducer_;
    // The scaled mean of each channel sum, and the level (times kScale) of
    // each scaled value 0..kMaxValue, decided by GrayLevelOfAverage.
    std::array<std::int16_t, kSums> scaledMean_{};
    std::vector<std::int16_t> scaledLevel_;
    // The errors owed to this row and (Atkinson) the next; the row two below
    // reuses this row's cells as they are read.
    std::vector<std::int32_t> errors_;
    // Bayer: the level of every (matrix cell, channel sum), cell = 8 * (y % 8) + x % 8.
    std::vector<std::uint8_t> bayerLevel_;
};

template <WritableRowPicture P>
void DitherPicture(P& picture, DitherMethod method, const TConversionSettings& settings) {
    RowDitherer dither(method, settings, picture.Width());
    const int height = picture.Height();
    for (int y = 0; y < height; ++y) dither(picture.ScanLine(y));
}

}  // namespace granulon
