// The WebP reader against ImageMagick and Pillow on pictures libwebp's
// encoders build: lossy and lossless, with and without alpha, animations,
// and a table of damaged and forged files.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "PictureBuilders.h"
#include "PictureReaders.h"
#include "ReaderTestSupport.h"

using namespace granulon;
using namespace granulon::test;

namespace {

// Smooth colours with noise; alpha everywhere from 0 to 255 when asked.
std::vector<std::uint8_t> RandomRgba(int width, int height, bool alpha, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                rgba.push_back(static_cast<std::uint8_t>((x * (5 + 3 * c) + y * 7 + random() % 16) % 256));
            rgba.push_back(static_cast<std::uint8_t>(alpha ? (x * 37 + y * 11) % 256 : 255));
        }
    return rgba;
}

// Pillow's picture laid over white (its RGB drops the alpha instead).
constexpr const char* kPillowOverWhite =
    "im = im.convert('RGBA'); white = Image.new('RGBA', im.size, 'white'); white.alpha_composite(im); im = white";

}  // namespace

TEST(WebpRows, LossyAndLosslessDecodeAsImageMagickDoes) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    struct Case {
        bool lossless, alpha;
        int width, height;
    };
    const Case cases[] = {{true, false, 37, 23}, {true, true, 37, 23}, {false, false, 37, 23},
                          {false, true, 37, 23}, {true, true, 1, 1},   {false, false, 1, 1}};
    std::vector<OutsideDecode> decodes;
    for (const Case& c : cases)
        decodes.push_back(
            {Text(decodes.size(), ".webp"),
             BuildWebp(c.width, c.height, RandomRgba(c.width, c.height, c.alpha, static_cast<unsigned>(decodes.size())),
                       c.lossless),
             ""});
    ScratchFolder folder;
    const std::vector<Bytes> theirs = ImageMagickBgr(folder, decodes);
    for (std::size_t i = 0; i < decodes.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(Text(c.lossless ? "lossless" : "lossy", c.alpha ? " with alpha " : " ", c.width, "x", c.height));
        auto rows = OpenWebpRows(MemorySource(decodes[i].file));
        EXPECT_EQ(rows->Width(), c.width);
        EXPECT_EQ(rows->Height(), c.height);
        // ImageMagick lays colours over white in its 16-bit quantum: one
        // step apart at most there.
        EXPECT_LE(WorstDifference(ReadAllRows(*rows), theirs[i]), c.alpha ? 1 : 0);
    }
}

TEST(WebpFrames, EveryFrameOfAnAnimationAsPillowShowsIt) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    const int w = 24, h = 17;
    for (bool lossless : {true, false}) {
        SCOPED_TRACE(lossless ? "lossless" : "lossy");
        // Each frame changes a rectangle of the one before, some of it
        // transparent, so that the encoder writes smaller frames blended on
        // the canvas.
        std::vector<WebpFrameFields> frames;
        std::vector<std::uint8_t> canvas = RandomRgba(w, h, false, 1);
        for (int i = 0; i < 4; ++i) {
            const std::vector<std::uint8_t> patch = RandomRgba(w, h, i % 2 == 1, static_cast<unsigned>(i + 10));
            for (int y = 2 + i; y < 9 + 2 * i; ++y)
                for (int x = 3 * i; x < 8 + 3 * i; ++x)
                    for (int c = 0; c < 4; ++c) {
                        const std::size_t at = 4 * static_cast<std::size_t>(y * w + x) + static_cast<std::size_t>(c);
                        canvas[at] = patch[at];
                    }
            frames.push_back({canvas, 40 + 10 * i});
        }
        const Bytes file = BuildAnimatedWebp(w, h, frames, lossless);
        std::vector<OutsideDecode> decodes;
        for (std::size_t i = 0; i < frames.size(); ++i)
            decodes.push_back({"in.webp", file, Text("im.seek(", i, "); ", kPillowOverWhite)});
        ScratchFolder folder;
        const std::vector<Bytes> pillow = PillowBgr(folder, decodes);
        auto first = OpenWebpRows(MemorySource(file));
        EXPECT_LE(WorstDifference(ReadAllRows(*first), pillow[0]), 1);
        auto all = OpenWebpFrames(MemorySource(file));
        ASSERT_EQ(all->Width(), w);
        ASSERT_EQ(all->Height(), h);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(Text("frame ", i));
            if (i > 0) {
                ASSERT_TRUE(all->NextFrame());
            }
            EXPECT_EQ(all->DelayMs(), frames[i].durationMs);
            // Pillow's alpha compositing rounds its own way: one step apart at most.
            EXPECT_LE(WorstDifference(ReadAllRows(*all), pillow[i]), 1);
        }
        EXPECT_FALSE(all->NextFrame());
    }
}

TEST(WebpRows, DamagedAndForgedFilesAreRefusedInOneLine) {
    const Bytes lossy = BuildWebp(64, 48, RandomRgba(64, 48, false, 1), false);
    const Bytes lossless = BuildWebp(64, 48, RandomRgba(64, 48, true, 2), true);
    const Bytes animated =
        BuildAnimatedWebp(16, 16, {{RandomRgba(16, 16, false, 3), 50}, {RandomRgba(16, 16, true, 4), 50}}, true);
    // "RIFF", size, "WEBP", then the first chunk: its name, size, data.
    ASSERT_EQ(std::string(lossy.begin() + 12, lossy.begin() + 16), "VP8 ");
    ASSERT_EQ(std::string(lossless.begin() + 12, lossless.begin() + 16), "VP8L");
    ASSERT_EQ(std::string(animated.begin() + 12, animated.begin() + 16), "VP8X");
    // The lossy frame's size: 14-bit width and height after the start code,
    // 26 bytes in; the canvas of VP8X: 24-bit width and height less one,
    // 24 bytes in.
    auto lossySize = [&](unsigned width, unsigned height) {
        Bytes b = lossy;
        b[26] = static_cast<std::uint8_t>(width);
        b[27] = static_cast<std::uint8_t>(width >> 8);
        b[28] = static_cast<std::uint8_t>(height);
        b[29] = static_cast<std::uint8_t>(height >> 8);
        return b;
    };
    auto canvasSize = [&](unsigned width, unsigned height) {
        Bytes b = animated;
        for (unsigned i = 0; i < 3; ++i) {
            b[24 + i] = static_cast<std::uint8_t>((width - 1) >> (8 * i));
            b[27 + i] = static_cast<std::uint8_t>((height - 1) >> (8 * i));
        }
        return b;
    };
    ExpectRefusals(
        [](std::unique_ptr<TByteSource> source) { return OpenWebpRows(std::move(source)); },
        {
            {"empty", {}, "damaged WebP file: the file ends too early"},
            {"not a WebP", ToBytes("BM and a bitmap, long enough to be read"),
             "damaged WebP file: its data is not valid"},
            {"lossy, cut", Truncated(lossy, lossy.size() / 2), "damaged WebP file: the file ends too early"},
            {"lossless, cut", Truncated(lossless, lossless.size() / 2), "damaged WebP file: the file ends too early"},
            {"animated, cut", Truncated(animated, animated.size() - 20), "damaged WebP file: the file ends too early"},
            {"lossy, a bad start code", WithByte(lossy, 23, 0), "damaged WebP file: its data is not valid"},
            {"a canvas past the limit", canvasSize(20000, 20000), nullptr},
            {"a canvas past what WebP allows", canvasSize(1 << 24, 1 << 24),
             "damaged WebP file: its data is not valid"},
            {"a large picture in a small file", lossySize(16383, 16383), "damaged WebP file: the file ends too early"},
        });
}

// libwebp decodes at the first row, so that a conversion reserves what it
// holds first: the canvases of a large animation are counted, not made, by
// opening it, and its first frame's delay is known before any is decoded.
TEST(WebpFrames, AnAnimationsCanvasesAreCountedBeforeAnyIsMade) {
    Bytes animated =
        BuildAnimatedWebp(16, 16, {{RandomRgba(16, 16, false, 3), 70}, {RandomRgba(16, 16, true, 4), 50}}, true);
    for (unsigned i = 0; i < 3; ++i) animated[24 + i] = animated[27 + i] = static_cast<std::uint8_t>(16383 >> (8 * i));
    const auto frames = OpenWebpFrames(MemorySource(animated));
    EXPECT_EQ(frames->Width(), 16384);
    EXPECT_EQ(frames->MostFrames(), 2u);
    EXPECT_EQ(frames->DelayMs(), 70);
    // Two canvases of 4 bytes a pixel and a frame decoded apart.
    EXPECT_EQ(frames->WholePictureBytes(), std::uint64_t{12} << 28);
    const Bytes lossy = BuildWebp(64, 48, RandomRgba(64, 48, false, 1), false);
    const Bytes lossless = BuildWebp(64, 48, RandomRgba(64, 48, true, 2), true);
    EXPECT_EQ(OpenWebpRows(MemorySource(lossy))->WholePictureBytes(), 3u * 64 * 48);
    EXPECT_EQ(OpenWebpRows(MemorySource(lossless))->WholePictureBytes(), 8u * 64 * 48);
}

// Standard input is judged from its first bytes and read no further than
// the RIFF header says: a forged size followed by endless zeros is refused
// at once, and a picture followed by endless zeros is read to its end alone.
TEST(WebpRows, StandardInputIsJudgedFromItsFirstBytes) {
    Bytes tooLarge =
        BuildAnimatedWebp(16, 16, {{RandomRgba(16, 16, false, 3), 50}, {RandomRgba(16, 16, true, 4), 50}}, true);
    ASSERT_EQ(std::string(tooLarge.begin() + 12, tooLarge.begin() + 16), "VP8X");
    for (unsigned i = 0; i < 3; ++i) tooLarge[24 + i] = tooLarge[27 + i] = static_cast<std::uint8_t>(19999 >> (8 * i));
    // The zeros that follow are the RIFF's, as long as a RIFF may be.
    tooLarge[4] = tooLarge[5] = tooLarge[6] = 0xFF;
    tooLarge[7] = 0x7F;
    const Bytes lossy = BuildWebp(64, 48, RandomRgba(64, 48, false, 1), false);
    for (const Bytes* start : {static_cast<const Bytes*>(&tooLarge), &lossy}) {
        const bool refused = start == &tooLarge;
        SCOPED_TRACE(refused ? "a canvas past the limit" : "a picture, then zeros");
        std::uint64_t given = 0;
        auto endless = [&](std::span<std::uint8_t> into) {
            for (std::uint8_t& byte : into) byte = given < start->size() ? (*start)[given] : 0, ++given;
            return into.size();
        };
        if (refused) EXPECT_THROW(OpenWebpRows(StreamSource(endless, std::uint64_t{1} << 30)), EOutOfResources);
        else
            EXPECT_EQ(
                ReadAllRows(*OpenWebpRows(StreamSource(endless, std::uint64_t{1} << 30))),
                Decode([](std::unique_ptr<TByteSource> source) { return OpenWebpRows(std::move(source)); }, lossy));
        // The stream is read a mebibyte at a time.
        EXPECT_LE(given, std::uint64_t{2} << 20);
    }
}
