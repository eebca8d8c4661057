/*
 * Checks how PackPlanes turns a gray picture into packed bits, and the size and width helpers that
 * go with it. Pictures are filled by hand or pseudo-randomly, packed in four-shade or
 * black-and-white mode, and compared with literal bytes or a per-pixel rule. Four-shade output
 * holds one whole plane followed by the other; black and white has a single plane. One test runs
 * ReducePicture first, since packing itself matches exact gray levels and does no rounding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BinFormat.h"
#include "Reduction.h"
#include "TestPicture.h"

using namespace granulon;
using granulon::test::BottomUpPicture;
using Bytes = std::vector<std::uint8_t>;

// The first plane has a bit for 0 and 192, the second for 0 and 128, leftmost pixel in bit 7. Row
// 0 starts 0, 128, 192, 255, 0, 0, 255, 255, giving 10101100 = 0xAC and then 11001100 = 0xCC. Both
// rows of the first plane come before the second plane.
TEST(PackPlanes, FourShadeWorkedExample) {
    BottomUpPicture picture(16, 2);
    picture.SetGrayRow(0, {0, 128, 192, 255, 0, 0, 255, 255, 192, 192, 128, 128, 0, 255, 255, 255});
    picture.SetGrayRow(1, {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(PackPlanes(picture, true), (Bytes{0xAC, 0xC8, 0x00, 0xFF, 0xCC, 0x38, 0x00, 0xFF}));
}

TEST(PackPlanes, BlackAndWhiteWorkedExample) {
    BottomUpPicture picture(16, 2);
    picture.SetGrayRow(0, {0, 255, 0, 255, 255, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255});
    picture.SetGrayRow(1, {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255});
    EXPECT_EQ(PackPlanes(picture, false), (Bytes{0xA3, 0x00, 0xFF, 0x00}));
}

TEST(PackPlanes, UnreducedPictureThroughBothModes) {
    const std::uint8_t pixels[8][3] = {{0, 0, 0},     {255, 255, 255}, {100, 100, 100}, {200, 10, 10},
                                       {128, 128, 128}, {127, 128, 128}, {255, 0, 255},   {30, 60, 90}};
    for (bool fourShades : {true, false}) {
        BottomUpPicture picture(8, 1);
        for (int x = 0; x < 8; ++x) picture.SetPixel(x, 0, pixels[x][0], pixels[x][1], pixels[x][2]);
        TConversionSettings settings;
        settings.FourShades = fourShades;
        ReducePicture(picture, settings);
        // Read as bit pairs, 0x8B and 0xB5 give the shades 0, 255, 128, 128, 192, 128, 192, 0.
        // Gray 128 becomes 192 while 127, 128, 128 becomes 128, so those two pixels straddle a
        // threshold.
        const Bytes expected = fourShades ? Bytes{0x8B, 0xB5} : Bytes{0xB5};
        EXPECT_EQ(PackPlanes(picture, fourShades), expected) << (fourShades ? "four shades" : "b&w");
        EXPECT_TRUE(picture.FillerIntact());
    }
}

TEST(PackPlanes, OnlyTheBlueByteAndOnlyTableValuesSetBits) {
    // Green and red are ignored; 1 and 254 are not gray levels and pack as white.
    BottomUpPicture picture(8, 1);
    picture.SetPixel(0, 0, 0, 255, 255);
    picture.SetPixel(1, 0, 255, 0, 0);
    picture.SetPixel(2, 0, 1, 1, 1);
    picture.SetPixel(3, 0, 254, 254, 254);
    picture.SetPixel(4, 0, 127, 127, 127);
    picture.SetPixel(5, 0, 193, 193, 193);
    picture.SetGray(6, 0, 192);
    picture.SetGray(7, 0, 128);
    // Pixel 0 is black by its blue byte alone and sets bit 7 in both planes; 192 adds 0x02 to the
    // first and 128 adds 0x01 to the second.
    EXPECT_EQ(PackPlanes(picture, true), (Bytes{0x82, 0x81}));
    EXPECT_EQ(PackPlanes(picture, false), (Bytes{0x80}));
}

// In the largest case the pixel count, 4,294,377,480, overflows a 32-bit int although the
// resulting size, 1,073,594,370 bytes, would fit.
TEST(BinFileSize, OnePlaneOrTwo) {
    EXPECT_EQ(BinPlaneSize(64, 48), 384u);
    EXPECT_EQ(BinFileSize(64, 48, false), 384u);
    EXPECT_EQ(BinFileSize(64, 48, true), 768u);
    EXPECT_EQ(BinFileSize(0, 0, true), 0u);
    EXPECT_EQ(BinFileSize(8, 0, true), 0u);
    // 65528 x 65535 four-shade: beyond 32 bits of int arithmetic, fine in size_t.
    EXPECT_EQ(BinFileSize(65528, 65535, true), std::size_t{8191} * 65535 * 2);
}

TEST(PackPlanes, EveryByteOfBothPlanesIsWritten) {
    BottomUpPicture picture(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) picture.SetGray(x, y, (x + y) % 3 == 0 ? 0 : 255);
    for (bool fourShades : {true, false}) {
        // Black falls on each third pixel, so the packed bytes are 0x92, 0x49 or 0x24; a surviving
        // 0x5A means that byte was not written.
        Bytes out(BinFileSize(64, 48, fourShades), 0x5A);  // a value no pixel pattern here gives
        PackPlanes(picture, fourShades, std::span<std::uint8_t>(out));
        EXPECT_EQ(out.size(), fourShades ? 768u : 384u);
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NE(out[i], 0x5A) << i;
        if (fourShades) {  // only black and white pixels: the two planes are equal
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + 384, out.begin() + 384));
        }
    }
}

TEST(PackPlanes, WideRowsMatchTheBitLayout) {
    // 104 pixels: three groups of 32 for the vector path, then one byte more.
    const int width = 104, height = 3;
    const std::uint8_t values[] = {0, 128, 192, 255, 7, 200};
    BottomUpPicture picture(width, height);
    std::uint32_t seed = 7;
    // The fixed seed and wrapping unsigned arithmetic repeat the same picture on each run. The
    // values 7 and 200 are no gray levels and must pack as white.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.SetGray(x, y, values[((seed = seed * 1103515245u + 12345u) >> 16) % 6]);
    for (bool fourShades : {true, false}) {
        const Bytes out = PackPlanes(picture, fourShades);
        const std::size_t plane = BinPlaneSize(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t v = picture.ScanLine(y)[3 * x];
                // Rows take 104 / 8 = 13 bytes without padding, so pixel 9 of row 1 is in byte 14,
                // under mask 0x40.
                const std::size_t at = static_cast<std::size_t>(y * width / 8 + x / 8);
                const int mask = 0x80 >> (x % 8);
                const bool first = (out[at] & mask) != 0;
                if (fourShades) {
                    const bool second = (out[plane + at] & mask) != 0;
                    ASSERT_EQ(first, v == 0 || v == 192) << x << "," << y;
                    ASSERT_EQ(second, v == 0 || v == 128) << x << "," << y;
                } else {
                    ASSERT_EQ(first, v == 0) << x << "," << y;
                }
            }
    }
}

TEST(PackPlanes, EmptyPicturesGiveEmptyFiles) {
    for (auto [w, h] : {std::pair{0, 0}, std::pair{8, 0}, std::pair{0, 3}}) {
        BottomUpPicture picture(w, h);
        EXPECT_TRUE(PackPlanes(picture, true).empty());
        EXPECT_TRUE(PackPlanes(picture, false).empty());
    }
}

// Zero counts as a multiple of 8, in line with empty pictures packing to no bytes.
TEST(WidthFitsBinFormat, MultiplesOfEightOnly) {
    for (int w : {0, 8, 16, 64, 4096}) EXPECT_TRUE(WidthFitsBinFormat(w)) << w;
    for (int w : {1, 7, 9, 12, 4095}) EXPECT_FALSE(WidthFitsBinFormat(w)) << w;
    EXPECT_STREQ(kWidthNotMultipleOf8, "Bitmap width must be a multiple of 8.");
}
