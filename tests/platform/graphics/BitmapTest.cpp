// TBitmap: formats and row layout, conversion to 24 bits keeping the
// picture's appearance, independent copies, and the size limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Bitmap.h"
#include "Exceptions.h"
#include "TestSupport.h"

namespace granulon::test {
namespace {

// Later tests lean on this default when they call SetSize without choosing a format.
TEST(Bitmap, NewBitmapIsEmptyAnd24Bit) {
    const TBitmap bitmap;
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
}

// The bits of a row are rounded up to whole 32-bit words: 33 pixels of 1 bit need two words, so 8
// bytes; 5 pixels of 24 bits fill 15 bytes, so 16.
TEST(Bitmap, RowsArePaddedToFourBytes) {
    const struct {
        int width;
        TPixelFormat format;
        std::size_t stride;
    } cases[] = {{1, TPixelFormat::pf1bit, 4},   {33, TPixelFormat::pf1bit, 8}, {9, TPixelFormat::pf4bit, 8},
                 {5, TPixelFormat::pf8bit, 8},   {1, TPixelFormat::pf24bit, 4}, {5, TPixelFormat::pf24bit, 16},
                 {3, TPixelFormat::pf32bit, 12}, {0, TPixelFormat::pf24bit, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(TBitmap::StrideFor(c.width, c.format), c.stride) << c.width;
        TBitmap bitmap;
        bitmap.SetPixelFormat(c.format);
        bitmap.SetSize(c.width, 3);
        EXPECT_EQ(bitmap.BytesPerLine(), c.stride);
        // A bitmap of width 0 has no pixels, so its rows are not asked for.
        if (c.width > 0) {
            // The positive distance also fixes the order in memory: row 1 comes directly after row
            // 0, at the higher address.
            EXPECT_EQ(bitmap.ScanLine(1) - bitmap.ScanLine(0), static_cast<std::ptrdiff_t>(c.stride));
        }
    }
}

// An indexed picture of each depth, with pixels chosen to use the first,
// the last and a middle entry, converts to the colours its palette gives.
TEST(Bitmap, IndexedToTwentyFourBitsKeepsTheColours) {
    struct Case {
        TPixelFormat format;
        std::vector<std::uint8_t> row;  // first row's bytes
        std::vector<int> indices;       // the pixels they hold
    };
    // Pixels are packed from the high bits down. In 1 bit, 1011'0000 gives pixels 0 to 7 and the
    // top bit of the second byte gives pixel 8; in 4 bits, 0x7A gives 7 then 10, and the low half
    // of 0x30 lies beyond the fifth pixel.
    const Case cases[] = {
        {TPixelFormat::pf1bit, {0b1011'0000, 0b1000'0000}, {1, 0, 1, 1, 0, 0, 0, 0, 1}},
        {TPixelFormat::pf4bit, {0xF0, 0x7A, 0x30}, {15, 0, 7, 10, 3}},
        {TPixelFormat::pf8bit, {255, 0, 128, 7}, {255, 0, 128, 7}},
    };
    for (const Case& c : cases) {
        const int bits = BitsPerPixel(c.format);
        SCOPED_TRACE(bits);
        std::vector<TRGBQuad> palette;
        // The first component equals the index, so no two entries are alike and a wrongly read
        // index shows as a wrong colour. Entry 128 is (128, 127, 128), since 896 wraps to 128.
        for (int i = 0; i < (1 << bits); ++i)
            palette.push_back(Rgb(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                  static_cast<std::uint8_t>(i * 7)));
        TBitmap bitmap;
        bitmap.SetPixelFormat(c.format);
        bitmap.SetPalette(palette);
        // The second row is never written: its zero bytes are index 0, which the loop below
        // expects to appear as palette[0].
        bitmap.SetSize(static_cast<int>(c.indices.size()), 2);
        std::copy(c.row.begin(), c.row.end(), bitmap.ScanLine(0));

        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
        ASSERT_EQ(bitmap.Width(), static_cast<int>(c.indices.size()));
        EXPECT_EQ(bitmap.Height(), 2);
        for (std::size_t x = 0; x < c.indices.size(); ++x) {
            const TRGBQuad expected = palette[static_cast<std::size_t>(c.indices[x])];
            // A 24-bit pixel takes three bytes, in the order of the first three members of
            // TRGBQuad.
            const std::uint8_t* p = bitmap.ScanLine(0) + 3 * x;
            EXPECT_EQ((TRGBQuad{p[0], p[1], p[2], 0}), expected) << x;
            EXPECT_EQ(bitmap.PixelColor(static_cast<int>(x), 1), palette[0]);
        }
    }
}

TEST(Bitmap, ThirtyTwoToTwentyFourBitsDropsTheFourthByte) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    bitmap.SetSize(2, 1);
    const std::uint8_t pixels[] = {1, 2, 3, 99, 4, 5, 6, 99};
    std::copy(std::begin(pixels), std::end(pixels), bitmap.ScanLine(0));
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    const std::uint8_t* row = bitmap.ScanLine(0);
    // Two pixels fill 6 bytes of an 8-byte row; the two padding bytes are left out of the
    // comparison.
    EXPECT_EQ(std::vector<std::uint8_t>(row, row + 6), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    // Going back to 32 bits cannot recover the 99: the fourth byte is expected to be zero.
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    EXPECT_EQ(bitmap.PixelColor(1, 0), (TRGBQuad{4, 5, 6, 0}));
}

TEST(Bitmap, TrueColourCannotBecomeIndexed) {
    TBitmap bitmap;
    bitmap.SetSize(1, 1);
    EXPECT_THROW(bitmap.SetPixelFormat(TPixelFormat::pf8bit), EInvalidGraphic);
    // The refused conversion must leave the format as it was.
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
}

TEST(Bitmap, ResizingKeepsTheCommonArea) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    bitmap.ScanLine(0)[0] = 10;
    // Byte 5 is the last byte of pixel 1, so the 20 lies in the row that the next SetSize cuts
    // off.
    bitmap.ScanLine(1)[5] = 20;
    // The row grows from 8 to 12 bytes, so the pixels kept have to be moved by row and not as one
    // block.
    bitmap.SetSize(3, 1);
    EXPECT_EQ(bitmap.ScanLine(0)[0], 10);
    EXPECT_EQ(bitmap.PixelColor(2, 0), (TRGBQuad{}));
    // Row 1 comes back as a new row: the 20 it held before the cut must not reappear.
    bitmap.SetHeight(2);
    EXPECT_EQ(bitmap.ScanLine(1)[5], 0) << "new pixels are zero";
}

TEST(Bitmap, AssignMakesAnIndependentCopy) {
    TBitmap source;
    source.SetPixelFormat(TPixelFormat::pf8bit);
    // Two entries are enough for an 8-bit picture as long as its pixels use no index above 1; the
    // palette is not expected to grow to 256.
    source.SetPalette({Rgb(1, 2, 3), Rgb(4, 5, 6)});
    source.SetSize(3, 2);
    source.ScanLine(1)[2] = 1;

    TBitmap copy;
    // Gives the copy another size and format first, so that Assign has to replace both.
    copy.SetSize(10, 10);
    copy.Assign(source);
    EXPECT_EQ(copy.Width(), 3);
    EXPECT_EQ(copy.Height(), 2);
    EXPECT_EQ(copy.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(copy.Palette(), source.Palette());
    EXPECT_EQ(copy.PixelColor(2, 1), Rgb(4, 5, 6));

    // Writing to the copy, or converting it, leaves the source alone.
    copy.ScanLine(1)[2] = 0;
    copy.ScanLine(0)[0] = 1;
    // Conversion rewrites the copy's pixels and format, which would show in the source if the two
    // shared storage.
    copy.SetPixelFormat(TPixelFormat::pf24bit);
    copy.ScanLine(0)[0] = 77;
    EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(source.PixelColor(2, 1), Rgb(4, 5, 6));
    EXPECT_EQ(source.PixelColor(0, 0), Rgb(1, 2, 3));
    EXPECT_EQ(source.Palette().size(), 2u);

    // Assigning a bitmap to itself must keep its pixels; clearing the target before reading the
    // source would lose the 77.
    copy.Assign(copy);
    EXPECT_EQ(copy.ScanLine(0)[0], 77);
}

// Copying a picture of the size already held writes over the same memory,
// whatever the formats, so Convert run again touches no fresh pages.
TEST(Bitmap, CopiesOfTheSameSizeKeepThePixelMemory) {
    TBitmap source;
    source.SetSize(5, 3);
    // Five 24-bit pixels take bytes 0 to 14 of a 16-byte row, so this is the last colour byte of
    // the picture.
    source.ScanLine(2)[14] = 200;
    TBitmap copy;
    copy.Assign(source);
    const std::uint8_t* memory = copy.ScanLine(0);
    // Changes the source so that the second Assign has something new to carry over: an unchanged
    // address alone would not prove that the pixels were copied.
    source.ScanLine(0)[0] = 7;
    copy.Assign(source);
    EXPECT_EQ(copy.ScanLine(0), memory);
    EXPECT_EQ(copy.ScanLine(0)[0], 7);
    EXPECT_EQ(copy.ScanLine(2)[14], 200);

    TBitmap indexed;
    indexed.SetPixelFormat(TPixelFormat::pf8bit);
    indexed.SetPalette({Rgb(1, 2, 3), Rgb(4, 5, 6)});
    indexed.SetSize(5, 3);
    indexed.ScanLine(1)[4] = 1;
    // The source has 8-bit rows, but the result is again 5 x 3 in 24 bits, so it fits the memory
    // already held.
    copy.AssignAs(indexed, TPixelFormat::pf24bit);
    EXPECT_EQ(copy.ScanLine(0), memory);
    EXPECT_EQ(copy.PixelColor(4, 1), Rgb(4, 5, 6));
    EXPECT_EQ(copy.PixelColor(0, 0), Rgb(1, 2, 3));
    EXPECT_EQ(copy.ScanLine(0)[15], 0) << "row padding is cleared";
    EXPECT_TRUE(copy.Palette().empty());

    // Rows of 6 pixels need 20 bytes instead of 16, so the address is not compared here, just the
    // size and the last pixel.
    TBitmap larger;
    larger.SetSize(6, 3);
    copy.Assign(larger);
    EXPECT_EQ(copy.Width(), 6);
    EXPECT_EQ(copy.PixelColor(5, 2), (TRGBQuad{}));
}

// AssignAs gives exactly what Assign then SetPixelFormat give, from every
// format, into a bitmap that held another picture before.
TEST(Bitmap, AssignAsEqualsAssignThenConvert) {
    for (const TPixelFormat from : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                                    TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        for (const TPixelFormat to : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
            // Puts both depths in one number: 8 to 24 bits is traced as 824.
            SCOPED_TRACE(BitsPerPixel(from) * 100 + BitsPerPixel(to));
            TBitmap source;
            if (BitsPerPixel(from) <= 8) {
                std::vector<TRGBQuad> palette;
                // Fills the palette for the whole depth, so that any byte written below names an
                // existing entry. The second component is the index itself, which keeps entries
                // distinct where i * 3 wraps.
                for (int i = 0; i < (1 << BitsPerPixel(from)); ++i)
                    palette.push_back(Rgb(static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(i), 9));
                source.SetPixelFormat(from);
                source.SetPalette(palette);
            } else {
                source.SetPixelFormat(from);
            }
            source.SetSize(7, 4);
            // Writes whole rows, padding included. Seven pixels leave unused bits or bytes at the
            // end of a row in every format but 32 bits, and these must not leak into the result.
            for (int y = 0; y < 4; ++y)
                for (std::size_t i = 0; i < source.BytesPerLine(); ++i)
                    source.ScanLine(y)[i] = static_cast<std::uint8_t>(31 * y + 17 * i);

            TBitmap expected;
            expected.Assign(source);
            expected.SetPixelFormat(to);
            TBitmap actual;
            actual.SetSize(7, 4);
            // Marks the old picture with 0xEE, so that a byte AssignAs fails to write differs from
            // the expected one.
            for (int y = 0; y < 4; ++y) std::fill_n(actual.ScanLine(y), actual.BytesPerLine(), std::uint8_t{0xEE});
            actual.AssignAs(source, to);
            ASSERT_EQ(actual.PixelFormat(), to);
            ASSERT_EQ(actual.BytesPerLine(), expected.BytesPerLine());
            // Compares full rows, so the padding has to agree as well as the pixels.
            for (int y = 0; y < 4; ++y)
                EXPECT_TRUE(
                    std::equal(actual.ScanLine(y), actual.ScanLine(y) + actual.BytesPerLine(), expected.ScanLine(y)))
                    << "row " << y;
        }
    }
}

TEST(Bitmap, SizeLimitRefusesWithoutChangingTheBitmap) {
    TBitmap bitmap;
    bitmap.SetSize(4, 3);
    bitmap.ScanLine(2)[0] = 9;
    // A negative width is refused with the same exception as a size too large.
    const std::pair<int, int> tooLarge[] = {
        {static_cast<int>(kMaxBitmapSide) + 1, 1}, {1, static_cast<int>(kMaxBitmapSide) + 1}, {16385, 16385}, {-1, 1}};
    for (const auto& [w, h] : tooLarge) {
        EXPECT_THROW(bitmap.SetSize(w, h), EOutOfResources) << w << " x " << h;
        // Checked after each refusal: the size has to be judged before the old pixels are released
        // or the dimensions changed.
        EXPECT_EQ(bitmap.Width(), 4);
        EXPECT_EQ(bitmap.Height(), 3);
        EXPECT_EQ(bitmap.ScanLine(2)[0], 9);
    }
    EXPECT_THROW(bitmap.SetWidth(static_cast<int>(kMaxBitmapSide) + 1), EOutOfResources);
    EXPECT_THROW(bitmap.SetHeight(static_cast<int>(kMaxBitmapSide) + 1), EOutOfResources);
    // The message gives the size asked for, not the 4 x 3 that the bitmap keeps.
    try {
        bitmap.SetSize(70000, 2);
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), "Image trop grande (70000 x 2 pixels)");
    }
    // The largest side is allowed on its own.
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    // At four bytes a pixel, this is the longest row among the formats tested here.
    bitmap.SetSize(static_cast<int>(kMaxBitmapSide), 1);
    EXPECT_EQ(bitmap.Width(), kMaxBitmapSide);
}

}  // namespace
}  // namespace granulon::test
