// The JPEG reader against Pillow (the same libjpeg-turbo, so the same
// inverse DCT and upsampling: bit for bit) on pictures built for each case,
// every EXIF orientation, scaled decoding against djpeg, and a table of
// damaged and forged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "OrientedRows.h"
#include "PictureBuilders.h"
#include "PictureReaders.h"
#include "ReaderTestSupport.h"

using namespace granulon;
using namespace granulon::test;

namespace {

std::unique_ptr<TPictureRows> OpenUpright(std::unique_ptr<TByteSource> source) {
    return OpenJpegRows(std::move(source));
}
std::unique_ptr<TPictureRows> OpenAsStored(std::unique_ptr<TByteSource> source) {
    return OpenJpegRows(std::move(source), false);
}

// Smooth colours with some noise: what photographs hold, and every
// coefficient at work.
std::vector<std::uint8_t> PhotoSamples(int width, int height, int channels, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const int smooth = (x * (40 + 30 * c) + y * (90 - 20 * c)) / 3 + 60 * c;
                samples.push_back(
                    static_cast<std::uint8_t>(std::clamp(smooth % 256 + static_cast<int>(random() % 41) - 20, 0, 255)));
            }
    return samples;
}

JpegFields Photo(int width, int height, JpegColour colour, unsigned seed = 1) {
    JpegFields f;
    f.width = width;
    f.height = height;
    f.colour = colour;
    const int channels = colour == JpegColour::Gray                                 ? 1
                         : colour == JpegColour::Cmyk || colour == JpegColour::Ycck ? 4
                                                                                    : 3;
    f.samples = PhotoSamples(width, height, channels, seed);
    return f;
}

// The offset of the first marker `code` (0xFF, code) in a file from `from` on; 0: none.
std::size_t MarkerAt(const Bytes& file, std::uint8_t code, std::size_t from = 0) {
    for (std::size_t i = from; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == code) return i;
    return 0;
}

// GCC 12 at -O3 (MinGW's) takes the growth of this vector by insert for a
// read or write past its end (array-bounds, stringop), which it is not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
// A progressive gray picture of side x side pixels whose data is `scans`
// times the same scan of the AC coefficients, each a few hundred bytes of
// runs of empty blocks: a small file whose every scan visits every block.
Bytes RepeatedEmptyScans(int side, int scans) {
    Bytes file;
    file.reserve(static_cast<std::size_t>(scans) * 512 + 4096);
    file.insert(file.end(), {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00});
    file.insert(file.end(), 64, 1);
    const auto s = static_cast<std::uint8_t>(side >> 8);
    const auto t = static_cast<std::uint8_t>(side);
    file.insert(file.end(), {0xFF, 0xC2, 0x00, 0x0B, 0x08, s, t, s, t, 0x01, 0x01, 0x11, 0x00});
    // An AC table of one code, 0: a run of 2^14 empty blocks and more, by
    // the 14 bits that follow.
    file.insert(file.end(), {0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01});
    file.insert(file.end(), 15, 0);
    file.push_back(0xE0);
    // The scan's blocks in runs of 16384 to 32767, as even as they come.
    std::vector<bool> bits;
    const std::uint64_t blocks = (std::uint64_t(side) / 8) * (std::uint64_t(side) / 8);
    const std::uint64_t runs = (blocks + 32766) / 32767;
    for (std::uint64_t i = 0; i < runs; ++i) {
        const std::uint64_t run = blocks * (i + 1) / runs - blocks * i / runs;
        bits.push_back(false);
        for (int b = 13; b >= 0; --b) bits.push_back((((run - 16384) >> b) & 1) != 0);
    }
    while (bits.size() % 8 != 0) bits.push_back(true);
    Bytes scan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00};
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        std::uint8_t byte = 0;
        for (std::size_t j = 0; j < 8; ++j) byte = static_cast<std::uint8_t>(byte << 1 | (bits[i + j] ? 1 : 0));
        scan.push_back(byte);
        if (byte == 0xFF) scan.push_back(0x00);
    }
    for (int i = 0; i < scans; ++i) file.insert(file.end(), scan.begin(), scan.end());
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

TEST(JpegRows, EveryKindDecodesAsPillowDoesBitForBit) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    struct Case {
        const char* what;
        JpegFields fields;
    };
    std::vector<Case> cases;
    auto add = [&cases](const char* what, JpegFields f) { cases.push_back({what, std::move(f)}); };
    add("4:2:0", Photo(37, 23, JpegColour::YCbCr));
    JpegFields f = Photo(37, 23, JpegColour::YCbCr, 2);
    f.horizontalSampling = f.verticalSampling = 1;
    add("4:4:4", f);
    f = Photo(37, 23, JpegColour::YCbCr, 3);
    f.verticalSampling = 1;
    add("4:2:2", f);
    f = Photo(37, 23, JpegColour::YCbCr, 4);
    f.progressive = true;
    add("progressive", f);
    f = Photo(37, 23, JpegColour::YCbCr, 5);
    f.restartRows = 1;
    f.quality = 40;
    add("restart markers, quality 40", f);
    f = Photo(37, 23, JpegColour::Gray, 6);
    f.horizontalSampling = f.verticalSampling = 1;
    add("gray", f);
    f.progressive = true;
    add("gray, progressive", f);
    f = Photo(37, 23, JpegColour::Rgb, 7);
    f.horizontalSampling = f.verticalSampling = 1;
    add("RGB without colour transform", f);
    add("one pixel", Photo(1, 1, JpegColour::YCbCr, 8));
    for (JpegColour colour : {JpegColour::Cmyk, JpegColour::Ycck}) {
        f = Photo(37, 23, colour, 9);
        f.horizontalSampling = f.verticalSampling = 1;
        add(colour == JpegColour::Cmyk ? "Adobe CMYK" : "Adobe YCCK", f);
        f.progressive = true;
        add(colour == JpegColour::Cmyk ? "Adobe CMYK, progressive" : "Adobe YCCK, progressive", f);
    }
    std::vector<OutsideDecode> decodes;
    for (const Case& c : cases) decodes.push_back({Text(decodes.size(), ".jpg"), BuildJpeg(c.fields), ""});
    ScratchFolder folder;
    const std::vector<Bytes> pillow = PillowBgr(folder, decodes);
    const std::vector<Bytes> imageMagick = ImageMagickBgr(folder, decodes);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const Bytes ours = Decode(OpenUpright, decodes[i].file);
        ASSERT_EQ(ours.size(), std::size_t{3} * c.fields.width * c.fields.height);
        EXPECT_EQ(ours, pillow[i]);
        // ImageMagick takes CMYK to RGB in its 16-bit quantum: one step
        // apart at most there.
        const bool cmyk = c.fields.colour == JpegColour::Cmyk || c.fields.colour == JpegColour::Ycck;
        EXPECT_LE(WorstDifference(ours, imageMagick[i]), cmyk ? 1 : 0);
    }
}

// Every orientation tag in both byte orders, on a picture whose turns are
// all different, against Pillow's exif_transpose.
TEST(JpegRows, EveryExifOrientationComesUprightAsPillowTurnsIt) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    std::vector<OutsideDecode> decodes;
    for (int tag = 1; tag <= 8; ++tag)
        for (bool bigEndian : {false, true}) {
            JpegFields f = Photo(21, 13, JpegColour::YCbCr, static_cast<unsigned>(tag));
            f.orientation = tag;
            f.bigEndianExif = bigEndian;
            const std::string name = Text(tag, bigEndian ? "-big" : "-little", ".jpg");
            decodes.push_back({name, BuildJpeg(f), "im = ImageOps.exif_transpose(im)"});
            // As stored: what Pillow reads without turning it.
            decodes.push_back({name, decodes.back().file, ""});
        }
    ScratchFolder folder;
    const std::vector<Bytes> pillow = PillowBgr(folder, decodes);
    for (std::size_t i = 0; i < decodes.size(); i += 2) {
        SCOPED_TRACE(decodes[i].name);
        const int tag = decodes[i].name[0] - '0';
        auto rows = OpenJpegRows(MemorySource(decodes[i].file));
        EXPECT_EQ(rows->Width(), tag >= 5 ? 13 : 21);
        EXPECT_EQ(rows->Height(), tag >= 5 ? 21 : 13);
        EXPECT_EQ(ReadAllRows(*rows), pillow[i]);
        EXPECT_EQ(Decode(OpenAsStored, decodes[i].file), pillow[i + 1]);
    }
    // Tags outside 1 to 8 leave the picture as it is.
    for (int tag : {0x0100, 9}) {
        JpegFields f = Photo(5, 3, JpegColour::Gray);
        f.orientation = tag;
        EXPECT_EQ(Decode(OpenUpright, BuildJpeg(f)), Decode(OpenAsStored, BuildJpeg(f)));
    }
}

TEST(JpegRows, ScaledDecodingGivesDjpegsScaledPicture) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    struct Case {
        bool progressive;
        int denominator;
        int orientation = 0;
    };
    const Case cases[] = {{false, 2},
                          {false, 4},
                          {false, 8},
                          {true, 2},
                          {true, 4},
                          {true, 8},
                          // Turned on its side, the scaled picture turns the same way.
                          {false, 4, 6}};
    ScratchFolder folder;
    std::string command = Text("cd '", folder.Path().string(), "'");
    std::vector<Bytes> files;
    for (const Case& c : cases) {
        JpegFields f = Photo(75, 43, JpegColour::YCbCr, static_cast<unsigned>(files.size()));
        f.progressive = c.progressive;
        f.orientation = c.orientation;
        const std::size_t i = files.size();
        files.push_back(BuildJpeg(f));
        WriteBytes(folder.Path() / Text(i, ".jpg"), files.back());
        command += Text(" && djpeg -scale 1/", c.denominator, " -outfile ", i, ".ppm ", i, ".jpg");
    }
    ASSERT_EQ(Shell(command), 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(
            Text(c.progressive ? "progressive" : "baseline", ", 1/", c.denominator, ", orientation ", c.orientation));
        auto rows = OpenJpegRows(MemorySource(files[i]));
        ASSERT_TRUE(rows->DecodeScaled(c.denominator));
        const int w = (75 + c.denominator - 1) / c.denominator, h = (43 + c.denominator - 1) / c.denominator;
        EXPECT_EQ(rows->Width(), c.orientation ? h : w);
        EXPECT_EQ(rows->Height(), c.orientation ? w : h);
        const Bytes ppm = ReadBytes(folder.Path() / Text(i, ".ppm"));
        const Bytes djpeg =
            c.orientation
                ? PillowBgr(folder, {{"turn.ppm", ppm, "im = im.transpose(Image.Transpose.ROTATE_270)"}}).front()
                : Decode([](std::unique_ptr<TByteSource> s) { return OpenPnmRows(std::move(s)); }, ppm);
        EXPECT_EQ(ReadAllRows(*rows), djpeg);
    }
}

TEST(JpegRows, ScaledDecodingIsAskedForBeforeTheFirstRowOnly) {
    auto rows = OpenJpegRows(MemorySource(BuildJpeg(Photo(16, 16, JpegColour::YCbCr))));
    EXPECT_FALSE(rows->DecodeScaled(3));
    EXPECT_FALSE(rows->DecodeScaled(16));
    EXPECT_EQ(rows->Width(), 16);
    std::vector<std::uint8_t> row(3 * 16);
    rows->ReadRow(row.data());
    EXPECT_FALSE(rows->DecodeScaled(2));
    EXPECT_EQ(rows->Width(), 16);
}

TEST(JpegRows, DamagedAndForgedFilesAreRefusedInOneLine) {
    JpegFields f = Photo(64, 48, JpegColour::YCbCr);
    const Bytes baseline = BuildJpeg(f);
    f.progressive = true;
    const Bytes progressive = BuildJpeg(f);
    const std::size_t sof = MarkerAt(baseline, 0xC0);
    // The SOF segment: marker, length, precision, height, width.
    auto withSof = [&](std::size_t at, std::uint8_t value) { return WithByte(baseline, sof + at, value); };
    auto withSize = [&](unsigned width, unsigned height) {
        Bytes b = baseline;
        b[sof + 5] = static_cast<std::uint8_t>(height >> 8);
        b[sof + 6] = static_cast<std::uint8_t>(height);
        b[sof + 7] = static_cast<std::uint8_t>(width >> 8);
        b[sof + 8] = static_cast<std::uint8_t>(width);
        return Truncated(b, MarkerAt(b, 0xDA) + 40);
    };
    // The entropy-coded data cut, then the end marker: the decoder would
    // fill the rest with gray.
    Bytes cutWithEnd = Truncated(baseline, baseline.size() / 2);
    cutWithEnd.insert(cutWithEnd.end(), {0xFF, 0xD9});
    // The last scan of a progressive file repeated until there are too many.
    // (Entropy-coded data never holds 0xFF 0xDA: the last one starts the last scan.)
    std::size_t lastScan = 0;
    for (std::size_t at = 0; (at = MarkerAt(progressive, 0xDA, at + 1)) != 0;) lastScan = at;
    Bytes manyScans(progressive.begin(), progressive.end() - 2);
    for (int i = 0; i < 1000; ++i)
        manyScans.insert(manyScans.end(), progressive.begin() + static_cast<std::ptrdiff_t>(lastScan),
                         progressive.end() - 2);
    manyScans.insert(manyScans.end(), {0xFF, 0xD9});
    ExpectRefusals(
        OpenUpright,
        {
            {"empty", {}, "damaged JPEG file: the file ends too early"},
            {"not a JPEG", ToBytes("BM and a bitmap"), "damaged JPEG file: not a JPEG file: starts with 0x42 0x4d"},
            {"cut in the headers", Truncated(baseline, sof + 4), "damaged JPEG file: the file ends too early"},
            {"cut in the pixels", Truncated(baseline, baseline.size() / 2),
             "damaged JPEG file: the file ends too early"},
            {"cut before the end marker", Truncated(baseline, baseline.size() - 2),
             "damaged JPEG file: the file ends too early"},
            {"progressive, cut", Truncated(progressive, progressive.size() * 2 / 3),
             "damaged JPEG file: the file ends too early"},
            {"cut, then an end marker", cutWithEnd, "damaged JPEG file: the picture's data ends too early"},
            {"12-bit samples", withSof(4, 12), "unsupported JPEG file: its samples have 12 bits, not 8"},
            {"lossless", withSof(1, 0xC3), "unsupported JPEG file: unsupported JPEG process: SOF type 0xc3"},
            {"a marker's length past its end", WithByte(baseline, MarkerAt(baseline, 0xDB) + 2, 0xFF),
             "damaged JPEG file: "},
            {"a reserved marker", WithByte(baseline, 3, 0x02), "damaged JPEG file: unsupported marker type 0x02"},
            {"zero width", withSize(0, 48), "damaged JPEG file: empty JPEG image"},
            {"too many scans", manyScans, "damaged JPEG file: more than 100 scans"},
            {"wider than the decoder takes", withSize(65535, 1), nullptr},
            {"more pixels than the limit", withSize(60000, 60000), nullptr},
            {"a large picture in a small file", withSize(16000, 16000), "damaged JPEG file: the file ends too early"},
        });
}

// The coefficients of a progressive picture are held until its last scan,
// 64 of 2 bytes a block in whole MCUs, and say so before the first row; a
// baseline picture holds none.
TEST(JpegRows, AProgressivePictureCountsItsCoefficients) {
    JpegFields f = Photo(64, 48, JpegColour::YCbCr);  // 2 x 2 sampling: MCUs of 16 x 16
    EXPECT_EQ(OpenJpegRows(MemorySource(BuildJpeg(f)))->WholePictureBytes(), 0u);
    f.progressive = true;
    // Luma 8 x 6 blocks, each chroma 4 x 3; 128 bytes a block.
    EXPECT_EQ(OpenJpegRows(MemorySource(BuildJpeg(f)))->WholePictureBytes(), (48u + 12u + 12u) * 128u);
    f = Photo(40, 24, JpegColour::Gray);  // 5 x 3 blocks, rounded up to its 2 x 2 sampling
    f.progressive = true;
    EXPECT_EQ(OpenJpegRows(MemorySource(BuildJpeg(f)))->WholePictureBytes(), 6u * 4u * 128u);
    // Turned on its side, the turned copy is counted too.
    f.orientation = 6;
    EXPECT_EQ(OpenJpegRows(MemorySource(BuildJpeg(f)))->WholePictureBytes(), 6u * 4u * 128u + 40u * 24u * 3u);
}

// Each scan visits every block of its components: scans of a large picture,
// fewer than the limit on scans, are refused once they have visited 2^26
// blocks (at the 65th here: minutes of work for a file of 10 KB before).
TEST(JpegRows, ScansOfALargePictureAreBoundedByTheBlocksTheyVisit) {
    const int side = 8192;  // 2^20 blocks a scan: over the bound at the 65th
    const Bytes file = RepeatedEmptyScans(side, 99);
    ASSERT_LT(file.size(), 100000u);
    const auto rows = OpenJpegRows(MemorySource(file));
    ASSERT_EQ(rows->Width(), side);
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(side));
    try {
        rows->ReadRow(row.data());
        ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "damaged JPEG file: its scans visit more than 67108864 blocks");
    }
    // The same scans on a picture small enough for all of them decode.
    EXPECT_EQ(Decode(OpenUpright, RepeatedEmptyScans(2048, 99)).size(), 3u * 2048 * 2048);
}
