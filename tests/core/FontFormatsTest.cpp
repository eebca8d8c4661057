// The font writers: the Granulon font table read back as the README
// describes it, the GFXfont's bits and limits, and the preview sheet.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "FontFormats.h"
#include "Layout.h"

using namespace granulon;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Gray holds one byte per pixel, row after row, and must have width * height entries, since
// nothing here checks it. The metrics come last and default to zero, so a case names them only
// where they matter.
TFontGlyph Glyph(char32_t codePoint, int width, int height, std::vector<std::uint8_t> gray, int advance = 0,
                 int xOffset = 0, int yOffset = 0) {
    TFontGlyph glyph;
    glyph.CodePoint = codePoint;
    glyph.Width = width;
    glyph.Height = height;
    glyph.XAdvance = advance;
    glyph.XOffset = xOffset;
    glyph.YOffset = yOffset;
    glyph.Gray = std::move(gray);
    return glyph;
}

// Random glyphs in the mode's levels, with empty ones and odd sizes among them.
TFontTable RandomFont(bool four, std::mt19937& random) {
    const std::uint8_t levels4[] = {0, 128, 192, 255};
    // Sides from 0 to 19 give empty glyphs, exact multiples of 8 and every remainder in between.
    // Offsets go below zero so that the table's signed fields are put to use.
    std::uniform_int_distribution<int> side(0, 19), level(0, 3), offset(-20, 20);
    TFontTable font;
    font.YAdvance = 23;
    char32_t codePoint = 0x20;
    for (int i = 0; i < 40; ++i) {
        // Each step is 1, 1001, 2001 or 3001, so the code points strictly rise and never repeat.
        // After 40 steps the largest possible is 32 + 40 * 3001 = 120072, which needs more than 16
        // bits and is still below the Unicode maximum.
        codePoint += static_cast<char32_t>(1 + level(random) * 1000);
        // Glyphs 0, 7, 14 and so on are forced to height 0, so empty ones do not depend on chance.
        const int width = side(random), height = i % 7 == 0 ? 0 : side(random);
        std::vector<std::uint8_t> gray;
        for (int p = 0; p < width * height; ++p)
            gray.push_back(four ? levels4[level(random)] : (level(random) < 2 ? 0 : 255));
        // A height of 0 also clears the width, whereas a width of 0 may keep its height. A reader
        // therefore has to treat a glyph as empty when either side is zero.
        font.Glyphs.push_back(Glyph(codePoint, height == 0 ? 0 : width, height == 0 ? 0 : height,
                                    height == 0 ? std::vector<std::uint8_t>{} : gray, side(random), offset(random),
                                    offset(random)));
    }
    return font;
}

// Reads count bytes, at most 4, as a little-endian number, starting at the most significant one:
// 17 00 in hex gives 0x0017 = 23. The at() call throws past the end, so a truncated file fails the
// test instead of being read out of bounds.
std::uint32_t Little(const Bytes& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}
// The cast to 16 bits brings the sign back: bytes FE FF read as 0xFFFE and become -2.
int Signed16(const Bytes& bytes, std::size_t at) { return static_cast<std::int16_t>(Little(bytes, at, 2)); }

// The padded cell of a glyph as gray levels: white right of and below it.
Bytes PaddedGray(const TFontGlyph& glyph, int cellWidth, int cellHeight) {
    // The cell must be at least as large as the glyph. It starts out all white, and the copy below
    // steps by cellWidth in the target but by glyph.Width in the source.
    Bytes gray(static_cast<std::size_t>(cellWidth) * static_cast<std::size_t>(cellHeight), 255);
    for (int y = 0; y < glyph.Height; ++y)
        for (int x = 0; x < glyph.Width; ++x)
            gray[static_cast<std::size_t>(y * cellWidth + x)] =
                glyph.Gray[static_cast<std::size_t>(y * glyph.Width + x)];
    return gray;
}

// The text between "NAME[] PROGMEM = {" and "};" as bytes.
Bytes HexArray(const std::string& text, const std::string& name) {
    // If the array is not found, both searches give npos, the loop does not run and the result is
    // empty, on top of the failure reported here.
    std::size_t at = text.find(name + "[] PROGMEM = {");
    EXPECT_NE(at, std::string::npos) << name;
    const std::size_t end = text.find("};", at);
    Bytes bytes;
    // The bound on end keeps out hex numbers after the array, such as the code points in the glyph
    // table. Each value must have exactly two digits, because the step of 4 skips "0xF7" as a
    // whole.
    while ((at = text.find("0x", at)) < end) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at + 2, 2), nullptr, 16)));
        at += 4;
    }
    return bytes;
}

}  // namespace

// A reader that follows the README alone finds every glyph's metrics and,
// decoding its bitmap with the layout the header names, the glyph padded
// with white: for every mode and layout option, on random glyphs.
TEST(FontTable, ReadsBackAsTheReadmeDescribesIt) {
    std::mt19937 random(7);
    // Packed is combined with four levels only, so the loops give 3 * 3 * 2 = 18 layouts for two
    // levels and 4 * 3 * 2 = 24 for four, before the three padded ones are added.
    std::vector<TLayout> layouts;
    for (bool four : {false, true})
        for (auto arrangement : {TArrangement::Rows, TArrangement::Pages, TArrangement::Packed, TArrangement::Tiles})
            for (auto order : {TBitOrder::Natural, TBitOrder::MsbFirst, TBitOrder::LsbFirst})
                for (bool invert : {false, true})
                    if (arrangement != TArrangement::Packed || four)
                        layouts.push_back({four ? 4 : 2, arrangement, order, invert});
    // Rows padded by the layout itself, with 0 or 1 bits (the targets xbm, adafruit-gfx, gxepd2).
    layouts.push_back({2, TArrangement::Rows, TBitOrder::LsbFirst, false, true});
    layouts.push_back({2, TArrangement::Rows, TBitOrder::MsbFirst, true, true, true});
    layouts.push_back({4, TArrangement::Rows, TBitOrder::Natural, false, true, true});
    for (const TLayout& layout : layouts) {
        const bool four = (layout.Levels == 4), invert = layout.Invert;
        const TArrangement arrangement = layout.Arrangement;
        const TBitOrder order = layout.BitOrder;
        SCOPED_TRACE(std::to_string(four) + " " + std::to_string(static_cast<int>(arrangement)) + " " +
                     std::to_string(static_cast<int>(order)) + " " + std::to_string(invert) + " " +
                     std::to_string(layout.PadRows) + std::to_string(layout.PadOnes));
        // The generator runs on from layout to layout, so each one gets a different font, while
        // the fixed seed repeats the same sequence in the next run.
        const TFontTable font = RandomFont(four, random);
        const Bytes file = FontTableBytes(layout, font);
        ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "GRFT");
        EXPECT_EQ(file[4], 1);
        const unsigned flags = file[5];
        EXPECT_EQ(flags & 3, static_cast<unsigned>(arrangement));
        EXPECT_EQ((flags >> 2) & 1, four ? 1u : 0u);
        // The file stores the resolved bit order, which depends on the whole layout. The BitOrder
        // option itself has three values and would not fit in this one bit.
        EXPECT_EQ((flags >> 3) & 1, FirstPixelInLowBit(layout) ? 1u : 0u);
        EXPECT_EQ((flags >> 4) & 1, invert ? 1u : 0u);
        EXPECT_EQ((flags >> 5) & 1, layout.PadRows ? 1u : 0u);
        // There is no mask here, so the comparison also requires the top bit of the flags to be
        // zero.
        EXPECT_EQ(flags >> 6, layout.PadOnes ? 1u : 0u);
        EXPECT_EQ(Little(file, 6, 2), 23u);
        const std::uint32_t count = Little(file, 8, 4);
        ASSERT_EQ(count, font.Glyphs.size());
        // A header of 16 bytes is followed by 20 bytes per glyph and then the bitmaps: for 40
        // glyphs these start at 16 + 800 = 816. The size check stops the test before any entry of
        // a file with the wrong length is read.
        const std::size_t bitmaps = 16 + 20 * std::size_t{count};
        ASSERT_EQ(file.size(), bitmaps + Little(file, 12, 4));
        for (std::uint32_t i = 0; i < count; ++i) {
            const TFontGlyph& glyph = font.Glyphs[i];
            const std::size_t at = 16 + 20 * std::size_t{i};
            EXPECT_EQ(Little(file, at, 4), static_cast<std::uint32_t>(glyph.CodePoint));
            const int width = static_cast<int>(Little(file, at + 8, 2));
            const int height = static_cast<int>(Little(file, at + 10, 2));
            EXPECT_EQ(width, glyph.Width);
            EXPECT_EQ(height, glyph.Height);
            EXPECT_EQ(Signed16(file, at + 12), glyph.XAdvance);
            EXPECT_EQ(Signed16(file, at + 14), glyph.XOffset);
            EXPECT_EQ(Signed16(file, at + 16), glyph.YOffset);
            EXPECT_EQ(Little(file, at + 18, 2), 0u);
            // The cell by the README's rule for this arrangement.
            int cellWidth = width, cellHeight = height;
            // The cell is worked out here instead of calling GlyphCell, so that the writer is not
            // measured against itself. A row 13 wide becomes (13 + 7) / 8 * 8 = 16. With PadRows
            // the width stays 13, because the layout fills up the last byte itself.
            if (arrangement == TArrangement::Rows && !layout.PadRows) cellWidth = (width + 7) / 8 * 8;
            if (arrangement == TArrangement::Pages || arrangement == TArrangement::Tiles)
                cellHeight = (height + 7) / 8 * 8;
            if (arrangement == TArrangement::Tiles) cellWidth = (width + 7) / 8 * 8;
            // Two bits per pixel put four pixels in a byte, so a width of 5 becomes 8.
            if (arrangement == TArrangement::Packed) cellWidth = (width + 3) / 4 * 4;
            const std::size_t start = bitmaps + Little(file, at + 4, 4);
            // Offsets count from the start of the bitmaps. at + 24 is the offset field of the next
            // entry, 20 bytes on plus 4, so each bitmap must end where the next begins, and the
            // last one at the end of the file.
            const std::size_t end = i + 1 < count ? bitmaps + Little(file, at + 24, 4) : file.size();
            // An empty glyph takes no bytes, so its offset equals the next one's and there is
            // nothing to decode.
            if (width == 0 || height == 0) {
                EXPECT_EQ(start, end);
                continue;
            }
            const std::span<const std::uint8_t> bytes(file.data() + start, end - start);
            ASSERT_EQ(bytes.size(), LayoutSize(layout, cellWidth, cellHeight));
            // Comparing the whole cell also proves the padding: it must decode to white, with
            // inverted bits too.
            EXPECT_EQ(DecodeLayout(layout, cellWidth, cellHeight, bytes), PaddedGray(glyph, cellWidth, cellHeight))
                << "U+" << std::hex << static_cast<unsigned>(glyph.CodePoint);
        }
    }
}

TEST(FontTable, CellsTheLayoutsTake) {
    const TLayout rows{}, pages{2, TArrangement::Pages}, packed{4, TArrangement::Packed}, tiles{4, TArrangement::Tiles},
        padded{2, TArrangement::Rows, TBitOrder::MsbFirst, false, true};
    // Expected cells written out by hand, next to the rounding in the test above. A glyph with one
    // side zero gets a cell of 0 by 0, not a rounded strip: 0 by 7 in rows and 3 by 0 in pages
    // both vanish.
    const struct {
        TLayout layout;
        int width, height, cellWidth, cellHeight;
    } cases[] = {
        {rows, 5, 7, 8, 7},   {rows, 8, 1, 8, 1},   {rows, 9, 3, 16, 3},  {pages, 5, 7, 5, 8},    {pages, 3, 16, 3, 16},
        {pages, 1, 9, 1, 16}, {packed, 5, 7, 8, 7}, {packed, 4, 3, 4, 3}, {rows, 0, 7, 0, 0},     {pages, 3, 0, 0, 0},
        {tiles, 5, 9, 8, 16}, {tiles, 8, 8, 8, 8},  {padded, 5, 7, 5, 7}, {padded, 13, 1, 13, 1},
    };
    for (const auto& c : cases) {
        const TGlyphCell cell = GlyphCell(c.layout, c.width, c.height);
        EXPECT_EQ(cell.Width, c.cellWidth) << c.width << "x" << c.height;
        EXPECT_EQ(cell.Height, c.cellHeight) << c.width << "x" << c.height;
    }
}

// Glyph bits follow each other without row padding, each glyph starting on
// a byte; code points between two glyphs get empty entries.
TEST(GfxFont, BitsPackedOnWithEmptyEntriesInGaps) {
    TFontTable font;
    font.YAdvance = 9;
    font.Glyphs.push_back(Glyph('A', 3, 3, {0, 0, 0, 0, 255, 0, 0, 0, 0}, 4, 0, -2));             // 111 101 111
    font.Glyphs.push_back(Glyph('C', 5, 2, {0, 255, 0, 255, 0, 255, 0, 255, 0, 255}, 6, 1, -1));  // 10101 01010
    const std::string text = GfxFontHeader({"f", "f.ttf", "--bw", 0, 0}, font);
    // Black is a 1 bit. The 9 bits of A run on as 11110111 1 and fill up to F7 80, and the 10 bits
    // of C give 10101010 10, which is AA 80.
    EXPECT_EQ(HexArray(text, "fBitmaps"), (Bytes{0xF7, 0x80, 0xAA, 0x80}));
    // The columns are bitmap offset, width, height, advance, x offset and y offset.
    EXPECT_NE(text.find("{     0,   3,   3,   4,    0,   -2 },  /* 0x41 'A' */"), std::string::npos) << text;
    // Adafruit GFX finds a glyph by its code point minus the first one, so B needs an entry to
    // keep C in its place. It takes no bitmap bytes and shares offset 2 with C.
    EXPECT_NE(text.find("{     2,   0,   0,   0,    0,    0 },  /* 0x42 'B' */"), std::string::npos) << text;
    EXPECT_NE(text.find("{     2,   5,   2,   6,    1,   -1 }   /* 0x43 'C' */"), std::string::npos) << text;
    EXPECT_NE(text.find("0x41, 0x43, 9"), std::string::npos) << text;
    EXPECT_NE(text.find("#ifndef _GFXFONT_H_"), std::string::npos);
}

TEST(GfxFont, WhatItCannotHoldIsRefusedWithTheRemedy) {
    const auto one = [](TFontGlyph glyph) {
        TFontTable font;
        font.YAdvance = 10;
        font.Glyphs.push_back(std::move(glyph));
        return font;
    };
    const auto limit = [](const TFontTable& font) { return GfxFontRefusal(font).Limit; };
    // This glyph passes, so each refusal below comes from the one thing changed there.
    EXPECT_EQ(limit(one(Glyph('A', 1, 1, {0}, 2, 0, -1))), TGfxLimit::Fits);
    EXPECT_EQ(limit(TFontTable{}), TGfxLimit::NoGlyph);
    const TGfxRefusal wide = GfxFontRefusal(one(Glyph(0x10000, 1, 1, {0})));
    EXPECT_EQ(wide.Limit, TGfxLimit::CodePoint);
    EXPECT_EQ(wide.CodePoint, 0x10000u);
    // 256 is the first line height that no longer fits in one byte.
    TFontTable tall = one(Glyph('A', 1, 1, {0}));
    tall.YAdvance = 256;
    EXPECT_EQ(GfxFontRefusal(tall).Limit, TGfxLimit::LineHeight);
    EXPECT_EQ(GfxFontRefusal(tall).Value, 256u);
    // Each glyph breaks one limit: the width and the advance are one past 255, the y offset is one
    // below -128.
    for (const TFontGlyph& glyph :
         {Glyph('A', 256, 1, Bytes(256, 0)), Glyph('A', 1, 1, {0}, 2, 0, -129), Glyph('A', 1, 1, {0}, 256)}) {
        const TGfxRefusal beyond = GfxFontRefusal(one(glyph));
        EXPECT_EQ(beyond.Limit, TGfxLimit::Glyph);
        EXPECT_EQ(beyond.CodePoint, U'A');
    }
    TFontTable big;
    big.YAdvance = 10;
    // One glyph has 60 * 30 = 1800 bits, or 225 bytes, and is fine alone. 300 of them make 67500
    // bytes, more than a 16-bit offset can reach.
    for (char32_t c = 0; c < 300; ++c) big.Glyphs.push_back(Glyph(c, 60, 30, Bytes(1800, 0)));
    EXPECT_EQ(GfxFontRefusal(big).Limit, TGfxLimit::BitmapBytes);
    EXPECT_EQ(GfxFontRefusal(big).Value, 67500u);
}

// Each refused case differs from the accepted one in a single property: format, levels,
// arrangement, bit order or inversion.
TEST(FontFile, ChoosesTheGfxFontOnlyForAPlainBlackAndWhiteHeader) {
    EXPECT_TRUE(WritesGfxFont(TOutputFormat::CHeader, TLayout{}));
    EXPECT_FALSE(WritesGfxFont(TOutputFormat::Bin, TLayout{}));
    EXPECT_FALSE(WritesGfxFont(TOutputFormat::CHeader, TLayout{4}));
    EXPECT_FALSE(WritesGfxFont(TOutputFormat::CHeader, TLayout{2, TArrangement::Pages}));
    EXPECT_FALSE(WritesGfxFont(TOutputFormat::CHeader, TLayout{2, TArrangement::Rows, TBitOrder::LsbFirst}));
    EXPECT_FALSE(WritesGfxFont(TOutputFormat::CHeader, TLayout{2, TArrangement::Rows, TBitOrder::Natural, true}));
}

// The whole sheet of a one-glyph font, pixel by pixel: the frame, the code
// point in the digit font and the glyph on the baseline below it.
TEST(FontSheet, OneGlyphPixelByPixel) {
    TFontTable font;
    font.YAdvance = 4;
    font.Glyphs.push_back(Glyph(0x4A7, 2, 3, {0, 128, 192, 255, 0, 0}, 3, 1, -2));
    const TGraySheet sheet = FontSheet(font);
    // The digits begin in column 3, which is also the pen position, so an x offset of 1 puts the
    // glyph in column 4. Its baseline is row 12, counted from 0, and the y offset of -2 puts its
    // top in row 10. The code point is padded to four digits, 04A7.
    const char* expected[] = {
        ":::::::::::::::::::::", ":                   :", ":                   :", ":  ### # #  #  ###  :",
        ":  # # # # # #   #  :", ":  # # ### ###   #  :", ":  # #   # # #   #  :", ":  ###   # # #   #  :",
        ":                   :", ":                   :", ":   #o              :", ":   .               :",
        ":   ##              :", ":                   :", ":                   :", ":::::::::::::::::::::",
    };
    // Drawing the sheet as text makes a failure show both pictures, not just a differing byte.
    std::string drawn;
    for (int y = 0; y < sheet.Height; ++y) {
        for (int x = 0; x < sheet.Width; ++x) {
            const std::uint8_t g = sheet.Gray[static_cast<std::size_t>(y * sheet.Width + x)];
            drawn += g == 0 ? '#' : g == 128 ? 'o' : g == 192 ? '.' : g == 224 ? ':' : ' ';
        }
        drawn += '\n';
    }
    std::string want;
    for (const char* line : expected) want += std::string(line) + '\n';
    EXPECT_EQ(drawn, want);
    // The size computed from the font alone must agree with the sheet actually drawn, here 21 by
    // 16.
    EXPECT_EQ(FontSheetSize(font), (std::pair<std::int64_t, std::int64_t>{sheet.Width, sheet.Height}));
}
