#pragma once
// The gray-level reduction: each pixel's plain channel mean (sum / 3,
// remainder discarded) against the thresholds, written back in place.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Avx2Rows.h"
#include "ConversionSettings.h"
#include "RowPicture.h"

namespace granulon {

// The levels a picture is reduced to: 2, 4, 16 or 256, and the thresholds
// between them, darkest first: Thresholds[i] is the least gray that takes
// brightness i + 1 (brightness 0 is black). granulon-bin asks for ascending
// values; the desktop program's settings may be in any order, and the tests
// run from the lightest down, so that an out-of-order threshold simply makes
// some level unreachable, as the program always did.
struct TLevels {
    int Count = 2;  // black and white, as the desktop program's record starts
    std::vector<std::int32_t> Thresholds = {128};
    friend bool operator==(const TLevels&, const TLevels&) = default;
};

// The level counts a picture may be reduced to.
constexpr bool IsLevelCount(int count) { return count == 2 || count == 4 || count == 16 || count == 256; }

// The default thresholds: 128; 64, 128, 192; 16, 32, ..., 240; every gray.
TLevels DefaultLevels(int count);

// The desktop program's mode and thresholds as levels.
TLevels LevelsOf(const TConversionSettings& settings);

// The gray level of a channel average: the gray of the highest brightness
// whose threshold the average reaches.
std::uint8_t GrayLevelOfAverage(int average, const TLevels& levels);
std::uint8_t GrayLevelOfAverage(int average, const TConversionSettings& settings);

// GrayLevelOfAverage for every average 0..255: any thresholds at any count
// are one table lookup.
using MeanTable = std::array<std::uint8_t, 256>;
MeanTable GrayLevelByMean(const TLevels& levels);

// GrayLevelOfAverage for every channel sum 0..765, so the pixel loop needs
// neither a division nor a comparison.
using SumTable = std::array<std::uint8_t, 766>;
SumTable GrayLevelBySum(const TLevels& levels);
SumTable GrayLevelBySum(const TConversionSettings& settings);

// Reduces rows in place under the levels it was made with.
class RowReducer {
public:
    explicit RowReducer(const TLevels& levels);
    explicit RowReducer(const TConversionSettings& settings) : RowReducer(LevelsOf(settings)) {}
    void operator()(std::uint8_t* row, int width) const;

private:
    // Past four levels, the vector kernels' means in sixteenths, each
    // turned into its level's gray in sixteenths (ReduceScaled).
    enum class TScaled { None, Itself, Table };
    int ReduceScaled(std::uint8_t* row, int width) const;

    SumTable table_;
    // The vector kernel's tests; for 2 and 4 levels only (count 0: none).
    avx2::SumBounds bounds_;
    TScaled scaled_ = TScaled::None;
    MeanTable byMean_{};
};

// The gray that the thresholds compare: the plain mean of the three channels
// (the desktop program's rule, and the default), the luma of sRGB for art
// whose light blues and yellows vanish under the mean, or Rec. 601's luma
// as luma.oled's gray OLEDs weigh it.
enum class TGrayRule { Mean, Luma, Rec601 };

// Gives each pixel its luma in all three channels, so that the reduction and
// the dithering, which take the channels' mean, take the luma:
// (2126 R + 7152 G + 722 B + 5000) / 10000, remainder discarded (0.2126 R +
// 0.7152 G + 0.0722 B rounded to the nearest, halves up). A gray stays itself.
void LumaRow(std::uint8_t* row, int width);

// Gives each pixel (306 R + 601 G + 117 B) / 1024, remainder discarded, in
// all three channels: Rec. 601's 0.299 R + 0.587 G + 0.114 B in 1024ths, as
// luma.oled's greyscale devices take it (their 4-bit level, that sum >> 14,
// is this gray's high four bits). A gray stays itself.
void Rec601Row(std::uint8_t* row, int width);

// Gives each pixel the gray `rule` makes of it in all three channels, which
// the reduction and the dithering then take as they stand (the mean is
// theirs already: nothing to do).
void GrayRuleRow(TGrayRule rule, std::uint8_t* row, int width);

template <WritableRowPicture P>
void ReducePicture(P& picture, const TLevels& levels) {
    const RowReducer reduce(levels);
    const int width = picture.Width();
    const int height = picture.Height();
    for (int y = 0; y < height; ++y) reduce(picture.ScanLine(y), width);
}

template <WritableRowPicture P>
void ReducePicture(P& picture, const TConversionSettings& settings) {
    ReducePicture(picture, LevelsOf(settings));
}

}  // namespace granulon
