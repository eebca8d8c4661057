// Every reader with alpha lays transparency over the matte it is given: the
// same three pixels (opaque, transparent, half transparent black) in each
// kind of file that can hold them, over black, a middle gray and white.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PictureBuilders.h"
#include "PictureReaders.h"
#include "PngBuilder.h"
#include "ReaderTestSupport.h"

using namespace granulon;
using namespace granulon::test;

namespace {

using OpenWithMatte = std::function<std::unique_ptr<TPictureRows>(std::unique_ptr<TByteSource>, std::uint8_t)>;

// Cases() fills this by position. halfAlpha picks which of two expected pictures the test compares
// with, so it must match what the file stores.
struct MatteCase {
    std::string name;
    Bytes file;
    OpenWithMatte open;
    bool halfAlpha;  // the third pixel is half transparent black (else the kind has no partial alpha)
};

// Binds the picture limit, leaving only the source and the matte to the caller. The lambda holds
// the function pointer by value, so it stays valid after Still returns.
OpenWithMatte Still(std::unique_ptr<TPictureRows> (*open)(std::unique_ptr<TByteSource>, std::int64_t, std::uint8_t)) {
    return [open](std::unique_ptr<TByteSource> source, std::uint8_t matte) {
        return open(std::move(source), kMaxBitmapPixels, matte);
    };
}

// Does the same for readers of frames and converts their pointer to TPictureRows, so the test
// reads both sorts through one type.
OpenWithMatte Frames(std::unique_ptr<TPictureFrames> (*open)(std::unique_ptr<TByteSource>, std::int64_t,
                                                             std::uint8_t)) {
    return [open](std::unique_ptr<TByteSource> source, std::uint8_t matte) {
        return std::unique_ptr<TPictureRows>(open(std::move(source), kMaxBitmapPixels, matte));
    };
}

std::vector<MatteCase> Cases() {
    std::vector<MatteCase> cases;
    // Opaque (10, 20, 30), transparent, half transparent black.
    PngFields rgba;
    rgba.width = 3;
    rgba.colorType = 6;
    // The transparent pixel has a colour of its own: a reader that let some of it through would
    // not give the plain matte.
    rgba.samples = {10, 20, 30, 255, 200, 100, 50, 0, 0, 0, 0, 128};
    cases.push_back({"PNG, 8-bit RGBA", BuildPng(rgba), Still(OpenPngRows), true});
    PngFields deep = rgba;
    deep.bitDepth = 16;
    // A factor of 257 takes 0 to 255 exactly onto 0 to 65535, so 128 * 257 is the same share of
    // full alpha as 128 of 255 and one expected picture serves both depths.
    deep.samples = {10 * 257, 20 * 257, 30 * 257, 65535, 1, 2, 3, 0, 0, 0, 0, 128 * 257};
    cases.push_back({"PNG, 16-bit RGBA", BuildPng(deep), Still(OpenPngRows), true});
    PngFields interlaced = rgba;
    interlaced.interlaced = true;
    cases.push_back({"PNG, interlaced RGBA", BuildPng(interlaced), Still(OpenPngRows), true});
    PngFields palette;
    palette.width = 3;
    palette.colorType = 3;
    palette.palette = {10, 20, 30, 7, 7, 7, 0, 0, 0};
    palette.trns = {255, 0, 128};
    palette.samples = {0, 1, 2};
    cases.push_back({"PNG, palette with tRNS", BuildPng(palette), Still(OpenPngRows), true});
    const std::vector<std::uint8_t> pixels = {10, 20, 30, 255, 200, 100, 50, 0, 0, 0, 0, 128};
    const Bytes webp = BuildWebp(3, 1, pixels, true);
    cases.push_back({"WebP, lossless", webp, Still(OpenWebpRows), true});
    cases.push_back({"WebP, frames", webp, Frames(OpenWebpFrames), true});
    GifFields gif;
    gif.screenWidth = 3;
    gif.colours = {10, 20, 30, 7, 7, 7};
    GifFrameFields frame;
    frame.width = 3;
    // GIF has no partial alpha: the last two pixels both use the transparent index.
    frame.indices = {0, 1, 1};
    frame.transparent = 1;
    gif.frames = {frame};
    cases.push_back({"GIF", BuildGif(gif), Still(OpenGifRows), false});
    cases.push_back({"GIF, frames", BuildGif(gif), Frames(OpenGifFrames), false});
    return cases;
}

}  // namespace

TEST(Matte, TransparencyIsLaidOverTheMatteGiven) {
    for (const MatteCase& c : Cases())
        for (const int matte : {0, 100, 255}) {
            SCOPED_TRACE(c.name + ", over " + std::to_string(matte));
            const auto m = static_cast<std::uint8_t>(matte);
            const Bytes rows = ReadAllRows(*c.open(MemorySource(c.file), m));
            // Half transparent black: (0 * 128 + m * 127 + 127) / 255.
            const auto half = static_cast<std::uint8_t>((matte * 127 + 127) / 255);
            // Rows come as BGR, so 10, 20, 30 reads 30, 20, 10. Over matte 100 the half
            // transparent pixel is (12700 + 127) / 255 = 50, over 255 it is 127 and over 0 it
            // stays 0.
            const Bytes expected =
                c.halfAlpha ? Bytes{30, 20, 10, m, m, m, half, half, half} : Bytes{30, 20, 10, m, m, m, m, m, m};
            EXPECT_EQ(rows, expected);
        }
}
