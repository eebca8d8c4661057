/*
 * Checks the LVGL image helpers from both sides: bytes are built by one function and then either
 * read back by its counterpart or compared with literals written out by hand. The run-length test
 * feeds seeded random data through the packer and unpacker, and walks the control bytes itself.
 * The other tests pin format names and numbers, row strides, palettes and the headers of LVGL 8
 * and 9, which differ in length and field order.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "LvglImages.h"

using namespace granulon;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr TLvglImageKind kV9{TLvglVersion::V9, TLvglPixels::Indexed};
constexpr TLvglImageKind kV9Alpha{TLvglVersion::V9, TLvglPixels::AlphaOnly};
constexpr TLvglImageKind kV8{TLvglVersion::V8, TLvglPixels::Indexed};
constexpr TLvglImageKind kV8Alpha{TLvglVersion::V8, TLvglPixels::AlphaOnly};

// Data with long runs, short runs and noise, in whole blocks.
Bytes RunsAndNoise(std::size_t blocks, std::size_t blockBytes, std::mt19937& random) {
    Bytes data;
    std::uniform_int_distribution<int> byte(0, 255), length(1, 300), kind(0, 2);
    // The size is checked here and in the inner loop, so a run is cut at the total and the data
    // ends on a whole block. Zero blocks give empty data, which round 0 of the test below relies
    // on.
    while (data.size() < blocks * blockBytes) {
        Bytes block(blockBytes);
        for (auto& b : block) b = static_cast<std::uint8_t>(byte(random));
        // One time in three the block stands alone; otherwise it repeats up to 300 times, well
        // past the 127 one control byte can count.
        const int n = kind(random) == 0 ? 1 : length(random);
        for (int i = 0; i < n && data.size() < blocks * blockBytes; ++i)
            data.insert(data.end(), block.begin(), block.end());
    }
    return data;
}

}  // namespace

// Over many generated inputs and block sizes: the RLE unpacks to the data,
// and every count is from 1 to 127, as LVGL's decoder takes them.
TEST(LvglImages, RleUnpacksToTheDataWithCountsLVGLTakes) {
    std::mt19937 random(9);
    for (std::size_t blockBytes : {1u, 2u, 3u, 4u})
        for (int round = 0; round < 50; ++round) {
            const Bytes data = RunsAndNoise(static_cast<std::size_t>(round * 37), blockBytes, random);
            const Bytes packed = LvglRle(data, blockBytes);
            EXPECT_EQ(LvglUnRle(packed, blockBytes, data.size()), data) << blockBytes << " " << round;
            for (std::size_t at = 0; at < packed.size();) {
                const unsigned control = packed[at];
                const std::size_t count = control & 0x7F;
                ASSERT_GE(count, 1u);
                // With the high bit set, count different blocks follow; with it clear, one block
                // follows that stands for count copies.
                at += 1 + (control & 0x80 ? count : 1) * blockBytes;
            }
        }
    // A run past 127 is cut into runs LVGL takes; a lone byte is copied.
    EXPECT_EQ(LvglRle(Bytes(300, 7), 1), (Bytes{127, 7, 127, 7, 46, 7}));
    // 0x84 is the copy bit plus 4. The pair of 2s stays in the copied stretch: as a run of its own
    // it would make six bytes instead of five.
    EXPECT_EQ(LvglRle(Bytes{1, 2, 2, 3}, 1), (Bytes{0x84, 1, 2, 2, 3}));
    // Unpacking refuses more or less than the size asked, and a cut block.
    EXPECT_EQ(LvglUnRle(Bytes{3, 9}, 1, 2), std::nullopt);
    EXPECT_EQ(LvglUnRle(Bytes{3, 9}, 1, 4), std::nullopt);
    // 0x83 promises three copied bytes and only two follow.
    EXPECT_EQ(LvglUnRle(Bytes{0x83, 1, 2}, 1, 3), std::nullopt);
}

TEST(LvglImages, ColourFormatsAndStrides) {
    const struct {
        TLvglImageKind kind;
        int levels;
        const char* name;
        unsigned number;
        unsigned entries;
    } cases[] = {
        {kV9, 2, "LV_COLOR_FORMAT_I1", 0x07, 2},      {kV9, 4, "LV_COLOR_FORMAT_I2", 0x08, 4},
        {kV9, 16, "LV_COLOR_FORMAT_I4", 0x09, 16},    {kV9, 256, "LV_COLOR_FORMAT_L8", 0x06, 0},
        {kV9Alpha, 2, "LV_COLOR_FORMAT_A1", 0x0B, 0}, {kV9Alpha, 256, "LV_COLOR_FORMAT_A8", 0x0E, 0},
        {kV8, 2, "LV_IMG_CF_INDEXED_1BIT", 7, 2},     {kV8, 256, "LV_IMG_CF_INDEXED_8BIT", 10, 256},
        {kV8Alpha, 4, "LV_IMG_CF_ALPHA_2BIT", 12, 0}, {kV8Alpha, 16, "LV_IMG_CF_ALPHA_4BIT", 13, 0},
    };
    // At 256 levels version 9 takes L8, which needs no palette, while version 8 stays indexed with
    // 256 entries. The alpha formats have no palette either.
    for (const auto& c : cases) {
        const auto format = LvglColourFormat(c.kind, c.levels);
        ASSERT_TRUE(format) << c.name;
        EXPECT_EQ(format->Name, c.name);
        EXPECT_EQ(format->Number, c.number) << c.name;
        EXPECT_EQ(format->PaletteEntries, c.entries) << c.name;
    }
    EXPECT_FALSE(LvglColourFormat(kV9, 3));
    // Arguments are width, bits per pixel and row alignment in bytes: 13 pixels of 2 bits are 26
    // bits, so 4 bytes. Further down, 17 pixels take 34 bits, 5 bytes, rounded up to 8.
    EXPECT_EQ(LvglStride(13, 2, 1), 4u);
    EXPECT_EQ(LvglStride(13, 1, 1), 2u);
    EXPECT_EQ(LvglStride(13, 1, 4), 4u);
    EXPECT_EQ(LvglStride(16, 2, 4), 4u);
    EXPECT_EQ(LvglStride(17, 2, 4), 8u);
    // Four bytes an entry, the last one opaque alpha, from white at index 0 to black.
    EXPECT_EQ(LvglPalette(4), (Bytes{255, 255, 255, 255, 192, 192, 192, 255, 128, 128, 128, 255, 0, 0, 0, 255}));
    EXPECT_EQ(LvglPalette(2), (Bytes{255, 255, 255, 255, 0, 0, 0, 255}));
}

// The headers byte by byte, and read back.
TEST(LvglImages, HeadersByteByByte) {
    // Rows of 296 pixels at 2 bits take 74 bytes, and the alignment of 4 makes that 76, the 0x4C
    // in the header. The 0x08 in the third byte is the compressed flag.
    const TLvglImage v9{kV9, 4, 296, 128, 4, TCompression::Rle};
    EXPECT_EQ(LvglHeader(v9), (Bytes{0x19, 0x08, 0x08, 0x00, 0x28, 0x01, 0x80, 0x00, 0x4C, 0x00, 0x00, 0x00}));
    const TLvglImage v8{kV8Alpha, 2, 296, 128};
    // 11 | 296 << 10 | 128 << 21 = 0x1004A00B
    EXPECT_EQ(LvglHeader(v8), (Bytes{0x0B, 0xA0, 0x04, 0x10}));
    for (const TLvglImage& image : {v9, v8}) {
        const auto fields = ReadLvglHeader(LvglHeader(image), image.Kind.Version);
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->Width, 296);
        EXPECT_EQ(fields->Height, 128);
        EXPECT_EQ(fields->Levels, image.Levels);
        EXPECT_EQ(fields->Kind.Pixels, image.Kind.Pixels);
    }
    // The first byte must be 0x19, the mark of a version 9 header.
    EXPECT_FALSE(ReadLvglHeader(Bytes{0x18, 0x08, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0}, TLvglVersion::V9));
    EXPECT_FALSE(ReadLvglHeader(Bytes{0x19, 0x12, 0, 0, 1, 0, 1, 0, 2, 0, 0, 0}, TLvglVersion::V9));  // RGB565
}
