// The BMP decoder on small files built byte by byte, one behaviour each.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "BmpDecoder.h"
#include "Exceptions.h"
#include "TestSupport.h"

namespace granulon::test {
namespace {

// Builds small BMP files in memory, runs them through DecodeBmp and compares the picture, or the
// exception, with a value worked out by hand. A test fills a BmpFields, BuildBmp turns it into
// bytes, and the result is read back through Pixels, Decoded24 or Indices. Refusals, size limits,
// channel masks and run-length streams are tables that drive value-parameterised fixtures; the
// other behaviours have a test of their own. No test depends on another, as the tables are
// constant and the fields are filled afresh. The colours come first because kMasks copies them,
// and objects at namespace scope in one file are initialised in order of declaration.
const TRGBQuad kBlack = Rgb(0, 0, 0);
const TRGBQuad kRed = Rgb(255, 0, 0);
const TRGBQuad kGreen = Rgb(0, 255, 0);
const TRGBQuad kBlue = Rgb(0, 0, 255);
const TRGBQuad kWhite = Rgb(255, 255, 255);

std::vector<TRGBQuad> Palette(std::initializer_list<TRGBQuad> colors) { return colors; }

// Rows of colours, top row first, read through PixelColor.
std::vector<std::vector<TRGBQuad>> Pixels(const TBitmap& bitmap) {
    std::vector<std::vector<TRGBQuad>> rows(static_cast<std::size_t>(bitmap.Height()));
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) rows[static_cast<std::size_t>(y)].push_back(bitmap.PixelColor(x, y));
    return rows;
}

// The decoded picture seen through the 24-bit conversion the program uses.
std::vector<std::vector<TRGBQuad>> Decoded24(const Bytes& file) {
    // The conversion replaces palette indices with their colours, so one expected table of colours
    // serves indexed and true-colour files alike. Tests that care about the decoder's own format
    // look at PixelFormat before converting.
    TBitmap bitmap = DecodeBmp(file);
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    return Pixels(bitmap);
}

// ---------------------------------------------------------------- refusals

struct RefusalCase {
    const char* name;
    // Held as a function so that the bytes are built when the case runs, not while the table is
    // initialised.
    std::function<Bytes()> file;
    // Compared exactly with the exception's message, so a file refused for the wrong reason fails
    // the test.
    const char* message;
};
// GoogleTest finds PrintTo through the argument's namespace. Without it a failing case would be
// shown as a dump of the struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// The smallest complete picture the refusal cases start from: one pixel of three bytes, stored
// blue, green, red, and one byte that pads the row to a multiple of four.
BmpFields Valid24() {
    BmpFields s;
    s.width = 1;
    s.height = 1;
    s.pixels = {1, 2, 3, 0};
    return s;
}

// Applies one change to a fresh Valid24, so a refusal can be put down to that change and not to
// something left over from another case.
Bytes With(std::function<void(BmpFields&)> change) {
    BmpFields s = Valid24();
    change(s);
    return BuildBmp(s);
}

// kRead is expected where the file ends before something its header announces, kInvalid where a
// value that was read is not accepted. A header size of 0xFFFFFFFF therefore counts as a read
// error, while 39 counts as an invalid image.
const char* const kRead = "Erreur de lecture du flux";
const char* const kInvalid = "Image bitmap incorrecte";

const RefusalCase kRefusals[] = {
    {"OneByte", [] { return Bytes{'B'}; }, kRead},
    {"ThirteenBytes", [] { return Truncated(BuildBmp(Valid24()), 13); }, kRead},
    {"NotBM",
     [] {
         auto b = BuildBmp(Valid24());
         // Patched in the finished bytes: the first signature byte stays 'B', so both bytes have
         // to be checked for this to be refused.
         b[1] = 'A';
         return b;
     },
     kInvalid},
    {"FileEndsBeforeHeaderSize", [] { return Truncated(BuildBmp(Valid24()), 16); }, kRead},
    {"InfoHeaderCutShort", [] { return Truncated(BuildBmp(Valid24()), 14 + 30); }, kRead},
    {"CoreHeaderCutShort", [] { return Truncated(With([](BmpFields& s) { s.headerSize = 12; }), 14 + 8); }, kRead},
    {"HeaderSizeHuge", [] { return With([](BmpFields& s) { s.headerSize = 0xFFFFFFFF; }); }, kRead},
    {"HeaderSize0", [] { return With([](BmpFields& s) { s.headerSize = 0; }); }, kInvalid},
    {"HeaderSize11", [] { return With([](BmpFields& s) { s.headerSize = 11; }); }, kInvalid},
    {"HeaderSize13", [] { return With([](BmpFields& s) { s.headerSize = 13; }); }, kInvalid},
    {"HeaderSize39", [] { return With([](BmpFields& s) { s.headerSize = 39; }); }, kInvalid},
    {"ZeroPlanes", [] { return With([](BmpFields& s) { s.planes = 0; }); }, kInvalid},
    {"TwoPlanes", [] { return With([](BmpFields& s) { s.planes = 2; }); }, kInvalid},
    {"TwoPlanesCore",
     [] {
         // A 12-byte header has 16-bit sides, so its plane count lies at another offset than in
         // the 40-byte form and needs a case of its own.
         return With([](BmpFields& s) {
             s.headerSize = 12;
             s.planes = 2;
         });
     },
     kInvalid},
    {"ZeroBits", [] { return With([](BmpFields& s) { s.bitsPerPixel = 0; }); }, kInvalid},
    {"TwoBits", [] { return With([](BmpFields& s) { s.bitsPerPixel = 2; }); }, kInvalid},
    {"SixtyFourBits", [] { return With([](BmpFields& s) { s.bitsPerPixel = 64; }); }, kInvalid},
    {"EmbeddedJpeg", [] { return With([](BmpFields& s) { s.compression = 4; }); }, kInvalid},
    {"EmbeddedPng", [] { return With([](BmpFields& s) { s.compression = 5; }); }, kInvalid},
    {"UnknownCompression", [] { return With([](BmpFields& s) { s.compression = 0x1000; }); }, kInvalid},
    {"Rle8On4Bits",
     [] {
         // Compression 1 is the 8-bit run-length form, so it does not fit a 4-bit picture. The
         // next case is the mirror image, with compression 2 on 8 bits.
         return With([](BmpFields& s) {
             s.bitsPerPixel = 4;
             s.compression = 1;
         });
     },
     kInvalid},
    {"Rle4On8Bits",
     [] {
         return With([](BmpFields& s) {
             s.bitsPerPixel = 8;
             s.compression = 2;
         });
     },
     kInvalid},
    {"BitFieldsOn24Bits",
     [] {
         // The masks are the usual 8-8-8 layout, so it is the depth of 24 bits that gets the file
         // refused and not the masks.
         return With([](BmpFields& s) {
             s.compression = 3;
             s.masks = {0xFF0000, 0xFF00, 0xFF};
         });
     },
     kInvalid},
    {"BitFieldsOn8Bits",
     [] {
         // 0xE0, 0x1C and 0x03 are contiguous and do not overlap; again the depth is the reason
         // for the refusal.
         return With([](BmpFields& s) {
             s.bitsPerPixel = 8;
             s.compression = 3;
             s.masks = {0xE0, 0x1C, 0x3};
         });
     },
     kInvalid},
    {"NonContiguousMask",
     [] {
         // 0xF801 is bits 11 to 15 plus bit 0, which leaves a gap. Blue is 0x1E instead of 0x1F to
         // keep bit 0 free, so the masks do not overlap and the gap is the sole defect.
         return With([](BmpFields& s) {
             s.bitsPerPixel = 16;
             s.compression = 3;
             s.masks = {0xF801, 0x7E0, 0x1E};
         });
     },
     kInvalid},
    {"MasksCutShort",
     [] {
         // After a 40-byte header the three masks take 12 more bytes. The cut leaves 8, so red and
         // green are there and blue is missing.
         return Truncated(With([](BmpFields& s) {
                              s.bitsPerPixel = 16;
                              s.compression = 3;
                              s.masks = {0xF800, 0x7E0, 0x1F};
                              s.pixels.clear();
                          }),
                          14 + 40 + 8);
     },
     kRead},
    {"MasksInHeaderCutShort",
     [] {
         // The masks sit at bytes 40 to 51 of this header and survive the cut. The file is refused
         // because 100 of the declared 108 header bytes are present.
         return Truncated(With([](BmpFields& s) {
                              s.headerSize = 108;
                              s.bitsPerPixel = 32;
                              s.compression = 3;
                              s.masks = {0xFF0000, 0xFF00, 0xFF};
                          }),
                          14 + 100);
     },
     kRead},
    {"Over256Colours",
     [] {
         // All 257 entries are stored, so the count itself is refused and not a table that ends
         // too soon.
         return With([](BmpFields& s) {
             s.bitsPerPixel = 8;
             s.colorsUsed = 257;
             s.palette.assign(257, kRed);
         });
     },
     kInvalid},
    {"ColourTableCutShort",
     [] {
         // Four entries of four bytes make 16; the cut leaves 15, so the last entry lacks one
         // byte.
         return Truncated(With([](BmpFields& s) {
                              s.bitsPerPixel = 8;
                              s.colorsUsed = 4;
                              s.palette.assign(4, kRed);
                          }),
                          14 + 40 + 15);
     },
     kRead},
    {"DefaultColourTableCutShort",
     [] {
         // With no used-colour count a 4-bit file must hold 16 entries, and 15 are given. The
         // pixels have to go too: the four bytes from Valid24 would otherwise be read as the
         // sixteenth entry.
         return With([](BmpFields& s) {
             s.bitsPerPixel = 4;
             s.palette.assign(15, kRed);
             s.pixels.clear();
         });
     },
     kRead},
    // With an offset field that does not end the table early.
    {"CoreColourTableCutShort",
     [] {
         // One bit per pixel needs two entries of three bytes, 6 in all, but one entry and two
         // pixel bytes make 5. Offset 1 lies inside the file header, so it cannot mark a shorter
         // table as in CoreHeaderTableEndsAtTheOffset.
         return With([](BmpFields& s) {
             s.headerSize = 12;
             s.bitsPerPixel = 1;
             s.palette = {kRed};
             s.pixels = {0, 0};
             s.dataOffset = 1;
         });
     },
     kRead},
    {"NegativeWidth", [] { return With([](BmpFields& s) { s.width = -1; }); }, kInvalid},
};

class BmpRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BmpRefusal, RaisesTheLoaderMessage) {
    // Built outside the try block, so that an exception thrown while making the file is not taken
    // for the decoder's refusal.
    const Bytes file = GetParam().file();
    try {
        DecodeBmp(file);
        // FAIL records the failure and returns, so a file that decodes does not reach the message
        // check.
        FAIL() << "decoded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), GetParam().message);
    }
}

// The names become part of the test names, so GoogleTest needs them unique and made of letters,
// digits or underscores. The same holds for the names in kMasks and kRle.
INSTANTIATE_TEST_SUITE_P(Headers, BmpRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& p) { return std::string(p.param.name); });

// The table checks messages through the base class; this checks the concrete types behind the two
// messages. A plain TEST can share the suite name because the parameterised tests run under the
// prefix "Headers/".
TEST(BmpRefusal, KindOfException) {
    EXPECT_THROW(DecodeBmp(Bytes{'B', 'M'}), EReadError);
    EXPECT_THROW(DecodeBmp(With([](BmpFields& s) { s.planes = 3; })), EInvalidGraphic);
}

// ---------------------------------------------------------------- size limit

struct SizeCase {
    // Signed, because a negative height marks a top-down picture and the cases include INT_MIN.
    std::int32_t width, height;
    const char* message;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << " x " << c.height; }

class BmpSizeLimit : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BmpSizeLimit, RefusedBeforeAllocating) {
    // No pixel data at all: a decoder that allocated first would need
    // gigabytes here, which the sanitizer builds would not survive.
    const Bytes file = With([&](BmpFields& s) {
        s.width = GetParam().width;
        s.height = GetParam().height;
        s.pixels.clear();
    });
    // The handler takes EOutOfResources alone. Any other exception leaves the test body and is
    // reported as a failure.
    try {
        DecodeBmp(file);
        FAIL() << "decoded";
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), GetParam().message);
    }
}

// The first two cases break the limit on one side with a tiny area; the message gives the height
// without its sign. 16385 x 16385 is 268468225 pixels, refused for the area since both sides are
// below the 65535 accepted elsewhere. The last two guard the arithmetic: the product of two
// INT_MAX does not fit in 32 bits, and the magnitude of INT_MIN, 2147483648, does not fit in an
// int.
INSTANTIATE_TEST_SUITE_P(Sides, BmpSizeLimit,
                         ::testing::Values(SizeCase{65536, 1, "Image trop grande (65536 x 1 pixels)"},
                                           SizeCase{1, -65536, "Image trop grande (1 x 65536 pixels)"},
                                           SizeCase{16385, 16385, "Image trop grande (16385 x 16385 pixels)"},
                                           SizeCase{INT_MAX, INT_MAX,
                                                    "Image trop grande (2147483647 x 2147483647 pixels)"},
                                           SizeCase{1, INT_MIN, "Image trop grande (1 x 2147483648 pixels)"}));

TEST(BmpSizeLimit, CallerMayLowerTheLimit) {
    const Bytes file = With([](BmpFields& s) {
        s.width = 100;
        s.height = 100;
        s.pixels.clear();
    });
    // The limit is inclusive: 100 x 100 is 10000 pixels, refused at 9999 and accepted at 10000.
    // The missing pixel data is no obstacle to the second call.
    EXPECT_THROW(DecodeBmp(file, BmpLimits{.maxPixels = 9999}), EOutOfResources);
    EXPECT_EQ(DecodeBmp(file, BmpLimits{.maxPixels = 10000}).Width(), 100);
}

// ---------------------------------------------------------------- accepted forms

TEST(BmpDecode, EmptyFileIsAnEmptyPicture) {
    // Zero bytes are accepted as an empty picture, while a single byte is already a read error
    // (case OneByte).
    const TBitmap bitmap = DecodeBmp(Bytes{});
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
}

TEST(BmpDecode, ZeroSidesGiveAnEmptyPicture) {
    // A side of zero is not an error, unlike a negative width, and either side alone is enough to
    // make the picture empty.
    EXPECT_TRUE(DecodeBmp(With([](BmpFields& s) {
                    s.width = 0;
                    s.height = 5;
                    s.pixels.clear();
                })).Empty());
    EXPECT_TRUE(DecodeBmp(With([](BmpFields& s) {
                    s.width = 5;
                    s.height = 0;
                    s.pixels.clear();
                })).Empty());
}

TEST(BmpDecode, TwentyFourBitsBottomUpAndTopDown) {
    BmpFields s;
    s.width = 2;
    s.height = 2;
    // File order: first stored row, then the second; each padded to 8 bytes.
    s.pixels = {0,   0, 255, 0,   255, 0,   0, 0, /* red, green */
                255, 0, 0,   255, 255, 255, 0, 0 /* blue, white */};
    TBitmap bitmap = DecodeBmp(BuildBmp(s));
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(Pixels(bitmap), (std::vector<std::vector<TRGBQuad>>{{kBlue, kWhite}, {kRed, kGreen}}));
    // The bytes stay the same; the negative height makes the first stored row the top one, so the
    // two expected rows change places.
    s.height = -2;
    EXPECT_EQ(Decoded24(BuildBmp(s)), (std::vector<std::vector<TRGBQuad>>{{kRed, kGreen}, {kBlue, kWhite}}));
}

TEST(BmpDecode, ThirtyTwoBitsIgnoresAlpha) {
    BmpFields s;
    s.width = 2;
    s.bitsPerPixel = 32;
    // Stored as blue, green, red and a fourth byte: 10, 20, 30 reads as Rgb(30, 20, 10). The
    // fourth byte is 0 in one pixel and 255 in the other, and neither value alters the colour.
    s.pixels = {10, 20, 30, 0, 40, 50, 60, 255};
    TBitmap bitmap = DecodeBmp(BuildBmp(s));
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(Pixels(bitmap), (std::vector<std::vector<TRGBQuad>>{{Rgb(30, 20, 10), Rgb(60, 50, 40)}}));
}

TEST(BmpDecode, SixteenBitsDefaultsTo555) {
    BmpFields s;
    s.width = 4;
    s.bitsPerPixel = 16;
    // 0x7FFF white, 0x7C00 red, 0x001F blue, 0x8000 the unused top bit only.
    s.pixels = {0xFF, 0x7F, 0x00, 0x7C, 0x1F, 0x00, 0x00, 0x80};
    EXPECT_EQ(Decoded24(BuildBmp(s)), (std::vector<std::vector<TRGBQuad>>{{kWhite, kRed, kBlue, kBlack}}));
}

// Narrow and wide channels are scaled so that the largest value gives 255,
// rounding to the nearest level.
struct MaskCase {
    const char* name;
    std::uint16_t bits;
    std::uint32_t headerSize;
    // In the order red, green, blue. With a 40-byte header they follow the header; from 52 bytes
    // on they are part of it.
    std::vector<std::uint32_t> masks;
    // The pixel as a number; the test writes it out low byte first.
    std::uint32_t pixel;
    TRGBQuad expected;
};
void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

// A channel is masked, shifted down and scaled: 0x0600 under 0x0E00 gives 3, and 3 of at most 7
// gives 109. FullWidthRed needs more than 32 bits on the way, since 0x80000000 * 255 overflows
// them; the quotient lies just above 127.5 and rounds to 128. A mask of zero leaves its channel at
// 0 and must not lead to a division by a zero maximum.
const MaskCase kMasks[] = {
    {"Rgb565Max", 16, 40, {0xF800, 0x07E0, 0x001F}, 0xFFFF, kWhite},
    {"Rgb565Green1", 16, 40, {0xF800, 0x07E0, 0x001F}, 0x0020, Rgb(0, 4, 0)},   // 255/63 = 4.05
    {"Rgb565Red16", 16, 40, {0xF800, 0x07E0, 0x001F}, 0x8000, Rgb(132, 0, 0)},  // 16*255/31 = 131.6
    {"ThreeBitRed", 16, 40, {0x0E00, 0x01C0, 0x0038}, 0x0600, Rgb(109, 0, 0)},  // 3*255/7 = 109.3
    {"OneBitChannels", 16, 40, {0x4, 0x2, 0x1}, 0x5, Rgb(255, 0, 255)},
    {"TenBitChannels", 32, 40, {0x3FF00000, 0x000FFC00, 0x000003FF}, 0x3FF00200, Rgb(255, 0, 128)},  // 512*255/1023 =
                                                                                                     // 127.6
    {"FullWidthRed", 32, 40, {0xFFFFFFFF, 0, 0}, 0x80000000, Rgb(128, 0, 0)},
    {"ZeroMaskIsBlack", 16, 40, {0xFF00, 0x00FF, 0}, 0xFFFF, Rgb(255, 255, 0)},
    {"SwappedOrder", 32, 40, {0x000000FF, 0x0000FF00, 0x00FF0000}, 0x00112233, Rgb(0x33, 0x22, 0x11)},
    {"MasksInV4Header", 32, 108, {0x0000FF00, 0x00FF0000, 0xFF000000}, 0x11223344, Rgb(0x33, 0x22, 0x11)},
    {"MasksIn52ByteHeader", 16, 52, {0x7C00, 0x03E0, 0x001F}, 0x7C00, kRed},
};

class BmpBitFields : public ::testing::TestWithParam<MaskCase> {};

TEST_P(BmpBitFields, WidensEachChannel) {
    const MaskCase& c = GetParam();
    BmpFields s;
    s.headerSize = c.headerSize;
    s.bitsPerPixel = c.bits;
    s.compression = 3;
    s.masks = c.masks;
    // Little-endian, as many bytes as the depth asks for: 0x7C00 on 16 bits becomes 0x00, 0x7C.
    for (unsigned i = 0; i < c.bits / 8u; ++i) s.pixels.push_back(static_cast<std::uint8_t>(c.pixel >> (8 * i)));
    // Pads the 16-bit row to four bytes; a 32-bit pixel already fills them.
    s.pixels.resize(4, 0);
    TBitmap bitmap = DecodeBmp(BuildBmp(s));
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(bitmap.PixelColor(0, 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Masks, BmpBitFields, ::testing::ValuesIn(kMasks),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(BmpDecode, IndexedFormatsKeepTheirPalette) {
    struct Case {
        std::uint16_t bits;
        TPixelFormat format;
        Bytes row;  // the only row, padded
        std::vector<TRGBQuad> expected;
    };
    // The leftmost pixel is in the highest bits: 0b1010'0000 gives indices 1, 0, 1 and 0x21 gives
    // 2, then 1. Index 15 in the 4-bit row and 200 in the 8-bit row lie past the three stored
    // colours and must come out black.
    for (const Case& c : {Case{1, TPixelFormat::pf1bit, {0b1010'0000, 0, 0, 0}, {kGreen, kRed, kGreen}},
                          Case{4, TPixelFormat::pf4bit, {0x21, 0xF0, 0, 0}, {kBlue, kGreen, kBlack}},
                          Case{8, TPixelFormat::pf8bit, {2, 200, 0, 0}, {kBlue, kBlack, kRed}}}) {
        SCOPED_TRACE(c.bits);
        BmpFields s;
        s.width = 3;
        s.bitsPerPixel = c.bits;
        // Also used for the 1-bit picture, where three stored entries are more than the two its
        // pixels can address.
        s.colorsUsed = 3;
        s.palette = Palette({kRed, kGreen, kBlue});
        s.pixels = c.row;
        TBitmap bitmap = DecodeBmp(BuildBmp(s));
        EXPECT_EQ(bitmap.PixelFormat(), c.format);
        // Every index a row can hold has a colour; entries the file lacks are black.
        ASSERT_EQ(bitmap.Palette().size(), std::size_t{1} << c.bits);
        EXPECT_EQ(bitmap.Palette()[0], kRed);
        // For 1 bit the palette stops at entry 1, green, and the stored blue is dropped. For 4 and
        // 8 bits the last entry is one the file did not give.
        EXPECT_EQ(bitmap.Palette().back(), c.bits == 1 ? kGreen : kBlack);
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        EXPECT_EQ(Pixels(bitmap)[0], c.expected);
    }
}

TEST(BmpDecode, DefaultColourTableHasTwoToTheBitsEntries) {
    // Used-colour count 0 on 4 bits: 16 entries, and the pixels after them.
    BmpFields s;
    s.width = 2;
    s.bitsPerPixel = 4;
    s.palette.assign(16, kBlack);
    s.palette[15] = kWhite;
    s.palette[1] = kRed;
    // High nibble first: index 15, the last entry of the default table, then index 1.
    s.pixels = {0xF1, 0, 0, 0};
    EXPECT_EQ(Decoded24(BuildBmp(s)), (std::vector<std::vector<TRGBQuad>>{{kWhite, kRed}}));
}

TEST(BmpDecode, OversizedUsedCountReadsTheWholeTable) {
    // 200 entries stored for a 4-bit picture: all are skipped before the pixels.
    BmpFields s;
    s.width = 1;
    s.bitsPerPixel = 4;
    // More than the 16 colours that 4 bits can address, yet accepted, whereas the 257 in kRefusals
    // is not.
    s.colorsUsed = 200;
    s.palette.assign(200, kGreen);
    s.palette[3] = kBlue;
    s.pixels = {0x30, 0, 0, 0};
    EXPECT_EQ(Decoded24(BuildBmp(s))[0][0], kBlue);
}

TEST(BmpDecode, CoreHeaderUsesThreeByteEntries) {
    BmpFields s;
    s.headerSize = 12;
    s.width = 2;
    s.height = 1;
    s.bitsPerPixel = 1;
    // Entries here are blue, green, red with no fourth byte. Read as four-byte entries, the second
    // colour would start inside white and take in the first pixel byte.
    s.palette = Palette({kBlue, kWhite});
    s.pixels = {0b0100'0000, 0, 0, 0};
    EXPECT_EQ(Decoded24(BuildBmp(s)), (std::vector<std::vector<TRGBQuad>>{{kBlue, kWhite}}));
}

TEST(BmpDecode, LargerHeadersDecodeLikeTheBasicOne) {
    BmpFields s;
    s.width = 2;
    s.height = 1;
    s.pixels = {0, 0, 255, 255, 0, 0, 0, 0};
    // The reference is the header size BmpFields starts with; the loop then changes nothing but
    // that size.
    const auto expected = Decoded24(BuildBmp(s));
    // Pixels must be looked for after the declared size, not after a known structure: 66 is not a
    // multiple of four, and 200 is larger than the 124-byte header.
    for (const std::uint32_t size : {52u, 56u, 64u, 66u, 108u, 124u, 200u}) {
        s.headerSize = size;
        EXPECT_EQ(Decoded24(BuildBmp(s)), expected) << size;
    }
}

// The offset field is followed when it points past the colour table and
// inside the file; anything else (0, inside the table, at or past the end)
// leaves the pixels right after the table.
TEST(BmpDecode, PixelOffsetUsedOnlyPastTheTableAndInsideTheFile) {
    BmpFields s;
    s.width = 1;
    s.bitsPerPixel = 8;
    s.colorsUsed = 2;
    s.palette = Palette({kRed, kGreen});
    s.pixels = {0, 0, 0, 0, 1, 0, 0, 1};  // a 4-byte gap (index 0, red), then the pixel (index 1, green)
    // File header, info header and two entries of four bytes: 62. With eight pixel bytes the file
    // is 70 long.
    const std::uint32_t tableEnd = 14 + 40 + 8;
    const std::uint32_t fileSize = tableEnd + 8;
    const struct {
        std::uint32_t offset;
        TRGBQuad pixel;
    } cases[] = {{tableEnd + 4, kGreen}, {fileSize - 1, kGreen}, {1, kRed},
                 {tableEnd - 2, kRed},   {fileSize, kRed},       {0xFFFFFFFFu, kRed}};
    // Offset 66 lands on the fifth pixel byte and 69 on the last one, both index 1, green. Offsets
    // 1, 60, 70 and 0xFFFFFFFF are passed over, so reading starts at 62 with index 0, red.
    for (const auto& c : cases) {
        s.dataOffset = c.offset;
        EXPECT_EQ(Decoded24(BuildBmp(s))[0][0], c.pixel) << c.offset;
    }
}

// A core header has no used-colour count: an offset inside its 2^bits-entry
// table says the table is shorter (entries it does not give are black).
TEST(BmpDecode, CoreHeaderTableEndsAtTheOffset) {
    BmpFields s;
    s.headerSize = 12;
    s.width = 2;
    s.bitsPerPixel = 8;
    // Three entries instead of 256. They end at 14 + 12 + 9 = 35, where the pixels begin; index 2
    // is the last stored colour and index 3 is filled in as black.
    s.palette = Palette({kRed, kGreen, kBlue});
    s.pixels = {2, 3, 0, 0};
    EXPECT_EQ(Decoded24(BuildBmp(s)), (std::vector<std::vector<TRGBQuad>>{{kBlue, kBlack}}));
}

TEST(BmpDecode, RowsNotReachedStayPaletteEntryZero) {
    // Three rows stored bottom-up; the file ends one byte into the second.
    BmpFields s;
    s.width = 2;
    s.height = 3;
    s.bitsPerPixel = 8;
    s.colorsUsed = 3;
    // Entry 0 is blue and not black, which tells a pixel left at index 0 from one that was blacked
    // out.
    s.palette = Palette({kBlue, kRed, kGreen});
    // Rows take four bytes. The first gives the bottom row 1, 1; the lone 2 sets the left pixel of
    // the middle row, and the rest stays at index 0.
    s.pixels = {1, 1, 0, 0, 2};
    EXPECT_EQ(Decoded24(BuildBmp(s)),
              (std::vector<std::vector<TRGBQuad>>{{kBlue, kBlue}, {kGreen, kBlue}, {kRed, kRed}}));
}

TEST(BmpDecode, PixelCutInHalfStaysBlack) {
    BmpFields s;
    s.width = 2;
    s.height = -1;
    // Using the two loose bytes would give the second pixel full blue and green; black shows that
    // a partial pixel is not written.
    s.pixels = {255, 255, 255, 255, 255};  // one whole pixel and two bytes of the next
    EXPECT_EQ(Decoded24(BuildBmp(s)), (std::vector<std::vector<TRGBQuad>>{{kWhite, kBlack}}));
    s.bitsPerPixel = 16;
    // The same on 16 bits: 0x7FFF is white, and the single 0xFF after it is half a pixel.
    s.pixels = {0xFF, 0x7F, 0xFF};
    EXPECT_EQ(Decoded24(BuildBmp(s)), (std::vector<std::vector<TRGBQuad>>{{kWhite, kBlack}}));
}

TEST(BmpDecode, NoPixelDataAtAll) {
    BmpFields s;
    s.width = 3;
    s.height = 2;
    // Missing pixels are tolerated, in contrast to a header or colour table that is cut short.
    s.pixels.clear();
    const auto rows = Decoded24(BuildBmp(s));
    EXPECT_EQ(rows, (std::vector<std::vector<TRGBQuad>>(2, std::vector<TRGBQuad>(3, kBlack))));
}

TEST(BmpDecode, PaddingBytesOfTheBitmapStayZero) {
    // The file's own padding bytes are not copied into the bitmap's rows.
    BmpFields s;
    s.width = 1;
    s.pixels = {1, 2, 3, 0xEE};
    const TBitmap bitmap = DecodeBmp(BuildBmp(s));
    // One 24-bit pixel takes bytes 0 to 2, so byte 3 is the row's padding. The file has 0xEE
    // there.
    EXPECT_EQ(bitmap.ScanLine(0)[3], 0);
}

// ---------------------------------------------------------------- run-length encoding

BmpFields Rle(std::uint32_t compression, std::int32_t width, std::int32_t height, Bytes data) {
    BmpFields s;
    s.width = width;
    s.height = height;
    s.bitsPerPixel = compression == 1 ? 8 : 4;
    s.compression = compression;
    s.colorsUsed = 4;
    // Indices turns colours back into indices, so these four must differ. The streams must also
    // keep to indices 0 to 3: later palette entries are filled with black and would be read back
    // as 0.
    s.palette = Palette({kBlack, kRed, kGreen, kBlue});
    s.pixels = std::move(data);
    return s;
}

// Rows as palette indices, top row first.
std::vector<std::vector<int>> Indices(const TBitmap& bitmap) {
    std::vector<std::vector<int>> rows;
    // std::find takes the first match, so black maps to 0 although the filler entries are black
    // too. A colour absent from the palette would show up as the palette's size.
    const auto& palette = bitmap.Palette();
    for (const auto& row : Pixels(bitmap)) {
        rows.emplace_back();
        for (const auto& c : row)
            rows.back().push_back(static_cast<int>(std::find(palette.begin(), palette.end(), c) - palette.begin()));
    }
    return rows;
}

struct RleCase {
    const char* name;
    std::uint32_t compression;
    std::int32_t width, height;
    // Pairs of count and value. A count of 0 is an escape: 0 ends the line, 1 ends the bitmap, 2
    // is followed by a move right and a move up, and 3 or more announces that many literal pixels,
    // padded to an even number of bytes.
    Bytes data;
    std::vector<std::vector<int>> expected;  // top row first
};
void PrintTo(const RleCase& c, std::ostream* os) { *os << c.name; }

// Rows fill from the bottom. In Rle8DeltaSkipsToEntryZero a pixel at column 0 is followed by a
// move of 2 right and 1 up, so index 2 lands in column 3 of the middle row. In
// Rle8RunClippedAtRightEdge a run of 5 fills two columns, the next pixel is dropped instead of
// wrapping, and index 3 starts the upper row after the end of line. Streams that stop early keep
// what was drawn.
const RleCase kRle[] = {
    // RLE8
    {"Rle8EncodedRuns", 1, 4, 1, {2, 1, 2, 3, 0, 1}, {{1, 1, 3, 3}}},
    {"Rle8EndOfLine", 1, 3, 2, {1, 1, 0, 0, 3, 2, 0, 1}, {{2, 2, 2}, {1, 0, 0}}},
    {"Rle8AbsoluteOddIsPadded", 1, 4, 2, {0, 3, 1, 2, 3, 0, 0, 0, 1, 1, 0, 1}, {{1, 0, 0, 0}, {1, 2, 3, 0}}},
    {"Rle8AbsoluteEven", 1, 4, 1, {0, 4, 3, 2, 1, 3, 0, 1}, {{3, 2, 1, 3}}},
    {"Rle8DeltaSkipsToEntryZero", 1, 4, 3, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, {{0, 0, 0, 0}, {0, 0, 0, 2}, {1, 0, 0, 0}}},
    {"Rle8EndOfBitmapEarly", 1, 3, 2, {1, 3, 0, 1, 3, 3}, {{0, 0, 0}, {3, 0, 0}}},
    {"Rle8DataEndsWithoutMarker", 1, 3, 2, {2, 1}, {{0, 0, 0}, {1, 1, 0}}},
    {"Rle8RunClippedAtRightEdge", 1, 2, 2, {5, 1, 1, 2, 0, 0, 1, 3}, {{3, 0}, {1, 1}}},
    {"Rle8AbsoluteClippedAtRightEdge", 1, 2, 2, {0, 4, 1, 2, 3, 3, 0, 0, 1, 3}, {{3, 0}, {1, 2}}},
    {"Rle8LinesPastTheLastRow", 1, 1, 1, {1, 1, 0, 0, 1, 2, 0, 0, 1, 3}, {{1}}},
    {"Rle8DeltaPastTheLastRow", 1, 2, 1, {0, 2, 0, 9, 1, 3}, {{0, 0}}},
    {"Rle8AbsoluteCutShort", 1, 4, 1, {0, 4, 1, 2}, {{1, 2, 0, 0}}},
    {"Rle8DeltaCutShort", 1, 2, 1, {1, 1, 0, 2, 1}, {{1, 0}}},
    {"Rle8TopDown", 1, 2, -2, {2, 1, 0, 0, 2, 2}, {{1, 1}, {2, 2}}},
    // RLE4: a run alternates the two nibbles of its byte.
    {"Rle4EncodedAlternates", 2, 5, 1, {5, 0x12, 0, 1}, {{1, 2, 1, 2, 1}}},
    {"Rle4AbsoluteOddPixelCount", 2, 3, 2, {0, 3, 0x12, 0x30, 0, 0, 1, 0x33, 0, 1}, {{3, 0, 0}, {1, 2, 3}}},
    {"Rle4AbsoluteThreeBytesPadded",
     2,
     6,
     2,
     {0, 5, 0x12, 0x31, 0x20, 0, 0, 0, 1, 0x11},
     {{1, 0, 0, 0, 0, 0}, {1, 2, 3, 1, 2, 0}}},
    {"Rle4DeltaAndEndOfLine", 2, 4, 2, {0, 2, 2, 0, 2, 0x33, 0, 0, 1, 0x22}, {{2, 0, 0, 0}, {0, 0, 3, 3}}},
    {"Rle4RunClippedAtRightEdge", 2, 3, 1, {9, 0x13, 0, 1}, {{1, 3, 1}}},
    {"Rle4AbsoluteCutShort", 2, 4, 1, {0, 4, 0x23}, {{2, 3, 0, 0}}},
};

class BmpRle : public ::testing::TestWithParam<RleCase> {};

TEST_P(BmpRle, Decodes) {
    const RleCase& c = GetParam();
    const TBitmap bitmap = DecodeBmp(BuildBmp(Rle(c.compression, c.width, c.height, c.data)));
    // The picture must stay indexed, or Indices would have no palette to search.
    EXPECT_EQ(bitmap.PixelFormat(), c.compression == 1 ? TPixelFormat::pf8bit : TPixelFormat::pf4bit);
    EXPECT_EQ(Indices(bitmap), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, BmpRle, ::testing::ValuesIn(kRle),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(BmpRle, ForgedStreamOverAWidePictureEndsWithTheData) {
    // Long runs far past the right edge on a picture of the largest width:
    // the work follows the data, not the run lengths.
    Bytes data;
    // 257 runs of 255 fill the 65535 columns exactly; the remaining runs and the moves after them
    // lie past the right edge. No end marker follows, so decoding has to stop when the data does.
    for (int i = 0; i < 20000; ++i) data.insert(data.end(), {255, 1});
    for (int i = 0; i < 20000; ++i) data.insert(data.end(), {0, 2, 255, 0});
    const TBitmap bitmap = DecodeBmp(BuildBmp(Rle(1, 65535, 1, data)));
    EXPECT_EQ(bitmap.Width(), 65535);
    // The last column is red, index 1, so the runs were drawn right up to the edge.
    EXPECT_EQ(bitmap.PixelColor(65534, 0), kRed);
}

}  // namespace
}  // namespace granulon::test
