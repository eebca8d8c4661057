// The PNG and netpbm readers against ImageMagick on files built field by
// field, their refusals of damaged files, and the --decode writers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "GrayPictureWriter.h"
#include "PictureReaders.h"
#include "PngBuilder.h"
#include "ReaderTestSupport.h"
#include "TestSupport.h"

using namespace granulon;
using namespace granulon::test;

namespace {

// The readers at the picture limit, as the shared helpers take them.
std::unique_ptr<TPictureRows> Png(std::unique_ptr<TByteSource> source) { return OpenPngRows(std::move(source)); }
std::unique_ptr<TPictureRows> Pnm(std::unique_ptr<TByteSource> source) { return OpenPnmRows(std::move(source)); }

// The tables fill this by position: {3, 4, true, true} is a 4-bit palette picture, interlaced,
// with tRNS.
struct PngCase {
    std::uint8_t colorType, bitDepth;
    bool interlaced = false;
    bool trns = false;
};

// Draws a picture of the kind asked for, with samples that are valid at its depth. The generator
// is passed by reference and runs on from picture to picture, so adding or moving a case changes
// the pixels of those after it.
PngFields RandomPng(const PngCase& c, std::uint32_t width, std::uint32_t height, std::mt19937& random) {
    PngFields f;
    f.width = width;
    f.height = height;
    f.colorType = c.colorType;
    f.bitDepth = c.bitDepth;
    f.interlaced = c.interlaced;
    const unsigned top = (1u << c.bitDepth) - 1;
    unsigned entries = 0;
    if (c.colorType == 3) {
        // A palette has no more entries than the depth can index: 2 at depth 1, 16 at depth 4. At
        // depth 8 it stops at 200 instead of 256, and the samples below are drawn modulo this
        // count, so no index points past the palette.
        entries = std::min(top + 1, 200u);
        for (unsigned i = 0; i < 3 * entries; ++i) f.palette.push_back(static_cast<std::uint8_t>(random()));
    }
    const std::size_t count = std::size_t{width} * height * PngChannels(c.colorType);
    for (std::size_t i = 0; i < count; ++i)
        f.samples.push_back(static_cast<std::uint16_t>(random() % (c.colorType == 3 ? entries : top + 1)));
    if (c.trns) {
        // For a palette, tRNS lists alphas from entry 0 on, and PNG takes entries beyond the list
        // as opaque. Filling half of them (100 of 200 at depth 8, 2 of 4 at depth 2) mixes both
        // sorts in one picture.
        if (c.colorType == 3) {
            for (unsigned i = 0; i < entries / 2; ++i) f.trns.push_back(static_cast<std::uint8_t>(random()));
        } else {
            // The first pixel's colour is the transparent one, so it occurs.
            for (int ch = 0; ch < PngChannels(c.colorType); ++ch) {
                // PNG stores the transparent colour as two bytes a channel, high byte first,
                // whatever the depth: gray takes 2 bytes and RGB 6, and at depth 8 or less the
                // high byte is 0.
                f.trns.push_back(static_cast<std::uint8_t>(f.samples[ch] >> 8));
                f.trns.push_back(static_cast<std::uint8_t>(f.samples[ch]));
            }
        }
    }
    return f;
}

}  // namespace

TEST(PngRows, EveryColourTypeAndDepthDecodesAsImageMagickDoes) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    // PNG allows only certain depths for each colour type, and tRNS only for types 0, 2 and 3,
    // since types 4 and 6 carry their own alpha. New rows must keep to that.
    const PngCase cases[] = {
        {0, 1},
        {0, 2},
        {0, 4},
        {0, 8},
        {0, 16},
        {2, 8},
        {2, 16},
        {3, 1},
        {3, 2},
        {3, 4},
        {3, 8},
        {4, 8},
        {4, 16},
        {6, 8},
        {6, 16},
        {0, 8, false, true},
        {0, 2, false, true},
        {0, 16, false, true},
        {2, 8, false, true},
        {2, 16, false, true},
        {3, 8, false, true},
        {3, 2, false, true},
        {0, 1, true},
        {2, 8, true},
        {3, 4, true, true},
        {4, 8, true},
        {6, 16, true},
    };
    ScratchFolder folder;
    // A fixed seed: a failing case comes out the same on the next run.
    std::mt19937 random(10);
    // Interlaced pictures also at sizes where some of the seven passes are empty.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> plainSizes{{37, 23}},
        interlacedSizes{{37, 23}, {1, 1}, {5, 3}};
    for (const PngCase& c : cases)
        for (auto [w, h] : c.interlaced ? interlacedSizes : plainSizes) {
            SCOPED_TRACE(Text("colour type ", int{c.colorType}, ", depth ", int{c.bitDepth},
                              c.interlaced ? ", interlaced" : "", c.trns ? ", tRNS" : "", ", ", w, "x", h));
            // Both decoders get the same bytes, so a difference comes from decoding and not from
            // two drawings of the picture.
            const Bytes file = BuildPng(RandomPng(c, w, h, random));
            const Bytes ours = Decode(Png, file);
            const Bytes theirs = ImageMagickBgr(folder, file, "in.png");
            // The size is settled first, and fatally, so that the comparison below runs over two
            // pictures of the expected length.
            ASSERT_EQ(ours.size(), std::size_t{3} * w * h);
            // ImageMagick narrows 16-bit samples by truncating where ours
            // round, and lays colours over white in its 16-bit quantum: one
            // step apart at most there, equal everywhere else.
            const bool alpha = c.trns || c.colorType == 4 || c.colorType == 6;
            EXPECT_LE(WorstDifference(ours, theirs), alpha || c.bitDepth == 16 ? 1 : 0);
        }
}

TEST(PngRows, SixteenBitSamplesRoundAndTransparencyIsWhite) {
    PngFields f;
    f.width = 4;
    f.colorType = 4;  // gray + alpha, 16 bits
    f.bitDepth = 16;
    // Pairs of gray and alpha: two opaque pixels to test the rounding, then two blacks to test the
    // blend. Alpha 0x8000 is 32768 / 65535, a little over half, so white adds 127.498 and the
    // result is 127, not 128.
    f.samples = {0xFF00, 0xFFFF, 0x0081, 0xFFFF, 0x0000, 0x0000, 0x0000, 0x8000};
    // 0xFF00 * 255 / 65535 = 254.0 and 0x0081 gives 0.502, where dropping
    // the low byte would give 255 and 0; fully transparent black is white,
    // half transparent black 127.
    EXPECT_EQ(Decode(Png, BuildPng(f)), (Bytes{254, 254, 254, 1, 1, 1, 255, 255, 255, 127, 127, 127}));
}

// Each refusal names its cause; a valid file beyond the reader's limits is
// refused as such, never called damaged.
TEST(PngRows, DamagedFilesAreRefusedNamingTheCause) {
    PngFields good;
    good.width = 16;
    good.height = 4;
    good.samples.assign(16 * 4 * 3, 100);
    const Bytes file = BuildPng(good);
    // Builds a variant from a copy of the good picture, so each case holds just the one change and
    // good itself is never altered.
    auto with = [&good](auto change) {
        PngFields f = good;
        change(f);
        return BuildPng(f);
    };
    // Counts from the end, where 1 is the last byte. The closing IEND chunk is 12 bytes (length,
    // type, checksum), so 1 falls in its checksum and 13 in the last byte of the IDAT checksum
    // before it. Flipping a bit, unlike setting a byte, is sure to change it.
    auto flipped = [](Bytes bytes, std::size_t fromEnd) {
        bytes[bytes.size() - fromEnd] ^= 1;
        return bytes;
    };
    // The length is given because a zero byte parts the keyword from the text: 5 + 1 + 1 = 7.
    // Without it the string would end at "Title".
    const Bytes text = PngChunk("tEXt", ToBytes(std::string("Title\0x", 7)));
    // The file with its header's fields changed, its checksum made again.
    auto withHeader = [&file](auto change) {
        // The signature takes bytes 0 to 7, the chunk's length and type 8 to 15, its 13 bytes of
        // data 16 to 28 and its checksum 29 to 32; the rest of the file starts at 33. The checksum
        // must be made again, or the reader would refuse that and never get to the changed field.
        Bytes ihdr(file.begin() + 16, file.begin() + 29);
        change(ihdr);
        Bytes bytes(file.begin(), file.begin() + 8);
        const Bytes chunk = PngChunk("IHDR", ihdr);
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        bytes.insert(bytes.end(), file.begin() + 33, file.end());
        return bytes;
    };
    // An 8 x 1 palette picture of two colours whose fourth pixel is index 5.
    auto palette = [](bool interlaced) {
        PngFields f;
        f.width = 8;
        f.colorType = 3;
        f.interlaced = interlaced;
        f.palette = {0, 0, 0, 255, 255, 255};
        // The bad index sits at x = 3, which an interlaced file holds only in its sixth pass, so
        // there the check has to work beyond the first pass too.
        f.samples = {0, 1, 0, 5, 1, 1, 0, 0};
        return BuildPng(f);
    };
    // Only the signature and the header: the size is refused before any pixel.
    auto headerOnly = [&withHeader](std::uint32_t width, std::uint32_t height) {
        // Width and height are the first two fields of IHDR, four bytes each with the high byte
        // first: 70000 becomes 00 01 11 70. The cut at 33 falls right after the header's checksum.
        return Truncated(withHeader([&](Bytes& ihdr) {
                             for (int i = 0; i < 4; ++i) {
                                 ihdr[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
                                 ihdr[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
                             }
                         }),
                         33);
    };
    ExpectRefusals(
        Png,
        {
            {"empty", {}, "damaged PNG file: the file ends too early"},
            {"not a PNG", ToBytes(std::string(64, 'B')), "damaged PNG file: invalid signature"},
            {"cut in the header", Truncated(file, 20), "damaged PNG file: the file ends too early"},
            {"cut in the pixels", Truncated(file, file.size() - 40), "damaged PNG file: the file ends too early"},
            {"cut before IEND", with([](PngFields& f) { f.end = false; }), "damaged PNG file: the file ends too early"},
            {"pixel data checksum", flipped(file, 13),
             "damaged PNG file: the checksum of chunk IDAT does not match its bytes"},
            {"IEND checksum", flipped(file, 1),
             "damaged PNG file: the checksum of chunk IEND does not match its bytes"},
            {"text checksum", with([&](PngFields& f) { f.before = {flipped(text, 1)}; }),
             "damaged PNG file: the checksum of chunk tEXt does not match its bytes"},
            {"text checksum after the pixels", with([&](PngFields& f) { f.after = {flipped(text, 1)}; }),
             "damaged PNG file: the checksum of chunk tEXt does not match its bytes"},
            {"IHDR after the pixels",
             with([&](PngFields& f) { f.after = {Bytes(file.begin() + 8, file.begin() + 33)}; }),
             "damaged PNG file: chunk IHDR out of place"},
            {"no IDAT",
             [&] {
                 // Keeps the signature and IHDR and goes straight to IEND: every chunk is whole,
                 // and only the pixels are absent.
                 Bytes b(file.begin(), file.begin() + 33);
                 const Bytes end = PngChunk("IEND", {});
                 b.insert(b.end(), end.begin(), end.end());
                 return b;
             }(),
             "damaged PNG file: no image data"},
            {"compressed data", with([](PngFields& f) {
                 // The bytes go in through the builder, so the chunk's checksum fits them and the
                 // refusal has to come from decompressing.
                 f.imageData = {0x78, 0x01, 0x07, 0xFF, 0xFF};
             }),
             "damaged PNG file: damaged compressed data ("},
            {"palette index", palette(false),
             "damaged PNG file: a pixel's colour index 5 is beyond the palette's 2 colours"},
            {"palette index, interlaced", palette(true),
             "damaged PNG file: a pixel's colour index 5 is beyond the palette's 2 colours"},
            {"bit depth 3", withHeader([](Bytes& ihdr) { ihdr[8] = 3; }), "damaged PNG file: invalid bit depth"},
            {"header checksum", flipped(Bytes(file.begin(), file.begin() + 33), 1),
             "damaged PNG file: the checksum of chunk IHDR does not match its bytes"},
            // Valid, but more than libspng keeps: a limit, not damage.
            {"1001 text chunks", with([&](PngFields& f) { f.before.assign(1001, text); }),
             "too many chunks in the PNG file: more than 1000", false},
            {"wider than the limit", headerOnly(70000, 1), nullptr},
            {"more pixels than the limit", headerOnly(20000, 20000), nullptr},
        });
    // As many text chunks as libspng keeps are no trouble.
    EXPECT_EQ(Decode(Png, with([&](PngFields& f) { f.before.assign(1000, text); })).size(), 3u * 16 * 4);
    // A file cut anywhere is refused, inside IEND's checksum too (libspng
    // takes a checksum of 1 to 4 bytes short for a whole one).
    for (const Bytes& whole : {file, with([](PngFields& f) { f.interlaced = true; })}) {
        // The whole file must decode first; otherwise the loop below would pass for a file that is
        // refused at every length.
        ASSERT_EQ(Decode(Png, whole).size(), 3u * 16 * 4);
        // Tries every length from 0 to one byte short of the whole, so each chunk boundary and
        // each byte within a chunk is a cut once.
        for (std::size_t size = 0; size < whole.size(); ++size)
            EXPECT_THROW(Decode(Png, Truncated(whole, size)), EInvalidGraphic) << size << " of " << whole.size();
    }
}

// Every netpbm kind, sample sizes of one and two bytes and maxvals that do
// not divide 255, against ImageMagick.
TEST(PnmRows, EveryKindAndMaxvalDecodesAsImageMagickDoes) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    ScratchFolder folder;
    std::mt19937 random(4);
    // 13 is no multiple of 8, so each row of a packed bitmap ends in a partly filled byte.
    const int w = 13, h = 5;
    for (int kind = 1; kind <= 6; ++kind)
        for (unsigned maxval : {1u, 7u, 255u, 256u, 1000u, 65535u}) {
            // Kinds 1 and 4 are bitmaps, 2 and 5 gray, 3 and 6 colour; 1 to 3 are written as text
            // and 4 to 6 as bytes. A bitmap's header has no maxval, so bitmaps run once, with
            // maxval 1 standing for samples of 0 and 1.
            const bool bits = kind % 3 == 1;
            if (bits && maxval != 1) continue;
            SCOPED_TRACE(Text("P", kind, " maxval ", maxval));
            const int channels = kind % 3 == 0 ? 3 : 1;
            std::string header = Text("P", kind, "\n# a comment\n", w, " ", h, "\n");
            if (!bits) header += Text(maxval, "\n");
            Bytes file = ToBytes(header);
            for (int y = 0; y < h; ++y) {
                unsigned packed = 0;
                for (int i = 0; i < w * channels; ++i) {
                    const unsigned v = static_cast<unsigned>(random() % (maxval + 1));
                    if (kind <= 3) {
                        // A line break after every seventh number falls inside the rows, as plain
                        // files may break lines anywhere between samples.
                        for (char ch : std::to_string(v) + (i % 7 == 6 ? "\n" : " "))
                            file.push_back(static_cast<std::uint8_t>(ch));
                    } else if (bits) {
                        packed = (packed << 1) | v;
                        if (i % 8 == 7 || i == w - 1) {
                            // Bits fill a byte from the top. At the row's end, i = 12 leaves five
                            // bits gathered, and the shift by 7 - 4 = 3 moves them up with zeros
                            // below; for a full byte the shift is 0. Clearing packed then lets the
                            // next row start on a fresh byte.
                            file.push_back(static_cast<std::uint8_t>(packed << (7 - i % 8)));
                            packed = 0;
                        }
                    } else {
                        // Any maxval above 255, even 256, makes every sample two bytes, high byte
                        // first, including samples that would fit in one.
                        if (maxval > 255) file.push_back(static_cast<std::uint8_t>(v >> 8));
                        file.push_back(static_cast<std::uint8_t>(v));
                    }
                }
            }
            const Bytes ours = Decode(Pnm, file);
            const Bytes theirs = ImageMagickBgr(folder, file, "in.pnm");
            // ImageMagick scales to its 16-bit quantum, then truncates to 8 bits.
            const bool exact = maxval == 1 || maxval == 255;
            // With maxval 1 or 255 each sample is a whole 8-bit gray, so there is nothing to round
            // and the pictures must be equal.
            EXPECT_LE(WorstDifference(ours, theirs), exact ? 0 : 1);
        }
}

TEST(PnmRows, PlainBitmapDigitsMayRunTogetherAndCommentsGoAnywhereInTheHeader) {
    // A 1 is black in a bitmap and 0 white, the reverse of the gray kinds. The first comment
    // follows the width with no space between and still ends the number.
    EXPECT_EQ(Decode(Pnm, ToBytes("P1 3#w\n#h\n 1\n101")), (Bytes{0, 0, 0, 255, 255, 255, 0, 0, 0}));
    // 2 of 4 is 127.5, which rounds up to 128.
    EXPECT_EQ(Decode(Pnm, ToBytes("P2\n2 1 # size\n4\n0 2")), (Bytes{0, 0, 0, 128, 128, 128}));
    // 0x1234 is 4660 * 255 / 65535 = 18.1, so 18, and 0x8080 is exactly 128; red, green, blue come
    // out as blue, green, red.
    EXPECT_EQ(Decode(Pnm, ToBytes("P6 1 1 65535\n\x12\x34\x80\x80\xff\xff")), (Bytes{255, 128, 18}));
}

TEST(PnmRows, DamagedFilesAreRefusedNamingTheCause) {
    struct Case {
        const char* file;
        std::size_t size;     // of the file, which may hold zero bytes
        const char* message;  // EInvalidGraphic's; nullptr: EOutOfResources
    };
    // Each size must be kept in step with its text: one too small turns the case into a file that
    // ends too early. The last two rows have headers that are well formed but ask for too much, so
    // they must not be called damaged.
    const Case cases[] = {
        {"", 0, "damaged netpbm file: it does not start with P1 to P6"},
        {"P7 1 1 255\n", 11, "damaged netpbm file: it does not start with P1 to P6"},
        {"P5 3 2 255\nabcde", 16, "damaged netpbm file: the file ends too early"},
        {"P5 3", 4, "damaged netpbm file: the file ends too early"},
        {"P2 2 1 255 7 300", 16, "damaged netpbm file: a sample is above the maxval"},
        {"P5 1 1 7\n\x08", 10, "damaged netpbm file: a sample is above the maxval"},
        {"P5 1 1 0\n\x00", 10, "damaged netpbm file: the maxval is not between 1 and 65535"},
        {"P5 1 1 65536\n\x00", 14, "damaged netpbm file: the maxval is not between 1 and 65535"},
        {"P4 0 1\n", 7, "damaged netpbm file: the width or height is zero"},
        {"P4 x 1\n", 7, "damaged netpbm file: the width is missing"},
        {"P4 8x 1\n", 8, "damaged netpbm file: the width is not a number"},
        {"P4 99999999999 1\n", 17, "damaged netpbm file: the width is too large"},
        {"P1 2 1 1 2", 10, "damaged netpbm file: a pixel of a plain bitmap is not 0 or 1"},
        {"P3 1 1 255 1 2", 14, "damaged netpbm file: the file ends too early"},
        {"P4 70000 1\n", 11, nullptr},
        {"P4 20000 20000\n", 15, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            // Built from the pointer and size, as a length taken from the string would stop at a
            // zero sample.
            Decode(Pnm, Bytes(c.file, c.file + c.size));
            ADD_FAILURE() << "accepted";
        } catch (const EInvalidGraphic& e) {
            // A null message means the file is over a limit, so calling it damaged is a failure.
            // The check is fatal because the next line compares text and needs a string.
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.message);
        } catch (const EOutOfResources& e) {
            EXPECT_EQ(c.message, nullptr) << e.what();
        }
    }
}

// The PNG writer packs pictures of the levels' grays into as few bits as
// hold them (1-bit gray, 2-bit palette): every kind, with widths that end
// inside a byte, must read back as the same grays.
TEST(GrayPictureWriter, EveryFormatReadsBackWithImageMagick) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    ScratchFolder folder;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> grays;  // cycled over the pixels
        int w, h;
    };
    const Case cases[] = {
        {"four levels", {0, 128, 192, 255}, 13, 7},
        {"black and white", {0, 255, 255}, 13, 3},
        {"one level", {192}, 5, 2},
        {"other grays", {0, 1, 127, 128, 200, 255}, 9, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes gray;
        // A step of 7 shares no factor with the 4, 3, 1 or 6 grays of the cases, so each gray gets
        // used, and i / 5 shifts the cycle by one every five pixels. With four levels the picture
        // starts 0, 255, 192, 128.
        for (int i = 0; i < c.w * c.h; ++i)
            gray.push_back(c.grays[static_cast<std::size_t>(i * 7 + i / 5) % c.grays.size()]);
        Bytes bgr;
        for (std::uint8_t v : gray) bgr.insert(bgr.end(), {v, v, v});
        // The mixed case checks that the ending is matched whatever its case. The same name goes
        // to ImageMagick for the file it reads.
        for (const char* name : {"out.png", "OUT.PGM", "out.Bmp"}) {
            SCOPED_TRACE(name);
            const auto format = GrayPictureFormatOf(name);
            ASSERT_TRUE(format.has_value());
            EXPECT_EQ(ImageMagickBgr(folder, EncodeGrayPicture(*format, c.w, c.h, gray), name), bgr);
        }
        // The project's own readers must agree as well; BMP is checked through ImageMagick alone.
        EXPECT_EQ(Decode(Png, EncodeGrayPicture(TGrayPictureFormat::Png, c.w, c.h, gray)), bgr);
        EXPECT_EQ(Decode(Pnm, EncodeGrayPicture(TGrayPictureFormat::Pgm, c.w, c.h, gray)), bgr);
    }
    // An unknown ending gives no format, and a dot in a folder's name does not count as the file's
    // ending.
    EXPECT_EQ(GrayPictureFormatOf("picture.bin"), std::nullopt);
    EXPECT_EQ(GrayPictureFormatOf("folder.png/picture"), std::nullopt);
}
