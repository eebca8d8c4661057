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
    // The most error that one pixel can pass to its right neighbour (7/16 of
    // a full step; Atkinson's two eighths are less).
    static constexpr int kReach = (7 * kMaxValue + 8) >> 4;

    // What a scaled value gives once clamped to 0..kMaxValue: the error left,
    // the part of it carried to the right neighbour (Atkinson: each eighth),
    // and the level's gray chosen by GrayLevelOfAverage.
    struct Step {
        std::int16_t error;
        std::int16_t carry;
        std::uint8_t gray;
    };

    // A pixel's step from its channels, the error owed to it by the rows
    // above and the error passed on from its left.
    static Step StepOf(const std::int16_t* scaledMean, const Step* steps, const std::uint8_t* pixel, int owedAbove,
                       int fromLeft);
    void FloydSteinbergRow(std::uint8_t* row);
    void AtkinsonRow(std::uint8_t* row);
    void BayerRow(std::uint8_t* row);
    std::int32_t* ErrorRow(int ahead);

    DitherMethod method_;
    int width_;
    int y_ = 0;
    RowReducer reducer_;
    // The scaled mean of each channel sum, and the step of every value from
    // -2 kReach to kMaxValue + 2 kReach.
    std::array<std::int16_t, kSums> scaledMean_{};
    std::vector<Step> steps_;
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
