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

struct PngCase {
    std::uint8_t colorType, bitDepth;
    bool interlaced = false;
    bool trns = false;
};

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
        entries = std::min(top + 1, 200u);
        for (unsigned i = 0; i < 3 * entries; ++i) f.palette.push_back(static_cast<std::uint8_t>(random()));
    }
    const std::size_t count = std::size_t{width} * height * PngChannels(c.colorType);
    for (std::size_t i = 0; i < count; ++i)
        f.samples.push_back(static_cast<std::uint16_t>(random() % (c.colorType == 3 ? entries : top + 1)));
    if (c.trns) {
        if (c.colorType == 3) {
            for (unsigned i = 0; i < entries / 2; ++i) f.trns.push_back(static_cast<std::uint8_t>(random()));
        } else {
            // The first pixel's colour is the transparent one, so it occurs.
            for (int ch = 0; ch < PngChannels(c.colorType); ++ch) {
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
    const PngCase cases[] = {
        {0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1}, {3, 2}, {3, 4}, {3, 8},
        {4, 8}, {4, 16}, {6, 8}, {6, 16},
        {0, 8, false, true}, {0, 2, false, true}, {0, 16, false, true}, {2, 8, false, true}, {2, 16, false, true},
        {3, 8, false, true}, {3, 2, false, true},
        {0, 1, true}, {2, 8, true}, {3, 4, true, true}, {4, 8, true}, {6, 16, true},
    };
    ScratchFolder folder;
    std::mt19937 random(10);
    // Interlaced pictures also at sizes where some of the seven passes are empty.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> plainSizes{{37, 23}}, interlacedSizes{{37, 23}, {1, 1}, {5, 3}};
    for (const PngCase& c : cases)
        for (auto [w, h] : c.interlaced ? interlacedSizes : plainSizes) {
            SCOPED_TRACE(Text("colour type ", int{c.colorType}, ", depth ", int{c.bitDepth},
                              c.interlaced ? ", interlaced" : "", c.trns ? ", tRNS" : "", ", ", w, "x", h));
            const Bytes file = BuildPng(RandomPng(c, w, h, random));
            const Bytes ours = Decode(OpenPngRows, file);
            const Bytes theirs = ImageMagickBgr(folder, file, "in.png");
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
    f.samples = {0xFF00, 0xFFFF, 0x0081, 0xFFFF, 0x0000, 0x0000, 0x0000, 0x8000};
    // 0xFF00 * 255 / 65535 = 254.0 and 0x0081 gives 0.502, where dropping
    // the low byte would give 255 and 0; fully transparent black is white,
    // half transparent black 127.
    EXPECT_EQ(Decode(OpenPngRows, BuildPng(f)), (Bytes{254, 254, 254, 1, 1, 1, 255, 255, 255, 127, 127, 127}));
}

TEST(PngRows, DamagedFilesAreRefusedNamingTheCause) {
    PngFields good;
    good.width = 16;
    good.height = 4;
    good.samples.assign(16 * 4 * 3, 100);
    const Bytes file = BuildPng(good);
    const Bytes badCrc = WithByte(file, file.size() - 20, static_cast<std::uint8_t>(file[file.size() - 20] ^ 1));  // in IDAT
    const Bytes badDepth = WithByte(file, 24, 3);  // IHDR's bit depth; its CRC no longer matches either
    // Only the signature and the header: the size is refused before any pixel.
    auto headerOnly = [&file](std::uint32_t width, std::uint32_t height) {
        Bytes ihdr(file.begin() + 16, file.begin() + 29);
        for (int i = 0; i < 4; ++i) {
            ihdr[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
            ihdr[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
        }
        Bytes bytes(file.begin(), file.begin() + 8);
        const Bytes chunk = PngChunk("IHDR", ihdr);
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        return bytes;
    };
    ExpectRefusals(OpenPngRows, {
        {"empty", {}, "damaged PNG file: the file ends too early"},
        {"not a PNG", ToBytes(std::string(64, 'B')), "damaged PNG file: invalid signature"},
        {"cut in the header", Truncated(file, 20), "damaged PNG file: the file ends too early"},
        {"cut in the pixels", Truncated(file, file.size() - 40), "damaged PNG file: the file ends too early"},
        {"pixel data CRC", badCrc, "damaged PNG file: "},
        {"bit depth 3", badDepth, "damaged PNG file: "},
        {"wider than the limit", headerOnly(70000, 1), nullptr},
        {"more pixels than the limit", headerOnly(20000, 20000), nullptr},
    });
}

// Every netpbm kind, sample sizes of one and two bytes and maxvals that do
// not divide 255, against ImageMagick.
TEST(PnmRows, EveryKindAndMaxvalDecodesAsImageMagickDoes) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    ScratchFolder folder;
    std::mt19937 random(4);
    const int w = 13, h = 5;
    for (int kind = 1; kind <= 6; ++kind)
        for (unsigned maxval : {1u, 7u, 255u, 256u, 1000u, 65535u}) {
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
                        for (char ch : std::to_string(v) + (i % 7 == 6 ? "\n" : " "))
                            file.push_back(static_cast<std::uint8_t>(ch));
                    } else if (bits) {
                        packed = (packed << 1) | v;
                        if (i % 8 == 7 || i == w - 1) {
                            file.push_back(static_cast<std::uint8_t>(packed << (7 - i % 8)));
                            packed = 0;
                        }
                    } else {
                        if (maxval > 255) file.push_back(static_cast<std::uint8_t>(v >> 8));
                        file.push_back(static_cast<std::uint8_t>(v));
                    }
                }
            }
            const Bytes ours = Decode(OpenPnmRows, file);
            const Bytes theirs = ImageMagickBgr(folder, file, "in.pnm");
            // ImageMagick scales to its 16-bit quantum, then truncates to 8 bits.
            const bool exact = maxval == 1 || maxval == 255;
            EXPECT_LE(WorstDifference(ours, theirs), exact ? 0 : 1);
        }
}

TEST(PnmRows, PlainBitmapDigitsMayRunTogetherAndCommentsGoAnywhereInTheHeader) {
    EXPECT_EQ(Decode(OpenPnmRows, ToBytes("P1 3#w\n#h\n 1\n101")), (Bytes{0, 0, 0, 255, 255, 255, 0, 0, 0}));
    EXPECT_EQ(Decode(OpenPnmRows, ToBytes("P2\n2 1 # size\n4\n0 2")), (Bytes{0, 0, 0, 128, 128, 128}));
    EXPECT_EQ(Decode(OpenPnmRows, ToBytes("P6 1 1 65535\n\x12\x34\x80\x80\xff\xff")), (Bytes{255, 128, 18}));
}

TEST(PnmRows, DamagedFilesAreRefusedNamingTheCause) {
    struct Case {
        const char* file;
        std::size_t size;  // of the file, which may hold zero bytes
        const char* message;  // EInvalidGraphic's; nullptr: EOutOfResources
    };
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
            Decode(OpenPnmRows, Bytes(c.file, c.file + c.size));
            ADD_FAILURE() << "accepted";
        } catch (const EInvalidGraphic& e) {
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
        for (int i = 0; i < c.w * c.h; ++i) gray.push_back(c.grays[static_cast<std::size_t>(i * 7 + i / 5) % c.grays.size()]);
        Bytes bgr;
        for (std::uint8_t v : gray) bgr.insert(bgr.end(), {v, v, v});
        for (const char* name : {"out.png", "OUT.PGM", "out.Bmp"}) {
            SCOPED_TRACE(name);
            const auto format = GrayPictureFormatOf(name);
            ASSERT_TRUE(format.has_value());
            EXPECT_EQ(ImageMagickBgr(folder, EncodeGrayPicture(*format, c.w, c.h, gray), name), bgr);
        }
        EXPECT_EQ(Decode(OpenPngRows, EncodeGrayPicture(TGrayPictureFormat::Png, c.w, c.h, gray)), bgr);
        EXPECT_EQ(Decode(OpenPnmRows, EncodeGrayPicture(TGrayPictureFormat::Pgm, c.w, c.h, gray)), bgr);
    }
    EXPECT_EQ(GrayPictureFormatOf("picture.bin"), std::nullopt);
    EXPECT_EQ(GrayPictureFormatOf("folder.png/picture"), std::nullopt);
}
