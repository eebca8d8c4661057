// granulon-bin --frames, --sheet and --compress, run as a build script runs
// them: animations against outside decoders, sprite sheets cut and put back,
// the C header walked by a C program, damaged GIFs in bounded memory.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "PictureBuilders.h"
#include "TestSupport.h"

namespace granulon::test {
namespace {

using Args = std::vector<std::string>;

Args Joined(std::initializer_list<Args> parts) {
    Args all;
    for (const Args& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

class Frames : public ScratchTest {
protected:
    void Succeed(const Args& args) const {
        const RunResult run = Run(args);
        ASSERT_EQ(run.status, 0) << ::testing::PrintToString(args) << "\n" << run.err;
        ASSERT_EQ(run.err, "");
    }

    // Runs a command line in the scratch folder.
    int ShellHere(const std::string& command) const { return Shell("cd '" + dir_.string() + "' && " + command); }

    // The names in the scratch folder that start with `prefix`, sorted.
    std::vector<std::string> Named(const std::string& prefix) const {
        std::vector<std::string> names;
        for (const std::string& name : Listing())
            if (name.rfind(prefix, 0) == 0) names.push_back(name);
        return names;
    }
};

// ----- Animations against outside decoders ----------------------------------

// Random GIFs with every disposal method, with and without a transparent
// colour, frames smaller than the screen at offsets, interlaced frames and a
// first frame that leaves the screen's edge transparent: their frames give
// the bytes of the frames ImageMagick's -coalesce shows, given as pictures,
// with the geometry, dithering, layouts and packing applied to each.
TEST_F(Frames, GifFramesAreTheFramesImageMagickCoalesces) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    for (const int seed : {1, 2}) {
        SCOPED_TRACE(seed);
        ASSERT_EQ(ShellHere("rm -f ./*.gif ./*.png && /usr/bin/python3 '" GRANULON_FRAMES_PICTURES "' gif " +
                            std::to_string(seed) + " ."),
                  0);
        const std::vector<std::string> theirs = Named("theirs-");
        ASSERT_EQ(theirs.size(), 16u);
        for (const Args& options : {Args{}, Args{"--size", "16x16", "--dither", "floyd-steinberg", "--pages"},
                                    Args{"--bw", "--dither", "bayer", "--compress", "packbits"}}) {
            SCOPED_TRACE(::testing::PrintToString(options));
            Succeed(Joined({{"--frames"}, options, {"-o", "ours.bin", "anim.gif"}}));
            Succeed(Joined({{"--frames"}, options, {"-o", "theirs.bin"}, theirs}));
            if (options.empty()) {
                EXPECT_EQ(ReadBytes("ours.bin").size(), 16u * 2 * 3 * 18);  // 24 x 18 in two planes
            }
            EXPECT_EQ(ReadBytes("ours.bin"), ReadBytes("theirs.bin"));
        }
    }
}

// Lossless animations from img2webp, whose frames it keeps exactly, with
// transparent and partly transparent pixels: their frames give the bytes of
// the pictures they were made from.
TEST_F(Frames, WebpFramesAreThePicturesTheyWereMadeFrom) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    for (const int seed : {1, 2}) {
        SCOPED_TRACE(seed);
        ASSERT_EQ(ShellHere("rm -f ./*.webp ./*.png && /usr/bin/python3 '" GRANULON_FRAMES_PICTURES "' webp " +
                            std::to_string(seed) + " ."),
                  0);
        const std::vector<std::string> sources = Named("src-");
        ASSERT_EQ(sources.size(), 8u);
        for (const Args& options : {Args{}, Args{"--size", "8x8", "--fit", "cover", "--packed", "--compress", "packbits"}}) {
            SCOPED_TRACE(::testing::PrintToString(options));
            Succeed(Joined({{"--frames"}, options, {"-o", "ours.bin", "anim.webp"}}));
            Succeed(Joined({{"--frames"}, options, {"-o", "theirs.bin"}, sources}));
            EXPECT_EQ(ReadBytes("ours.bin"), ReadBytes("theirs.bin"));
        }
    }
}

// ----- Sprite sheets ---------------------------------------------------------

// A sheet cut into cells, converted and decoded, put back together is the
// sheet converted whole: in each layout, packed or not; the preview shows
// what --decode reads back.
TEST_F(Frames, ASheetCutConvertedAndPutBackIsTheSheetConverted) {
    const int cell = 16, columns = 3, rows = 2, width = cell * columns, height = cell * rows;
    WriteBmp("sheet.bmp", NoiseBitmap(width, height, 5));
    const struct {
        Args layout, dither, compress;
    } cases[] = {
        {{}, {}, {}},
        {{"--pages"}, {}, {"--compress", "packbits"}},
        {{"--packed", "--lsb-first"}, {"--dither", "bayer"}, {}},
        {{"--bw", "--invert"}, {"--dither", "bayer"}, {"--compress", "packbits"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(Joined({c.layout, c.dither, c.compress})));
        Succeed(Joined({c.layout, c.dither, c.compress,
                        {"--sheet", "16x16", "--preview", "preview.png", "-o", "cells.bin", "sheet.bmp"}}));
        Succeed(Joined({c.layout, c.compress, {"--frames", "--decode", "16x16", "-o", "cells.pgm", "cells.bin"}}));
        Succeed(Joined({c.layout, c.dither, {"-o", "whole.bin", "sheet.bmp"}}));
        Succeed(Joined({c.layout, {"--decode", "48x32", "-o", "whole.pgm", "whole.bin"}}));
        // The six frames side by side in one row of 96 x 16.
        const Bytes strip = ReadPgm("cells.pgm", columns * rows * cell, cell);
        const Bytes whole = ReadPgm("whole.pgm", width, height);
        ASSERT_EQ(strip.size(), whole.size());
        Bytes putBack(whole.size());
        for (int i = 0; i < columns * rows; ++i)
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x)
                    putBack[static_cast<std::size_t>(((i / columns) * cell + y) * width + (i % columns) * cell + x)] =
                        strip[static_cast<std::size_t>(y * columns * rows * cell + i * cell + x)];
        EXPECT_EQ(putBack, whole);
#ifndef _WIN32
        ASSERT_EQ(ShellHere("convert preview.png -depth 8 preview.pgm"), 0);
        EXPECT_EQ(ReadPgm("preview.pgm", columns * rows * cell, cell), strip);
#endif
    }
}

// ----- The one output --------------------------------------------------------

// The output takes the first input's name, or -o's; standard input and
// standard output take frames too. Nothing else is written.
TEST_F(Frames, OneOutputNamedAfterTheFirstInput) {
    WriteBmp("b.bmp", NoiseBitmap(8, 8, 1));
    WriteBmp("a.bmp", NoiseBitmap(8, 8, 2));
    Succeed({"--frames", "b.bmp", "a.bmp"});
    Succeed({"-o", "b.bin", "b.bmp"});
    Succeed({"-o", "a.bin", "a.bmp"});
    Bytes both = ReadBytes("b.bin");
    const Bytes a = ReadBytes("a.bin");
    both.insert(both.end(), a.begin(), a.end());
    Succeed({"--frames", "--format", "c", "b.bmp", "a.bmp"});
    Succeed({"--frames", "-o", "both.dat", "b.bmp", "a.bmp"});
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.bin", "a.bmp", "b.bin", "b.bmp", "b.h", "both.dat"}));
    Succeed({"--frames", "b.bmp", "a.bmp"});
    EXPECT_EQ(ReadBytes("b.bin"), both);
    EXPECT_EQ(ReadBytes("both.dat"), both);
    const RunResult piped = Run({"--frames", "-", "a.bmp"}, "b.bmp");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), both);
    const RunResult toOutput = Run({"--frames", "-o", "-", "b.bmp", "a.bmp"});
    EXPECT_EQ(Bytes(toOutput.out.begin(), toOutput.out.end()), both);
    const std::string header = Text(ReadBytes("b.h"));
    EXPECT_NE(header.find(" * from b.bmp, a.bmp\n * options: --frames\n"), std::string::npos) << header;
    EXPECT_NE(header.find("#define b_FRAMES 2\n#define b_WIDTH 8\n#define b_HEIGHT 8\n#define b_FRAME_BYTES 16\n"),
              std::string::npos)
        << header;
    EXPECT_NE(header.find("static const unsigned char b[b_FRAMES][b_FRAME_BYTES] = {"), std::string::npos) << header;
    EXPECT_EQ(header.find("DELAYS_MS"), std::string::npos) << "no input is animated\n" << header;
}

// One input that fails fails the run: every failing input named in input
// order, nothing written, an older output kept.
TEST_F(Frames, AnInputThatFailsWritesNothing) {
    WriteBmp("a.bmp", NoiseBitmap(16, 16, 1));
    WriteBmp("wide.bmp", NoiseBitmap(24, 16, 2));
    WriteBmp("short.bmp", NoiseBitmap(16, 12, 3));
    GifFields gif;
    gif.screenWidth = gif.screenHeight = 16;
    gif.colours = {0, 0, 0, 255, 255, 255};
    for (int i = 0; i < 3; ++i) {
        GifFrameFields& frame = gif.frames.emplace_back();
        frame.width = frame.height = 16;
        for (int p = 0; p < 256; ++p) frame.indices.push_back(static_cast<std::uint8_t>((p * 7 + i) % 5 % 2));
    }
    const Bytes good = BuildGif(gif);
    WriteBytes("cut.gif", Truncated(good, good.size() - 10));
    Bytes badCodes = good;
    std::fill(badCodes.end() - 30, badCodes.end() - 2, std::uint8_t{0xFF});
    WriteBytes("codes.gif", badCodes);
    WriteBytes("a.bin", {1, 2, 3});
    const struct {
        const char* what;
        Args args;
        std::vector<std::string> messages;
    } cases[] = {
        {"frames of two sizes", {"--frames", "a.bmp", "wide.bmp", "short.bmp"},
         {"wide.bmp: its frames are 24x16 pixels, not 16x16 as those of a.bmp: all frames must be one size",
          "short.bmp: its frames are 16x12 pixels, not 16x16 as those of a.bmp"}},
        {"a GIF cut in its last frame", {"--frames", "a.bmp", "cut.gif"},
         {"cut.gif: damaged GIF file: the file ends too early."}},
        {"a GIF with codes past the table", {"--frames", "codes.gif", "a.bmp"},
         {"codes.gif: damaged GIF file: image is defective"}},
        {"a sheet of no whole number of cells", {"--sheet", "8x8", "a.bmp", "wide.bmp", "short.bmp"},
         {"short.bmp: the picture is 16x12 pixels: not a whole number of 8x8 cells (--sheet)"}},
        {"a size the layout refuses", {"--pages", "--frames", "short.bmp"}, {"short.bmp: Bitmap height must be a multiple of 8."}},
        {"the output over an input", {"--frames", "-o", "a.bmp", "a.bmp"},
         {"the output a.bmp would replace the input a.bmp."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> before = Listing();
        const RunResult run = Run(c.args);
        EXPECT_EQ(run.status, 1);
        std::size_t at = 0;
        for (const std::string& message : c.messages) {
            at = run.err.find("granulon-bin: " + message, at);
            EXPECT_NE(at, std::string::npos) << message << "\n" << run.err;
        }
        EXPECT_EQ(static_cast<std::size_t>(std::count(run.err.begin(), run.err.end(), '\n')), c.messages.size()) << run.err;
        EXPECT_EQ(Listing(), before);
        EXPECT_EQ(ReadBytes("a.bin"), (Bytes{1, 2, 3}));
    }
}

}  // namespace
}  // namespace granulon::test
