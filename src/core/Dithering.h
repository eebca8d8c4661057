#pragma once
// Dithering: each pixel's plain channel mean (sum / 3, remainder discarded)
// plus what the method adds, put through the same threshold tests as the
// plain reduction and replaced by the chosen level's gray.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ConversionSettings.h"
#include "Reduction.h"
#include "RowPicture.h"

namespace granulon {

enum class DitherMethod { None, FloydSteinberg, Atkinson, Bayer };

// The method's name on the command line (DitherChoices, Choices.h).
std::string_view DitherMethodName(DitherMethod method);

// Whether the method carries errors from row to row (Floyd-Steinberg,
// Atkinson): its rows go in order, fastest in blocks of kBlockRows.
constexpr bool DiffusesErrors(DitherMethod method) {
    return method == DitherMethod::FloydSteinberg || method == DitherMethod::Atkinson;
}

// Dithers the rows of one picture in place, given one after the other from
// top to bottom. Error diffusion keeps only the errors still owed to the next
// two rows, so a converter never needs the whole picture. Rows are walked left
// to right (not serpentine). `None` is exactly the plain reduction.
//
// Error diffusion is serial along a row, so rows given together are dithered
// side by side, each two pixels behind the one above, and their chains
// overlap: with AVX2 a block of kBlockRows rows goes through vector lanes, a
// row to a lane; other rows go in pairs through the portable loop. A
// converter that reads kBlockRows rows at a time gets the whole speed. Any
// split into blocks gives the same bytes.
class RowDitherer {
public:
    // The vector lanes less the two that collect what the block owes the
    // rows below it; even, so that Atkinson's two rows of errors
    // keep their parity from block to block.
    static constexpr int kBlockRows = avx2::kDiffusionRows;
    static_assert(kBlockRows % 2 == 0);

    RowDitherer(DitherMethod method, const TLevels& levels, int width);
    RowDitherer(DitherMethod method, const TConversionSettings& settings, int width)
        : RowDitherer(method, LevelsOf(settings), width) {}
    // The next `count` rows, top first.
    void operator()(std::uint8_t* const* rows, int count);
    void operator()(std::uint8_t* row) { (*this)(&row, 1); }

private:
    // Errors are kept in sixteenths of a gray step so that Floyd-Steinberg's
    // weights lose nothing worth seeing.
    static constexpr int kScale = 16;
    static constexpr int kMaxValue = 255 * kScale;
    static constexpr int kSums = 766;  // channel sums 0..765
    // Left of each error row, a cell for the lower-left neighbour of x = 0,
    // which is dropped.
    static constexpr int kPadLeft = 1;

    // What one pixel's error passes on: to its right neighbour (Atkinson:
    // to each of its six neighbours) and, for Floyd-Steinberg, to the row
    // below, to the lower left, below and (the rest) lower right.
    struct Step {
        std::int16_t carry;
        std::int16_t downLeft;
        std::int16_t down;
        std::int16_t rest;
    };
    static Step PartsOf(DitherMethod method, int error);

    // Rows that the portable loop walks side by side.
    static constexpr int kGroupRows = 2;
    // Steps of the vector lanes done at once, so that the lanes' values stay
    // in the first-level cache.
    static constexpr int kChunkSteps = 256;

    // kBlockRows rows, with AVX2.
    void DiffuseBlock(std::uint8_t* const* rows);
    // Groups of n <= N rows.
    template <int N>
    void DiffuseRows(std::uint8_t* const* rows, int n);
    template <int N>
    void FloydSteinbergRows();
    template <int N>
    void AtkinsonRows();
    void BayerRow(std::uint8_t* row);
    std::int16_t* ErrorRow(int ahead);

    DitherMethod method_;
    int width_;
    int y_ = 0;
    RowReducer reducer_;
    // The scaled mean of each channel sum; for every value that a mean and
    // the errors can add up to (from -stepsOrigin_), what its error passes on
    // and its level's gray.
    std::array<std::int16_t, kSums> scaledMean_{};
    int stepsOrigin_ = 0;
    std::vector<Step> steps_;
    std::vector<std::uint8_t> grays_;
    // Each pixel of a group of rows, pixel by pixel and row by row within a
    // pixel: its scaled mean, then its level's gray.
    std::vector<std::int16_t> group_;
    // The errors owed to the next row and (Atkinson) the one after; a row
    // overwrites the cells it has read with what it owes further down.
    // Within -1..1 full step each, so sixteen bits hold them.
    std::vector<std::int16_t> errors_;
    // The vector lanes (RowKernels' DiffuseSteps; none: the portable loop):
    // the rule, and kChunkSteps steps of each lane.
    avx2::DiffusionRule rule_{};
    std::vector<std::int16_t> lanes_;
    // Bayer: the level of every (matrix cell, channel sum), cell = 8 * (y % 8) + x % 8.
    std::vector<std::uint8_t> bayerLevel_;
    // With AVX2: the same levels as bounds on the sum, a set for each matrix
    // row; empty when the table must serve every pixel.
    std::vector<avx2::CellBounds> bayerBounds_;
};

template <WritableRowPicture P>
void DitherPicture(P& picture, DitherMethod method, const TLevels& levels) {
    RowDitherer dither(method, levels, picture.Width());
    const int height = picture.Height();
    std::array<std::uint8_t*, RowDitherer::kBlockRows> block{};
    for (int y = 0; y < height; y += RowDitherer::kBlockRows) {
        const int count = std::min(RowDitherer::kBlockRows, height - y);
        for (int r = 0; r < count; ++r) block[static_cast<std::size_t>(r)] = picture.ScanLine(y + r);
        dither(block.data(), count);
    }
}

template <WritableRowPicture P>
void DitherPicture(P& picture, DitherMethod method, const TConversionSettings& settings) {
    DitherPicture(picture, method, LevelsOf(settings));
}

}  // namespace granulon
