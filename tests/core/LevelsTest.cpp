// 16 and 256 levels: any ascending thresholds through the reduction, the
// dithers and the packed layouts, and back through the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Dithering.h"
#include "Layout.h"
#include "Reduction.h"
#include "TestPicture.h"

using namespace granulon;
using granulon::test::BottomUpPicture;

namespace {

constexpr DitherMethod kMethods[] = {DitherMethod::None, DitherMethod::FloydSteinberg, DitherMethod::Atkinson,
                                     DitherMethod::Bayer};

// count - 1 distinct thresholds in 1..255, ascending.
TLevels RandomLevels(int count, std::mt19937& random) {
    std::vector<std::int32_t> all(255);
    for (int i = 0; i < 255; ++i) all[static_cast<std::size_t>(i)] = i + 1;
    std::shuffle(all.begin(), all.end(), random);
    all.resize(static_cast<std::size_t>(count - 1));
    std::sort(all.begin(), all.end());
    return {count, all};
}

// The brightness the thresholds give a mean, counted independently of the
// reduction's tables: how many thresholds it reaches.
int Brightness(int mean, const TLevels& levels) {
    return static_cast<int>(
        std::count_if(levels.Thresholds.begin(), levels.Thresholds.end(), [&](std::int32_t t) { return mean >= t; }));
}

// Random colours with runs, so that the vector kernels meet whole blocks.
BottomUpPicture RandomPicture(int width, int height, std::mt19937& random) {
    BottomUpPicture picture(width, height);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x > 0 && random() % 3 == 0) {
                const std::uint8_t* left = picture.ScanLine(y) + 3 * (x - 1);
                picture.SetPixel(x, y, left[0], left[1], left[2]);
                continue;
            }
            picture.SetPixel(x, y, static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                             static_cast<std::uint8_t>(byte(random)));
        }
    return picture;
}

int Mean(const std::uint8_t* pixel) { return (pixel[0] + pixel[1] + pixel[2]) / 3; }

TLayout RandomPackedLayout(int count, std::mt19937& random) {
    const TBitOrder orders[] = {TBitOrder::Natural, TBitOrder::MsbFirst, TBitOrder::LsbFirst};
    return {count, TArrangement::Packed, orders[random() % 3], random() % 2 == 0};
}

}  // namespace

TEST(Levels, DefaultsAndTheGraysOfColours) {
    EXPECT_EQ(DefaultLevels(2).Thresholds, (std::vector<std::int32_t>{128}));
    EXPECT_EQ(DefaultLevels(4).Thresholds, (std::vector<std::int32_t>{64, 128, 192}));
    std::vector<std::int32_t> sixteen, every;
    for (int t = 16; t <= 240; t += 16) sixteen.push_back(t);
    for (int t = 1; t <= 255; ++t) every.push_back(t);
    EXPECT_EQ(DefaultLevels(16).Thresholds, sixteen);
    EXPECT_EQ(DefaultLevels(256).Thresholds, every);
    // The BIN file's grays in four shades; evenly spaced otherwise.
    const std::vector<std::uint8_t> four = {255, 192, 128, 0};
    for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(GrayOfColour(c, 4), four[c]);
    EXPECT_EQ(GrayOfColour(1, 16), 238);
    EXPECT_EQ(GrayOfColour(15, 16), 0);
    EXPECT_EQ(GrayOfColour(37, 256), 218);
    for (int count : {2, 4, 16, 256}) {
        const auto colours = ColourOfGray(count);
        std::set<int> grays;
        for (int c = 0; c < count; ++c) {
            EXPECT_EQ(colours[GrayOfColour(static_cast<unsigned>(c), count)], c) << count;
            grays.insert(GrayOfColour(static_cast<unsigned>(c), count));
        }
        EXPECT_EQ(grays.size(), static_cast<std::size_t>(count));
        EXPECT_TRUE(grays.contains(0) && grays.contains(255));
    }
    // The gray itself at 256 levels with every threshold.
    const MeanTable itself = GrayLevelByMean(DefaultLevels(256));
    for (int g = 0; g < 256; ++g) EXPECT_EQ(itself[static_cast<std::size_t>(g)], g);
}

// The desktop program's settings, in or out of order, as levels: the same
// level for every average as its own rule (the lightest test first).
TEST(Levels, TheDesktopSettingsKeepTheirRule) {
    std::mt19937 random(29);
    for (int round = 0; round < 200; ++round) {
        TConversionSettings s;
        s.FourShades = round % 2 == 0;
        s.ThresholdBW = static_cast<int>(random() % 300) - 20;
        s.Threshold32 = static_cast<int>(random() % 300) - 20;
        s.Threshold21 = static_cast<int>(random() % 300) - 20;
        s.Threshold10 = static_cast<int>(random() % 300) - 20;
        const MeanTable table = GrayLevelByMean(LevelsOf(s));
        for (int a = 0; a < 256; ++a) {
            const int expected = !s.FourShades        ? (a >= s.ThresholdBW ? 255 : 0)
                                 : a >= s.Threshold10 ? 255
                                 : a >= s.Threshold21 ? 192
                                 : a >= s.Threshold32 ? 128
                                                      : 0;
            ASSERT_EQ(table[static_cast<std::size_t>(a)], expected) << round << " average " << a;
        }
    }
}

// Plain: every pixel decodes to the level its mean's thresholds give, from
// packed pixels in either bit order, inverted or not.
TEST(Levels, RandomThresholdsDecodeToTheLevelsTheyGive) {
    std::mt19937 random(1629);
    for (int round = 0; round < 40; ++round) {
        const int count = round % 2 == 0 ? 16 : 256;
        // The defaults too, which the vector kernels take by a shorter way.
        const TLevels levels = round % 8 < 2 ? DefaultLevels(count) : RandomLevels(count, random);
        const int width = 2 * static_cast<int>(1 + random() % 90), height = static_cast<int>(1 + random() % 20);
        BottomUpPicture picture = RandomPicture(width, height, random);
        std::vector<std::uint8_t> expected;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                expected.push_back(GrayOfColour(
                    static_cast<unsigned>(count - 1 - Brightness(Mean(picture.ScanLine(y) + 3 * x), levels)), count));
        ReducePicture(picture, levels);
        const TLayout layout = RandomPackedLayout(count, random);
        const std::vector<std::uint8_t> bytes = EncodeLayout(picture, layout);
        ASSERT_EQ(DecodeLayout(layout, width, height, bytes), expected) << count << " levels, round " << round;
        EXPECT_TRUE(picture.FillerIntact());
    }
}

// Dithered: every pixel holds a level and decodes to it. The ordered dither
// keeps to the plain level or a neighbour of it; error diffusion keeps a
// field's mean gray (Floyd-Steinberg passes the whole error on).
TEST(Levels, DitheredPixelsAreLevelsNearTheirBand) {
    std::mt19937 random(2029);
    for (int round = 0; round < 24; ++round) {
        const int count = round % 2 == 0 ? 16 : 256;
        const TLevels levels = RandomLevels(count, random);
        const auto colours = ColourOfGray(count);
        const int width = 2 * static_cast<int>(1 + random() % 70), height = static_cast<int>(1 + random() % 40);
        const BottomUpPicture original = RandomPicture(width, height, random);
        for (const DitherMethod method : kMethods) {
            BottomUpPicture picture = original;
            DitherPicture(picture, method, levels);
            std::vector<std::uint8_t> grays;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const std::uint8_t* p = picture.ScanLine(y) + 3 * x;
                    const int colour = colours[p[0]];
                    ASSERT_EQ(GrayOfColour(static_cast<unsigned>(colour), count), p[0]) << "not a level";
                    ASSERT_TRUE(p[1] == p[0] && p[2] == p[0]);
                    const int plain = count - 1 - Brightness(Mean(original.ScanLine(y) + 3 * x), levels);
                    if (method == DitherMethod::None) {
                        ASSERT_EQ(colour, plain);
                    }
                    if (method == DitherMethod::Bayer) {
                        ASSERT_LE(std::abs(colour - plain), 1) << x << "," << y;
                    }
                    grays.push_back(p[0]);
                }
            const TLayout layout = RandomPackedLayout(count, random);
            ASSERT_EQ(DecodeLayout(layout, width, height, EncodeLayout(picture, layout)), grays);
        }
    }
    // A flat field of any gray comes out as that gray on average.
    for (int round = 0; round < 12; ++round) {
        const int count = round % 2 == 0 ? 16 : 256;
        const TLevels levels = RandomLevels(count, random);
        const int g = static_cast<int>(random() % 256);
        BottomUpPicture picture(96, 96);
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x) picture.SetGray(x, y, static_cast<std::uint8_t>(g));
        DitherPicture(picture, DitherMethod::FloydSteinberg, levels);
        long sum = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x) sum += picture.ScanLine(y)[3 * x];
        EXPECT_NEAR(static_cast<double>(sum) / (96 * 96), g, 1.0) << count << " levels, gray " << g;
    }
}

// Bayer at 16 levels spreads within each band: a flat field between two
// level grays mixes exactly those two.
TEST(Levels, OrderedDitherMixesTheTwoLevelsOfABand) {
    const TLevels levels = DefaultLevels(16);
    for (int g : {20, 40, 100, 130, 250}) {
        BottomUpPicture picture(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) picture.SetGray(x, y, static_cast<std::uint8_t>(g));
        DitherPicture(picture, DitherMethod::Bayer, levels);
        std::set<int> seen;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) seen.insert(picture.ScanLine(y)[3 * x]);
        const int plain = GrayLevelByMean(levels)[static_cast<std::size_t>(g)];
        EXPECT_LE(seen.size(), 2u) << g;
        for (int s : seen) EXPECT_LE(std::abs(s - plain), 17) << g;
    }
}
