/*
 * Packs pictures into the bytes of each layout and checks them in two ways: random pictures must
 * come back from DecodeLayout unchanged, and small pictures must give bytes worked out by hand.
 * Pictures are made from random colours that ReducePicture brings down to the layout's gray
 * levels, or directly from gray levels. EncodeLayout packs a whole picture, while TLayoutPacker
 * takes it row by row and may start further down. LayoutSizeRefusal is asked first where a size
 * may not suit a layout, since the packer throws on such a size. The remaining tests cover the
 * refusals, the output sizes and the order of Game Boy tiles.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Layout.h"
#include "Reduction.h"
#include "TestPicture.h"

using namespace granulon;
using granulon::test::BottomUpPicture;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Names a layout in failure messages. The two tables are indexed by the enums' values, so they
// must keep the order of TArrangement and TBitOrder; a new value needs a name here.
std::string Describe(const TLayout& l) {
    static const char* kArrangements[] = {"rows", "pages", "packed", "tiles"};
    static const char* kOrders[] = {"natural", "msb-first", "lsb-first"};
    return std::to_string(l.Levels) + " levels " + kArrangements[static_cast<int>(l.Arrangement)] + " " +
           kOrders[static_cast<int>(l.BitOrder)] + (l.Invert ? " invert" : "") + (l.PadRows ? " padded" : "") +
           (l.PadOnes ? " with ones" : "");
}

// Builds every combination of the options and drops those that can't be packed, so a test looping
// over the result covers a new option once it is added here.
std::vector<TLayout> EveryLayout() {
    std::vector<TLayout> layouts;
    for (int levels : {2, 4, 16, 256})
        for (auto arrangement : {TArrangement::Rows, TArrangement::Pages, TArrangement::Packed, TArrangement::Tiles})
            for (auto order : {TBitOrder::Natural, TBitOrder::MsbFirst, TBitOrder::LsbFirst})
                for (bool invert : {false, true})
                    for (int pad : {0, 1, 2}) {  // none, zeros, ones
                        // Not every arrangement takes every number of levels: rows refuse 16 and
                        // pages refuse 256, for example, and the packer would throw.
                        if (!ArrangementTakesLevels(arrangement, levels)) continue;
                        // Tiles are tested without row padding only, since both of their sides
                        // must be multiples of 8.
                        if (pad && arrangement == TArrangement::Tiles) continue;
                        // Padding with ones sets both flags, so PadOnes does not occur without
                        // PadRows.
                        layouts.push_back({levels, arrangement, order, invert, pad != 0, pad == 2});
                    }
    return layouts;
}

// A reduced random picture: random colours and thresholds, so every colour
// number occurs in runs and alone.
BottomUpPicture RandomReduced(int width, int height, int levels, std::mt19937& random) {
    BottomUpPicture picture(width, height);
    // The standard doesn't fix what this distribution draws from a given seed, nor the order in
    // which the three arguments below are evaluated. Pictures may therefore differ between
    // toolchains, and tests must compare with the picture itself, not with stored bytes.
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.SetPixel(x, y, static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                             static_cast<std::uint8_t>(byte(random)));
    if (levels <= 4) {
        TConversionSettings settings;
        settings.FourShades = levels == 4;
        settings.ThresholdBW = byte(random);
        // Each threshold adds up to 85 to the one before, which keeps them in ascending order and
        // within 255. Draws of 90, 60 and 255, for example, give 30, 50 and 135. Equal thresholds
        // can occur.
        settings.Threshold32 = byte(random) / 3;
        settings.Threshold21 = settings.Threshold32 + byte(random) / 3;
        settings.Threshold10 = settings.Threshold21 + byte(random) / 3;
        ReducePicture(picture, settings);
    } else {
        // With more than four levels there are no thresholds to draw; only the colours are random.
        ReducePicture(picture, DefaultLevels(levels));
    }
    return picture;
}

// Collects the first byte of each 3-byte pixel, row by row from row 0 and without any filler
// between rows. That is the form DecodeLayout returns, and the blue byte is the only one the
// packer reads.
Bytes Blues(BottomUpPicture& picture) {
    Bytes blues;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) blues.push_back(picture.ScanLine(y)[3 * x]);
    return blues;
}

// Fills the picture row by row. The list must hold at least width * height values, as the iterator
// is not checked against its end.
BottomUpPicture GrayPicture(int width, int height, std::initializer_list<int> grays) {
    BottomUpPicture picture(width, height);
    auto it = grays.begin();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.SetGray(x, y, static_cast<std::uint8_t>(*it++));
    return picture;
}

}  // namespace

// Sizes of every kind a layout may meet: wide rows for the vector kernels
// with a tail (packed pixels 32 at a time, pages 256 columns at a time),
// widths not a multiple of 8 (pages, packed, padded rows), a single column,
// several pages.
TEST(Layout, DecodeOfEncodeIsTheReducedPictureForEveryOption) {
    // For example, 300 columns are one group of 256 and a tail of 44, 512 are two groups without a
    // tail, and 104 are three groups of 32 and a tail of 8.
    const std::pair<int, int> sizes[] = {{8, 8},  {104, 24}, {13, 16},  {12, 3},  {37, 5},  {1, 8},
                                         {36, 9}, {64, 1},   {300, 16}, {512, 8}, {24, 40}, {264, 16}};
    std::mt19937 random(2026);
    for (const TLayout& layout : EveryLayout())
        for (auto [width, height] : sizes) {
            // The sizes suit different layouts, so each layout skips those it refuses: 13 x 16
            // goes to pages, for instance, but not to rows without padding.
            if (LayoutSizeRefusal(layout, width, height)) continue;
            BottomUpPicture picture = RandomReduced(width, height, layout.Levels, random);
            // The packer is given dirty memory: every byte must be written.
            Bytes encoded(LayoutSize(layout, width, height), 0xA5);
            EncodeLayout(picture, layout, std::span<std::uint8_t>(encoded));
            // The decoder must return the gray levels themselves, not colour numbers, with
            // inversion undone and padding left out.
            ASSERT_EQ(DecodeLayout(layout, width, height, encoded), Blues(picture))
                << Describe(layout) << " " << width << "x" << height;
            EXPECT_TRUE(picture.FillerIntact());
        }
}

// Packers that start at rows further down (multiples of 8) and share one
// output write the bytes of one packer over every row, whatever the order
// they run in; a start off a multiple of 8 is refused.
TEST(Layout, PackersStartingFurtherDownShareOneOutput) {
    std::mt19937 random(1216);
    for (const TLayout& layout : EveryLayout())
        for (auto [width, height] : {std::pair{16, 24}, std::pair{264, 40}, std::pair{37, 17}, std::pair{12, 8}}) {
            if (LayoutSizeRefusal(layout, width, height)) continue;
            BottomUpPicture picture = RandomReduced(width, height, layout.Levels, random);
            const Bytes whole = EncodeLayout(picture, layout);
            // Random cuts on multiples of 8, packed from the last part up.
            std::vector<int> starts = {0};
            // A page byte holds pixels of eight rows, and a tile is eight rows high. A cut
            // elsewhere would leave two packers writing parts of the same bytes. A height of 24
            // with only the first cut drawn gives the starts 0, 8, 24; a height of 17 can end in a
            // part of a single row.
            for (int y = 8; y < height; y += 8)
                if (random() % 2) starts.push_back(y);
            starts.push_back(height);
            Bytes shared(whole.size(), 0xA5);
            // The index is tested before it is decremented, so the body sees the last part first
            // and part 0 last, and the unsigned value is not used after it wraps.
            for (std::size_t part = starts.size() - 1; part-- > 0;) {
                // Each packer is given the whole output and the full height, not those of its
                // part. It needs them to find its bytes, as in four shades the second plane starts
                // only after the first plane of all rows.
                TLayoutPacker packer(layout, width, height, std::span<std::uint8_t>(shared), starts[part]);
                for (int y = starts[part]; y < starts[part + 1]; ++y) packer.PackRow(picture.ScanLine(y));
            }
            // A byte that no packer wrote still holds 0xA5, and a byte that one packer spoiled for
            // another differs as well.
            ASSERT_EQ(shared, whole) << Describe(layout) << " " << width << "x" << height << ", " << starts.size() - 1
                                     << " parts";
        }
    // The size and the output suit the layout, so the start at row 4 is the only reason left to
    // throw.
    Bytes out(LayoutSize(TLayout{}, 8, 16));
    EXPECT_THROW(TLayoutPacker(TLayout{}, 8, 16, std::span<std::uint8_t>(out), 4), std::invalid_argument);
}

// The default layout is the BIN file both programs write: one plane in black
// and white, the colour low bits then the high bits in four shades.
TEST(DefaultLayout, FourShadeWorkedExample) {
    BottomUpPicture picture(16, 2);
    picture.SetGrayRow(0, {0, 128, 192, 255, 0, 0, 255, 255, 192, 192, 128, 128, 0, 255, 255, 255});
    picture.SetGrayRow(1, {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0});
    // Black sets both bits, 192 the low bit and 128 the high bit; white sets none. The first eight
    // pixels give 10101100 = AC in the low plane and 11001100 = CC in the high one. The low plane
    // is complete for both rows, four bytes, before the high plane starts.
    EXPECT_EQ(EncodeLayout(picture, TLayout{4}), (Bytes{0xAC, 0xC8, 0x00, 0xFF, 0xCC, 0x38, 0x00, 0xFF}));
}

TEST(DefaultLayout, BlackAndWhiteWorkedExample) {
    BottomUpPicture picture(16, 2);
    picture.SetGrayRow(0, {0, 255, 0, 255, 255, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255});
    picture.SetGrayRow(1, {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255});
    // A set bit is black and the leftmost pixel is in bit 7: the first eight pixels give 10100011
    // = A3.
    EXPECT_EQ(EncodeLayout(picture, TLayout{2}), (Bytes{0xA3, 0x00, 0xFF, 0x00}));
}

// Runs reduction and packing together with the default thresholds. Gray 128 becomes 192, while the
// fifth and sixth pixels differ by one in blue alone and land in different shades. Black and white
// gives B5, the same as the high plane in four shades, because both set the bit for the darker
// half.
TEST(DefaultLayout, UnreducedPictureThroughBothModes) {
    const std::uint8_t pixels[8][3] = {{0, 0, 0},       {255, 255, 255}, {100, 100, 100}, {200, 10, 10},
                                       {128, 128, 128}, {127, 128, 128}, {255, 0, 255},   {30, 60, 90}};
    for (bool fourShades : {true, false}) {
        BottomUpPicture picture(8, 1);
        for (int x = 0; x < 8; ++x) picture.SetPixel(x, 0, pixels[x][0], pixels[x][1], pixels[x][2]);
        TConversionSettings settings;
        settings.FourShades = fourShades;
        ReducePicture(picture, settings);
        const Bytes expected = fourShades ? Bytes{0x8B, 0xB5} : Bytes{0xB5};
        EXPECT_EQ(EncodeLayout(picture, TLayout{fourShades ? 4 : 2}), expected) << (fourShades ? "four shades" : "b&w");
        EXPECT_TRUE(picture.FillerIntact());
    }
}

TEST(DefaultLayout, OnlyTheBlueByteAndOnlyGrayLevelsSetBits) {
    // Green and red are ignored; 1 and 254 are not gray levels and pack as white.
    BottomUpPicture picture(8, 1);
    picture.SetPixel(0, 0, 0, 255, 255);
    picture.SetPixel(1, 0, 255, 0, 0);
    // These four lie one step from 0, 255, 128 and 192. Levels are matched exactly, not by
    // nearness, so a picture that was not reduced loses such pixels to white.
    picture.SetPixel(2, 0, 1, 1, 1);
    picture.SetPixel(3, 0, 254, 254, 254);
    picture.SetPixel(4, 0, 127, 127, 127);
    picture.SetPixel(5, 0, 193, 193, 193);
    picture.SetGray(6, 0, 192);
    picture.SetGray(7, 0, 128);
    // The low plane has the black pixel 0 and the 192 of pixel 6, 10000010 = 82; the high plane
    // has pixel 0 and the 128 of pixel 7, 81. With two levels only the exact 0 of pixel 0 sets a
    // bit.
    EXPECT_EQ(EncodeLayout(picture, TLayout{4}), (Bytes{0x82, 0x81}));
    EXPECT_EQ(EncodeLayout(picture, TLayout{2}), (Bytes{0x80}));
}

TEST(DefaultLayout, WideRowsMatchTheBitLayout) {
    // 104 pixels: three groups of 32 for the vector path, then one byte more;
    // 7 and 200 are not gray levels and must pack as white there too.
    const int width = 104, height = 3;
    const std::uint8_t values[] = {0, 128, 192, 255, 7, 200};
    BottomUpPicture picture(width, height);
    std::uint32_t seed = 7;
    // A small generator in unsigned arithmetic, where wrapping is well defined, gives the same
    // picture on every platform. The shift drops the low bits, which repeat with short periods in
    // such a generator.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.SetGray(x, y, values[((seed = seed * 1103515245u + 12345u) >> 16) % 6]);
    for (bool fourShades : {true, false}) {
        const Bytes out = EncodeLayout(picture, TLayout{fourShades ? 4 : 2});
        // One plane in four shades is as large as the whole black-and-white file, here 13 * 3 = 39
        // bytes, so the second plane starts at byte 39.
        const std::size_t plane = LayoutSize(TLayout{2}, width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t v = picture.ScanLine(y)[3 * x];
                // The width is a multiple of 8, so y * width / 8 is exact. Pixel 100 of row 2 is
                // in byte 26 + 12 = 38, the last of the plane, under the mask 0x80 >> 4 = 0x08.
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

// Zero counts as a multiple of 8, so a picture without width or height is accepted and packs to no
// bytes instead of being refused.
TEST(DefaultLayout, EmptyPicturesGiveEmptyFiles) {
    for (auto [w, h] : {std::pair{0, 0}, std::pair{8, 0}, std::pair{0, 3}})
        for (bool fourShades : {true, false}) {
            BottomUpPicture picture(w, h);
            EXPECT_FALSE(LayoutSizeRefusal(TLayout{fourShades ? 4 : 2}, w, h));
            EXPECT_TRUE(EncodeLayout(picture, TLayout{fourShades ? 4 : 2}).empty());
        }
}

// Fixed bytes pin each layout's bit order, so the encoder and the decoder
// cannot agree on a wrong convention.
TEST(Layout, WorkedExamples) {
    using A = TArrangement;
    using O = TBitOrder;
    // A diagonal of black: page byte x holds the pixel of row x.
    BottomUpPicture diagonal(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) diagonal.SetGray(x, y, x == y ? 0 : 255);
    // Black, gray 128, gray 192, white, then white, white, white, black.
    BottomUpPicture shades = GrayPicture(8, 1, {0, 128, 192, 255, 255, 255, 255, 0});
    BottomUpPicture leftBlack = GrayPicture(8, 1, {0, 255, 255, 255, 255, 255, 255, 255});
    // Three pixels leave five bits of padding in each byte. Row 0 is 101, inverted 010: 0x40 with
    // clear padding and 0x5F with set padding. Inversion thus applies to the pixels alone, and the
    // padding bits follow their own option.
    BottomUpPicture narrow = GrayPicture(3, 2, {0, 255, 0, 255, 0, 255});
    // With 16 levels the colour number is 15 - gray / 17, so these are 0, 1, 14 and 15, packed as
    // 01 EF. With 256 levels it is 255 - gray, which gives 00 11 EE FF.
    BottomUpPicture sixteen = GrayPicture(4, 1, {255, 238, 17, 0});
    struct Case {
        const char* what;
        BottomUpPicture* picture;
        TLayout layout;
        Bytes bytes;
    };
    // The shades have colour numbers 3 2 1 0 0 0 0 3. Packed, 11 10 01 00 is E4 and 00 00 00 11 is
    // 03; with the first pixel in the low bits the same pixels give 1B and C0. Split into planes
    // they are A1 and C1, inverted 5E and 3E.
    const Case cases[] = {
        {"pages: top pixel in bit 0", &diagonal, {2, A::Pages}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}},
        {"pages --msb-first", &diagonal, {2, A::Pages, O::MsbFirst}, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}},
        {"pages four shades: two planes",
         &diagonal,
         {4, A::Pages},
         {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128}},
        {"packed: first pixel in bits 7-6", &shades, {4, A::Packed}, {0xE4, 0x03}},
        {"packed --lsb-first: bits 1-0", &shades, {4, A::Packed, O::LsbFirst}, {0x1B, 0xC0}},
        {"rows --lsb-first", &leftBlack, {2, A::Rows, O::LsbFirst}, {0x01}},
        {"rows --msb-first is the default", &leftBlack, {2, A::Rows, O::MsbFirst}, {0x80}},
        {"rows --invert", &leftBlack, {2, A::Rows, O::Natural, true}, {0x7F}},
        {"four shades --invert", &shades, {4, A::Rows, O::Natural, true}, {0x5E, 0x3E}},
        {"packed --invert", &shades, {4, A::Packed, O::Natural, true}, {0x1B, 0xFC}},
        {"padded rows keep padding bits clear", &narrow, {2, A::Rows, O::Natural, true, true}, {0x40, 0xA0}},
        {"padded rows lsb-first", &narrow, {2, A::Rows, O::LsbFirst, false, true}, {0x05, 0x02}},
        // A panel where a set bit is white: inverted pixels, padding set.
        {"padded with ones", &narrow, {2, A::Rows, O::MsbFirst, true, true, true}, {0x5F, 0xBF}},
        {"padded with ones lsb-first", &narrow, {2, A::Rows, O::LsbFirst, false, true, true}, {0xFD, 0xFA}},
        {"black-and-white tile: a byte a row",
         &diagonal,
         {2, A::Tiles},
         {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}},
        {"tile --lsb-first", &diagonal, {2, A::Tiles, O::LsbFirst}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}},
        {"packed at 2 levels: the rows' bytes", &leftBlack, {2, A::Packed}, {0x80}},
        {"packed at 16 levels: first pixel in the high nibble", &sixteen, {16, A::Packed}, {0x01, 0xEF}},
        {"packed at 16 levels --lsb-first", &sixteen, {16, A::Packed, O::LsbFirst}, {0x10, 0xFE}},
        {"packed at 16 levels --invert", &sixteen, {16, A::Packed, O::Natural, true}, {0xFE, 0x10}},
        {"packed at 256 levels: a byte a pixel", &sixteen, {256, A::Packed}, {0x00, 0x11, 0xEE, 0xFF}},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeLayout(*c.picture, c.layout), c.bytes) << c.what;
}

TEST(Layout, SizesALayoutCannotTakeAreRefused) {
    using A = TArrangement;
    // The refused sides, the multiple they need and the padded size that
    // the layout would take.
    struct Case {
        TLayout layout;
        int width, height;
        std::optional<TSizeRefusal> refusal;
        // Read only for cases that expect a refusal; the others leave them at 0.
        int paddedWidth = 0, paddedHeight = 0;
    };
    // The multiple is the number of pixels that share a byte: 8 for rows, 4 or 2 for packed pixels
    // at 4 or 16 levels, and none at 256. Pages need it in height, tiles in both sides. Padded
    // rows take any width.
    const Case cases[] = {
        {{2, A::Rows}, 12, 8, TSizeRefusal{true, false, 12, 8, 8}, 16, 8},
        {{4, A::Rows}, 4095, 1, TSizeRefusal{true, false, 4095, 1, 8}, 4096, 1},
        {{2, A::Rows}, 0, 5, std::nullopt},
        {{4, A::Rows}, 8, 3, std::nullopt},
        {{2, A::Rows, TBitOrder::Natural, false, true}, 13, 3, std::nullopt},
        {{2, A::Pages}, 13, 12, TSizeRefusal{false, true, 13, 12, 8}, 13, 16},
        {{4, A::Pages}, 13, 16, std::nullopt},
        {{4, A::Packed}, 6, 8, TSizeRefusal{true, false, 6, 8, 4}, 8, 8},
        {{4, A::Packed}, 4, 3, std::nullopt},
        {{4, A::Tiles}, 16, 12, TSizeRefusal{false, true, 16, 12, 8}, 16, 16},
        {{2, A::Packed}, 12, 8, TSizeRefusal{true, false, 12, 8, 8}, 16, 8},
        {{16, A::Packed}, 7, 3, TSizeRefusal{true, false, 7, 3, 2}, 8, 3},
        {{256, A::Packed}, 7, 3, std::nullopt},
        {{4, A::Tiles}, 12, 16, TSizeRefusal{true, false, 12, 16, 8}, 16, 16},
        {{4, A::Tiles}, 9, 7, TSizeRefusal{true, true, 9, 7, 8}, 16, 8},
        {{2, A::Tiles}, 16, 24, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<TSizeRefusal> refusal = LayoutSizeRefusal(c.layout, c.width, c.height);
        EXPECT_EQ(refusal, c.refusal) << Describe(c.layout) << " " << c.width << "x" << c.height;
        // Both optionals must hold a value before they are read; a mismatch has already been
        // reported above.
        if (refusal && c.refusal) {
            EXPECT_EQ(refusal->PaddedWidth(), c.paddedWidth);
            EXPECT_EQ(refusal->PaddedHeight(), c.paddedHeight);
            // The suggested size must itself be accepted, so that padding once is enough: 9 x 7 in
            // tiles becomes 16 x 8.
            EXPECT_FALSE(LayoutSizeRefusal(c.layout, c.paddedWidth, c.paddedHeight)) << "the padding is taken";
        }
    }
    Bytes out(64);
    EXPECT_THROW(TLayoutPacker({2, A::Rows}, 12, 8, out), std::invalid_argument);
    EXPECT_THROW(TLayoutPacker({16, A::Rows}, 8, 8, out), std::invalid_argument);
    EXPECT_THROW(TLayoutPacker({256, A::Pages}, 8, 8, out), std::invalid_argument);
    EXPECT_THROW(DecodeLayout({2, A::Pages}, 8, 8, Bytes(7)), std::invalid_argument);
    EXPECT_THROW(TLayoutPacker({4, A::Tiles}, 8, 12, out), std::invalid_argument);
}

TEST(Layout, OutputSizes) {
    using A = TArrangement;
    // 128 pixels are 16 bytes a row, times 64 rows; four shades double that with a second plane.
    EXPECT_EQ(LayoutSize({2, A::Rows}, 128, 64), 1024u);
    EXPECT_EQ(LayoutSize({4, A::Rows}, 128, 64), 2048u);
    // 65528 x 65535 in four shades: beyond 32 bits of int arithmetic.
    EXPECT_EQ(LayoutSize({4, A::Rows}, 65528, 65535), std::size_t{8191} * 65535 * 2);
    // A padded row of 13 pixels rounds up to 2 bytes. Pages instead take one byte per column for
    // every 8 rows, so 13 x 16 is 2 * 13 = 26 without any padding in width.
    EXPECT_EQ(LayoutSize({2, A::Rows, TBitOrder::Natural, false, true}, 13, 2), 4u);
    EXPECT_EQ(LayoutSize({2, A::Pages}, 13, 16), 26u);
    EXPECT_EQ(LayoutSize({4, A::Pages}, 13, 16), 52u);
    EXPECT_EQ(LayoutSize({4, A::Packed}, 12, 3), 9u);
    // 160 x 144 is 20 * 18 = 360 tiles, at two bytes for each of a tile's eight rows.
    EXPECT_EQ(LayoutSize({4, A::Tiles}, 160, 144), 360u * 16);
    EXPECT_EQ(LayoutSize({2, A::Tiles}, 16, 8), 16u);
    // The result fits in 32 bits, but the number of pixels, 65532 * 65535, is too large for a
    // signed 32-bit int, so the row size must come first or the arithmetic must be wider.
    EXPECT_EQ(LayoutSize({4, A::Packed}, 65532, 65535), std::size_t{16383} * 65535);
}

// ----- Game Boy tiles, from Pan Docs (Tile Data) ----------------------------

namespace {

constexpr int kGray[4] = {255, 192, 128, 0};  // colour number to gray level

// Takes colour numbers row by row. There must be width * height of them, each from 0 to 3, since
// neither index is checked.
BottomUpPicture ColourPicture(int width, int height, const std::vector<int>& colours) {
    BottomUpPicture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.SetGray(x, y, static_cast<std::uint8_t>(kGray[colours[static_cast<std::size_t>(y * width + x)]]));
    return picture;
}

}  // namespace

// Pan Docs' worked tile: its 16 bytes and the colour numbers they show.
TEST(Layout, GameBoyTileOfPanDocs) {
    // Each row is two bytes, low bits first. 3C and 7E are 00111100 and 01111110, which pair up
    // from the left as 0 2 3 3 3 3 2 0, the first row of the colours below.
    const Bytes bytes = {0x3C, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42,
                         0x7E, 0x5E, 0x7E, 0x0A, 0x7C, 0x56, 0x38, 0x7C};
    const std::vector<int> colours = {
        0, 2, 3, 3, 3, 3, 2, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 3, 0, 0, 0, 0, 3, 0,
        0, 3, 1, 3, 3, 3, 3, 0, 0, 1, 1, 1, 3, 1, 3, 0, 0, 3, 1, 3, 1, 3, 2, 0, 0, 2, 3, 3, 3, 2, 0, 0,
    };
    const TLayout tiles{4, TArrangement::Tiles};
    BottomUpPicture picture = ColourPicture(8, 8, colours);
    EXPECT_EQ(EncodeLayout(picture, tiles), bytes);
    EXPECT_EQ(DecodeLayout(tiles, 8, 8, bytes), Blues(picture));
}

// Tiles go left to right, then top to bottom, each whole before the next:
// a 16 x 16 picture whose four tiles are each one colour.
TEST(Layout, TilesInReadingOrder) {
    std::vector<int> colours(256);
    // Each pixel gets the number of its tile: 0 and 1 in the upper half, 2 and 3 in the lower.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) colours[static_cast<std::size_t>(y * 16 + x)] = (y / 8) * 2 + x / 8;
    BottomUpPicture picture = ColourPicture(16, 16, colours);
    Bytes expected;
    // A tile of one colour repeats the same two bytes eight times: 00 00, then FF 00, 00 FF and FF
    // FF. Had the packer gone along whole picture rows, the bytes of tiles 0 and 1 would alternate
    // instead.
    for (int colour = 0; colour < 4; ++colour)
        for (int row = 0; row < 8; ++row) {
            expected.push_back(colour & 1 ? 0xFF : 0x00);
            expected.push_back(colour & 2 ? 0xFF : 0x00);
        }
    EXPECT_EQ(EncodeLayout(picture, TLayout{4, TArrangement::Tiles}), expected);
}
