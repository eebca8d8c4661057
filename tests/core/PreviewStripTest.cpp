/*
 * Draws the preview strip into a picture and reads it back as a list of gray bands, so that a case
 * can state its expected result in a few numbers. Two columns stand for each gray value, hence a
 * threshold p starts its band at column 2p. BandsOf looks at the top row alone; the main test then
 * compares the other rows with it, and checks that the filler bytes were left untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PreviewStrip.h"
#include "TestPicture.h"

using namespace granulon;
using granulon::test::BottomUpPicture;

namespace {

// Both columns are inclusive, so a band of one column has them equal.
struct Band {
    int firstColumn;
    int lastColumn;
    std::uint8_t value;
};

// The strip's bands read back from row 0, merging equal neighbours.
std::vector<Band> BandsOf(const BottomUpPicture& picture) {
    std::vector<Band> bands;
    const std::uint8_t* row = picture.ScanLine(0);
    for (int x = 0; x < picture.Width(); ++x) {
        const std::uint8_t* p = row + 3 * x;
        EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "column " << x;
        // A band of no width leaves no trace here, which is how the cases with equal thresholds
        // show a shade dropping out.
        if (!bands.empty() && bands.back().value == p[0]) bands.back().lastColumn = x;
        else bands.push_back({x, x, p[0]});
    }
    return bands;
}

// Together with PrintTo this lets GoogleTest compare vectors of bands and print them readably when
// they differ.
bool operator==(const Band& a, const Band& b) {
    return a.firstColumn == b.firstColumn && a.lastColumn == b.lastColumn && a.value == b.value;
}
void PrintTo(const Band& b, std::ostream* os) {
    *os << "[" << b.firstColumn << ".." << b.lastColumn << "]=" << int(b.value);
}

// In black and white only p1 counts; p2 and p3 are given values that would show if they were used.
struct StripCase {
    std::string name;
    bool fourShades;
    int p1, p2, p3;
    std::vector<Band> bands;
};

}  // namespace

TEST(DrawFrame, BandsFollowTheModeAndPositions) {
    // With 64, 128, 192 the bands start at columns 128, 256 and 384. A threshold of 255 still
    // leaves white the columns 510 and 511. Values outside 0 to 255 are clamped, and a later
    // threshold below an earlier one gives its shade no room: 200, 100, 50 is black up to column
    // 399, then white.
    const std::vector<StripCase> cases = {
        {"defaults, four shades", true, 64, 128, 192, {{0, 127, 0}, {128, 255, 128}, {256, 383, 192}, {384, 511, 255}}},
        {"default, black and white", false, 128, 0, 0, {{0, 255, 0}, {256, 511, 255}}},
        {"p1 = 0 has no black band", true, 0, 128, 192, {{0, 255, 128}, {256, 383, 192}, {384, 511, 255}}},
        {"p1 = p2 drops gray 128", true, 100, 100, 200, {{0, 199, 0}, {200, 399, 192}, {400, 511, 255}}},
        {"p2 = p3 drops gray 192", true, 50, 150, 150, {{0, 99, 0}, {100, 299, 128}, {300, 511, 255}}},
        {"all equal: black then white", true, 77, 77, 77, {{0, 153, 0}, {154, 511, 255}}},
        {"all zero: all white", true, 0, 0, 0, {{0, 511, 255}}},
        {"bw zero: all white", false, 0, 200, 255, {{0, 511, 255}}},
        {"p3 = 255: white is the last two columns",
         true,
         10,
         20,
         255,
         {{0, 19, 0}, {20, 39, 128}, {40, 509, 192}, {510, 511, 255}}},
        {"all 255", true, 255, 255, 255, {{0, 509, 0}, {510, 511, 255}}},
        {"bw 255", false, 255, 0, 0, {{0, 509, 0}, {510, 511, 255}}},
        {"bw ignores p2 and p3", false, 128, 3, 1, {{0, 255, 0}, {256, 511, 255}}},
        // Never passed by the dialog: clamped and ordered, never outside the row.
        {"out of range high", true, 300, 400, 500, {{0, 509, 0}, {510, 511, 255}}},
        {"out of range low", true, -5, -1, -9, {{0, 511, 255}}},
        {"out of order", true, 200, 100, 50, {{0, 399, 0}, {400, 511, 255}}},
        {"bw out of range", false, 1000, 0, 0, {{0, 509, 0}, {510, 511, 255}}},
    };
    for (const auto& c : cases) {
        BottomUpPicture picture(kPreviewWidth, kPreviewHeight);
        DrawFrame(picture, c.fourShades, c.p1, c.p2, c.p3);
        EXPECT_EQ(BandsOf(picture), c.bands) << c.name;
        EXPECT_TRUE(picture.FillerIntact()) << c.name;
        for (int y = 1; y < kPreviewHeight; ++y)
            ASSERT_EQ(0, std::memcmp(picture.ScanLine(0), picture.ScanLine(y), kPreviewRowBytes))
                << c.name << ", row " << y;
    }
}

TEST(DrawFrame, OverwritesWhateverWasThere) {
    BottomUpPicture picture(kPreviewWidth, kPreviewHeight);
    DrawFrame(picture, true, 10, 20, 30);
    // The first strip is lighter than black from column 20 on, so the second must repaint columns
    // 20 to 255 black.
    DrawFrame(picture, false, 128, 0, 0);
    EXPECT_EQ(BandsOf(picture), (std::vector<Band>{{0, 255, 0}, {256, 511, 255}}));
}

TEST(DrawFrame, ANarrowerPictureGetsTheLeftPartOnly) {
    BottomUpPicture picture(100, 3);
    DrawFrame(picture, true, 64, 128, 192);
    // The strip is cut, not scaled: the black band would run to column 127, so 100 columns show
    // nothing else.
    EXPECT_EQ(BandsOf(picture), (std::vector<Band>{{0, 99, 0}}));
    EXPECT_TRUE(picture.FillerIntact());
}
