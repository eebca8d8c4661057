// The 24-bit BMP writer: the exact bytes, and a round trip through the loader.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "BmpWriter.h"
#include "CliSupport.h"
#include "Exceptions.h"
#include "Picture.h"

namespace granulon::test {
namespace {

// Reads four bytes, lowest first. The top byte is widened to unsigned before its shift, because as
// an int a value of 128 or more would run into the sign bit. The index is unchecked, so at + 3
// must lie inside b.
std::uint32_t Get32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}
std::uint16_t Get16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

TEST(BmpWriter, WritesBottomUpRowsWithZeroPadding) {
    // 3 pixels: 9 bytes a row, padded to 12. Garbage in the bitmap's own row
    // padding must not reach the file.
    TBitmap bitmap = MakeBitmap(3, 2, [](int x, int y) {
        // The 18 colour bytes all differ, so a swapped channel, pixel or row shows up: x = 2, y =
        // 1 gives 12, 112, 212, the last triple of the bottom row.
        const auto v = static_cast<std::uint8_t>(10 * y + x);
        return TRGBQuad{v, static_cast<std::uint8_t>(v + 100), static_cast<std::uint8_t>(v + 200), 0};
    });
    for (int y = 0; y < 2; ++y) std::memset(bitmap.ScanLine(y) + 9, 0xEE, bitmap.BytesPerLine() - 9);

    const Bytes file = EncodeBitmap24(bitmap);
    // 14 bytes of file header and 40 of info header, then two padded rows.
    ASSERT_EQ(file.size(), 54u + 2 * 12);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Get32(file, 2), file.size());
    EXPECT_EQ(Get32(file, 10), 54u);  // pixels right after the headers
    EXPECT_EQ(Get32(file, 14), 40u);  // BITMAPINFOHEADER
    EXPECT_EQ(Get32(file, 18), 3u);
    EXPECT_EQ(Get32(file, 22), 2u);  // positive: bottom-up
    EXPECT_EQ(Get16(file, 26), 1u);
    EXPECT_EQ(Get16(file, 28), 24u);
    EXPECT_EQ(Get32(file, 30), 0u);  // BI_RGB
    // Image size with padding counted: 2 rows of 12 bytes.
    EXPECT_EQ(Get32(file, 34), 24u);
    EXPECT_EQ(Get32(file, 46), 0u);  // no colour table
    const Bytes rows(file.begin() + 54, file.end());
    const Bytes expected = {
        10, 110, 210, 11, 111, 211, 12, 112, 212, 0, 0, 0,  // bottom row (y = 1) first
        0,  100, 200, 1,  101, 201, 2,  102, 202, 0, 0, 0,
    };
    EXPECT_EQ(rows, expected);
}

TEST(BmpWriter, ConvertsOtherFormatsWithoutTouchingTheCaller) {
    TBitmap indexed;
    indexed.SetPixelFormat(TPixelFormat::pf8bit);
    indexed.SetPalette({{1, 2, 3, 0}, {40, 50, 60, 0}});
    indexed.SetSize(4, 1);
    // Only pixels 1 and 3 are set, so the indices run 0, 1, 0, 1 and the two palette entries
    // alternate in the output.
    indexed.ScanLine(0)[1] = 1;
    indexed.ScanLine(0)[3] = 1;

    const Bytes file = EncodeBitmap24(indexed);
    EXPECT_EQ(Get16(file, 28), 24u);
    const Bytes pixels(file.begin() + 54, file.end());
    // Four pixels fill 12 bytes, already a multiple of four, so no padding follows.
    EXPECT_EQ(pixels, (Bytes{1, 2, 3, 40, 50, 60, 1, 2, 3, 40, 50, 60}));
    EXPECT_EQ(indexed.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(indexed.ScanLine(0)[1], 1);
}

TEST(BmpWriter, EmptyBitmapIsHeadersOnly) {
    const Bytes file = EncodeBitmap24(TBitmap{});
    ASSERT_EQ(file.size(), 54u);
    EXPECT_EQ(Get32(file, 18), 0u);
    EXPECT_EQ(Get32(file, 22), 0u);
}

class BmpWriterFiles : public ScratchTest {};

TEST_F(BmpWriterFiles, RoundTripsThroughTheLoader) {
    // These widths need 1, 2, 3, 0 and 1 bytes of row padding, so each possible amount is covered.
    for (const int width : {1, 2, 3, 4, 13}) {
        SCOPED_TRACE(width);
        const TBitmap source = NoiseBitmap(width, 7, static_cast<unsigned>(width));
        WriteBmp("round.bmp", source);
        TPicture picture;
        picture.LoadFromFile(Path("round.bmp").string());
        ASSERT_TRUE(picture.HasBitmap());
        const TBitmap& loaded = picture.Bitmap();
        // The size is asserted, not just expected, because the loops below read pixels by the
        // source's dimensions.
        ASSERT_EQ(loaded.Width(), width);
        ASSERT_EQ(loaded.Height(), 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(loaded.PixelColor(x, y), source.PixelColor(x, y)) << x << "," << y;
    }
}

TEST_F(BmpWriterFiles, FailedWriteRaisesAndLeavesNoFile) {
    // The folder "missing" is never created, so the file cannot be opened; the empty listing also
    // shows that no folder was made on the way.
    EXPECT_THROW(SaveBitmapToFile(NoiseBitmap(2, 2, 1), Path("missing/x.bmp").string()), EWriteError);
    EXPECT_TRUE(Listing().empty());
}

}  // namespace
}  // namespace granulon::test
