/*
 * Checks how 24-bit pictures are cut down to black and white or four shades, and how rows of
 * colour become gray. The reduction averages a pixel's three channels and compares the result with
 * thresholds. It is tested on single pixels, through the table indexed by channel sum, and on wide
 * random rows whose averages are noted beforehand, since the picture is overwritten in place. The
 * row converters also work in place, so their tests keep the inputs or the expected values apart.
 * Pixels are stored blue, green, red, and a gray result is written to all three channels.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Reduction.h"
#include "Choices.h"
#include "TestPicture.h"
#include "TestSettings.h"

using namespace granulon;
using granulon::test::BlackAndWhite;
using granulon::test::BottomUpPicture;
using granulon::test::FourShades;

namespace {

// One pixel and the value it must become. The colour is in memory order, blue first, so {30, 200,
// 10} has red 10.
struct PixelCase {
    std::string name;
    TConversionSettings settings;
    std::array<std::uint8_t, 3> bgr;
    std::uint8_t expected;
};

// Sends one colour through ReducePicture on a 1 x 1 picture, which covers the whole path and not
// just the table lookup. The channels are compared with EXPECT because ASSERT can only be used in
// functions returning void.
std::uint8_t ReduceOnePixel(const TConversionSettings& settings, std::array<std::uint8_t, 3> bgr) {
    BottomUpPicture picture(1, 1);
    picture.SetPixel(0, 0, bgr[0], bgr[1], bgr[2]);
    ReducePicture(picture, settings);
    const std::uint8_t* p = picture.ScanLine(0);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
    return p[0];
}

// With three equal channels the mean is exactly v: 63 + 63 + 63 = 189, and 189 / 3 = 63. Keep v
// within 0 to 255, as the cast would wrap 256 to 0.
std::array<std::uint8_t, 3> Gray(int v) {
    const auto b = static_cast<std::uint8_t>(v);
    return {b, b, b};
}

}  // namespace

TEST(ReducePicture, ThresholdsBelongToTheLighterLevelAndMeansAreTruncated) {
    const std::vector<PixelCase> cases = {
        {"63 is black", FourShades(), Gray(63), 0},
        {"64 is gray 128", FourShades(), Gray(64), 128},
        {"127 is gray 128", FourShades(), Gray(127), 128},
        {"128 is gray 192", FourShades(), Gray(128), 192},
        {"191 is gray 192", FourShades(), Gray(191), 192},
        {"192 is white", FourShades(), Gray(192), 255},
        {"bw 127 is black", BlackAndWhite(), Gray(127), 0},
        {"bw 128 is white", BlackAndWhite(), Gray(128), 255},
        // (128,128,127) sums to 383: the mean 127.67 truncates to 127.
        {"bw truncated 127", BlackAndWhite(), {128, 128, 127}, 0},
        {"4 truncated 127", FourShades(), {128, 128, 127}, 128},
        {"4 exact 128", FourShades(), {128, 128, 128}, 192},
        // Only pure white reaches 255; 255+255+254 gives 254.
        {"bw 254 under 255", BlackAndWhite(255), {255, 255, 254}, 0},
        {"bw 255 at 255", BlackAndWhite(255), Gray(255), 255},
        {"4 254 under 255", FourShades(64, 128, 255), {255, 255, 254}, 192},
        {"4 255 at 255", FourShades(64, 128, 255), Gray(255), 255},
        {"bw threshold 0 makes black white", BlackAndWhite(0), Gray(0), 255},
        {"4 thresholds 0 make black white", FourShades(0, 0, 0), Gray(0), 255},
        // A plain mean, not a weighted luminance: (10,200,30) averages 80.
        {"4 colour by plain mean", FourShades(), {30, 200, 10}, 128},
        {"bw colour by plain mean", BlackAndWhite(), {30, 200, 10}, 0},
        // Out of order: Threshold10 is tested first, so 192 cannot occur.
        {"out of order 63", FourShades(64, 200, 100), Gray(63), 0},
        {"out of order 64", FourShades(64, 200, 100), Gray(64), 128},
        {"out of order 99", FourShades(64, 200, 100), Gray(99), 128},
        {"out of order 100", FourShades(64, 200, 100), Gray(100), 255},
        {"out of order 220", FourShades(64, 200, 100), Gray(220), 255},
        {"equal 99", FourShades(100, 100, 100), Gray(99), 0},
        {"equal 100", FourShades(100, 100, 100), Gray(100), 255},
    };
    // The case name is streamed because the loop gives failures in different rows the same source
    // position.
    for (const auto& c : cases) EXPECT_EQ(ReduceOnePixel(c.settings, c.bgr), c.expected) << c.name;
}

TEST(ReducePicture, EveryAverageMatchesTheRuleForManyThresholdSets) {
    // The sum table must agree with the comparison rule for every channel
    // sum, not just at the boundaries, including out-of-order sets.
    const std::vector<TConversionSettings> sets = {FourShades(),
                                                   FourShades(0, 0, 0),
                                                   FourShades(255, 255, 255),
                                                   FourShades(64, 200, 100),
                                                   FourShades(200, 100, 50),
                                                   BlackAndWhite(),
                                                   BlackAndWhite(0),
                                                   BlackAndWhite(255)};
    for (const auto& s : sets) {
        const SumTable table = GrayLevelBySum(s);
        // The largest channel sum is 3 * 255 = 765, so the table needs an entry for each of 766
        // sums.
        for (int sum = 0; sum <= 765; ++sum) {
            // Integer division drops the remainder, so sums 381, 382 and 383 share the average
            // 127, and 384 is the first to reach 128.
            const int average = sum / 3;
            std::uint8_t expected;
            // The tests run from the lightest level down and the first match wins. With thresholds
            // 64, 200, 100 an average of 150 becomes 255, although it is below Threshold21.
            // Reordering them would change the out-of-order sets.
            if (!s.FourShades) expected = average >= s.ThresholdBW ? 255 : 0;
            else if (average >= s.Threshold10) expected = 255;
            else if (average >= s.Threshold21) expected = 192;
            else if (average >= s.Threshold32) expected = 128;
            else expected = 0;
            ASSERT_EQ(table[static_cast<std::size_t>(sum)], expected) << "sum " << sum;
        }
    }
}

// Thresholds outside 0 to 255 must act as plain comparisons and not wrap to a byte: with -7, 300,
// 1000 each average passes only Threshold32 and becomes 128, BlackAndWhite(256) gives all black
// and BlackAndWhite(-1) all white.
TEST(ReducePicture, WideRowsOfRandomPixelsFollowTheRule) {
    // Rows wide enough for the vector path (groups of 32 pixels) plus a
    // tail, under ordered, out-of-order and extreme thresholds.
    const std::vector<TConversionSettings> sets = {FourShades(),
                                                   FourShades(0, 0, 0),
                                                   FourShades(255, 255, 255),
                                                   FourShades(64, 200, 100),
                                                   FourShades(200, 100, 50),
                                                   FourShades(-7, 300, 1000),
                                                   BlackAndWhite(),
                                                   BlackAndWhite(0),
                                                   BlackAndWhite(255),
                                                   BlackAndWhite(256),
                                                   BlackAndWhite(-1)};
    std::uint32_t seed = 1;
    // A linear congruential step in wrapping 32-bit arithmetic. The shift and the cast keep bits
    // 23 to 30, as the low bits of such a generator repeat after short periods. The fixed seed
    // makes a failure repeatable.
    auto next = [&seed] { return static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 23); };
    for (const auto& s : sets) {
        // 101 pixels make three groups of 32 and a tail of 5.
        BottomUpPicture picture(101, 3);
        std::vector<int> averages;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 101; ++x) {
                // Declarators are evaluated left to right, so blue is drawn first. Calls to next()
                // written as function arguments would have no fixed order.
                const std::uint8_t b = next(), g = next(), r = next();
                picture.SetPixel(x, y, b, g, r);
                // Noted now because ReducePicture replaces the colours. Pixel (x, y) lands at y *
                // 101 + x, so (5, 2) is entry 207, which relies on filling row by row.
                averages.push_back((b + g + r) / 3);
            }
        ReducePicture(picture, s);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 101; ++x) {
                const std::uint8_t* p = picture.ScanLine(y) + 3 * x;
                const std::uint8_t expected = GrayLevelOfAverage(averages[static_cast<std::size_t>(y * 101 + x)], s);
                ASSERT_TRUE(p[0] == expected && p[1] == expected && p[2] == expected)
                    << "pixel " << x << "," << y << " thresholds " << s.Threshold32 << "/" << s.Threshold21 << "/"
                    << s.Threshold10 << " bw " << s.ThresholdBW << " four " << s.FourShades;
            }
        // A vector write running past a row's last pixel would show up here, even with all pixels
        // right.
        EXPECT_TRUE(picture.FillerIntact());
    }
}

TEST(ReducePicture, UsesOnlyRowAccessAndLeavesFillerAlone) {
    // Rows lie bottom-up with filler: row 0 (top) must be the first row fed.
    BottomUpPicture picture(3, 2);
    picture.SetGrayRow(0, {0, 100, 250});
    picture.SetGrayRow(1, {250, 150, 10});
    ReducePicture(picture, FourShades());
    // Each pixel appears as three equal bytes: under the default thresholds 0, 100, 250 become 0,
    // 128, 255.
    const std::uint8_t top[] = {0, 0, 0, 128, 128, 128, 255, 255, 255};
    const std::uint8_t bottom[] = {255, 255, 255, 192, 192, 192, 0, 0, 0};
    // The nine bytes compared are the row's three pixels, so filler stays out of the comparison.
    EXPECT_EQ(0, std::memcmp(picture.ScanLine(0), top, sizeof top));
    EXPECT_EQ(0, std::memcmp(picture.ScanLine(1), bottom, sizeof bottom));
    EXPECT_TRUE(picture.FillerIntact());
}

// Zero width with rows and zero height with columns are tried separately, since each leaves a
// different loop empty.
TEST(ReducePicture, EmptyPicturesAreLeftAlone) {
    for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
        BottomUpPicture picture(w, h);
        ReducePicture(picture, FourShades());
        EXPECT_TRUE(picture.FillerIntact());
    }
}

// The expected values follow the weights 0.2126 red, 0.7152 green and 0.0722 blue: red alone is
// 0.2126 * 255 = 54.213, rounded to 54.
TEST(LumaRow, IsTheRoundedLumaOfSrgbInAllThreeChannels) {
    struct Case {
        std::array<std::uint8_t, 3> bgr;
        std::uint8_t luma;
    };
    const Case cases[] = {
        {{0, 0, 255}, 54},       // red: 54.213
        {{0, 255, 0}, 182},      // green: 182.376
        {{255, 0, 0}, 18},       // blue: 18.411
        {{0, 255, 255}, 237},    // yellow: 236.589, where the mean is 170
        {{230, 216, 173}, 208},  // light blue: 207.87
        {{76, 14, 0}, 16},       // 15.5 exactly: halves up
    };
    std::vector<std::uint8_t> row;
    for (const Case& c : cases) row.insert(row.end(), c.bgr.begin(), c.bgr.end());
    for (int v = 0; v < 256; ++v) row.insert(row.end(), 3, static_cast<std::uint8_t>(v));
    // The length is in pixels, not bytes: 6 colours and 256 grays make 786 bytes, or 262 pixels.
    LumaRow(row.data(), static_cast<int>(row.size() / 3));
    const std::uint8_t* p = row.data();
    for (const Case& c : cases) {
        EXPECT_EQ(int{p[0]}, int{c.luma});
        EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
        p += 3;
    }
    // p carries on from the first loop and now points at the gray ramp, so the order in which the
    // row was filled matters.
    for (int v = 0; v < 256; ++v, p += 3) EXPECT_EQ(int{p[0]}, v) << "a gray stays itself";
    EXPECT_EQ(ChoiceByName(GrayChoices(), "luma"), TGrayRule::Luma);
    EXPECT_EQ(ChoiceByName(GrayChoices(), "mean"), TGrayRule::Mean);
    // Names are matched with case, and an unknown one gives no value instead of a default.
    EXPECT_EQ(ChoiceByName(GrayChoices(), "Luma"), std::nullopt);
}

// luma.oled's gray OLEDs light a pixel at (306 R + 601 G + 117 B) >> 14,
// the high four bits (all that 16 levels keep) of Rec601Row's gray: that
// gray is the weighing in 1024ths, remainder dropped, for every colour, and
// a gray stays itself.
TEST(Rec601Row, HoldsLumaOledsLevelOfEveryColour) {
    std::mt19937 random(601);
    std::uniform_int_distribution<int> channel(0, 255);
    std::vector<std::uint8_t> row = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255, 255};  // red, green, blue, yellow
    for (int v = 0; v < 256; ++v) row.insert(row.end(), 3, static_cast<std::uint8_t>(v));
    for (int i = 0; i < 20000; ++i) row.push_back(static_cast<std::uint8_t>(channel(random)));
    // Drops the bytes of an unfinished last pixel: 12 + 768 + 20000 = 20780 bytes become 20778, or
    // 6926 pixels.
    row.resize(row.size() / 3 * 3);
    // The conversion overwrites the row, so the weighing below needs this copy of the colours.
    const std::vector<std::uint8_t> colours = row;
    Rec601Row(row.data(), static_cast<int>(row.size() / 3));
    const std::uint8_t named[] = {76, 149, 29, 225};  // 306, 601, 117 and 907 times 255, over 1024
    for (std::size_t i = 0; i < row.size(); i += 3) {
        const unsigned b = colours[i], g = colours[i + 1], r = colours[i + 2];
        // The weights add up to 1024, so a gray v sums to 1024 * v and the shift by 10 returns v
        // exactly.
        const unsigned sum = 306 * r + 601 * g + 117 * b;
        ASSERT_TRUE(row[i] == row[i + 1] && row[i + 1] == row[i + 2]) << i / 3;
        EXPECT_EQ(unsigned{row[i]}, sum >> 10) << r << "," << g << "," << b;
        // Pixels 0 to 3 are the named colours, 4 to 259 the gray ramp, and the rest are random.
        if (i / 3 < 4) {
            EXPECT_EQ(row[i], named[i / 3]);
        } else if (i / 3 < 260) {
            EXPECT_EQ(unsigned{row[i]}, b) << "a gray stays itself";
        }
    }
    EXPECT_EQ(ChoiceByName(GrayChoices(), "rec601"), TGrayRule::Rec601);
}
