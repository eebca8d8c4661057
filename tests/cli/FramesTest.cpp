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

class Frames : public ScratchTest {
protected:
    // Runs a command line in the scratch folder.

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
        for (const Args& options :
             {Args{}, Args{"--size", "8x8", "--fit", "cover", "--packed", "--compress", "packbits"}}) {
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
        Succeed(Joined({c.layout,
                        c.dither,
                        c.compress,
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

// ----- The C header ---------------------------------------------------------

// What the C programs below share: PackBits unpacked as TIFF unpacks it
// (1 when `size` bytes give exactly `want`), and a 32-bit little-endian
// number.
constexpr const char* kUnpack = R"(#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int unpack(const unsigned char *in, unsigned long size, unsigned char *out, unsigned long want) {
    unsigned long i = 0, o = 0, c;
    while (i < size) {
        int n = (signed char)in[i++];
        if (n >= 0) {
            c = (unsigned long)n + 1;
            if (c > size - i || c > want - o) return 0;
            memcpy(out + o, in + i, c);
            i += c;
            o += c;
        } else if (n != -128) {
            c = (unsigned long)(1 - n);
            if (i >= size || c > want - o) return 0;
            memset(out + o, in[i++], c);
            o += c;
        }
    }
    return o == want;
}

static unsigned long le32(const unsigned char *p) {
    return p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 | (unsigned long)p[3] << 24;
}
)";

// A C function that walks the frames of NAME.h into NAME.raw, unpacking
// them when packed, and prints the size, the count and the delays; with
// `packedBin`, it also walks the packed NAME.bin into NAME-bin.raw through
// its offsets, as the README tells a firmware to.
std::string WalkingFunction(const std::string& name, bool delays, bool packedBin) {
    std::string function = R"(#include "NAME.h"
#include "NAME.h"

static int walk_NAME(void) {
    static unsigned char frame[NAME_FRAME_BYTES];
    unsigned long i;
    FILE *out = fopen("NAME.raw", "wb");
    if (!out) return 2;
    for (i = 0; i < NAME_FRAMES; ++i) {
#ifdef NAME_PACKBITS
        if (!unpack(NAME + NAME_OFFSETS[i], NAME_OFFSETS[i + 1] - NAME_OFFSETS[i], frame, NAME_FRAME_BYTES)) return 3;
#else
        memcpy(frame, NAME[i], NAME_FRAME_BYTES);
#endif
        fwrite(frame, 1, NAME_FRAME_BYTES, out);
    }
    fclose(out);
    printf("NAME: %d x %d, %d frames", NAME_WIDTH, NAME_HEIGHT, NAME_FRAMES);
)";
    if (delays)
        function += R"(    for (i = 0; i < NAME_FRAMES; ++i) printf(" %lu", (unsigned long)NAME_DELAYS_MS[i]);
)";
    if (packedBin)
        function += R"(    {
        FILE *in = fopen("NAME.bin", "rb");
        unsigned char *file;
        unsigned long count;
        long size;
        if (!in || fseek(in, 0, SEEK_END) != 0 || (size = ftell(in)) < 8) return 4;
        rewind(in);
        file = (unsigned char *)malloc((size_t)size);
        if (!file || fread(file, 1, (size_t)size, in) != (size_t)size) return 5;
        count = le32(file) / 4 - 1;
        out = fopen("NAME-bin.raw", "wb");
        for (i = 0; i < count; ++i) {
            const unsigned long start = le32(file + 4 * i), end = le32(file + 4 * i + 4);
            if (!unpack(file + start, end - start, frame, NAME_FRAME_BYTES)) return 6;
            fwrite(frame, 1, NAME_FRAME_BYTES, out);
        }
        fclose(out);
        fclose(in);
        free(file);
    }
)";
    function += "    printf(\"\\n\");\n    return 0;\n}\n\n";
    for (std::size_t at = function.find("NAME"); at != std::string::npos; at = function.find("NAME", at))
        function.replace(at, 4, name);
    return function;
}

// Animations and a still picture, and a sheet of 40 noise frames whose
// packed offsets pass 65535, plain and packed: each header compiles as C99
// and C++11 with every warning an error (also where it is included unused),
// and a C program walks it, and the packed .bin, back to the frames of the
// plain .bin byte for byte, with the delays as stored (a still picture 0).
TEST_F(Frames, ACProgramWalksTheHeaderAndThePackedBinBackToTheFrames) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    GifFields gif;
    gif.screenWidth = gif.screenHeight = 16;
    gif.colours = {0, 0, 0, 128, 128, 128, 255, 255, 255};
    for (const int centiseconds : {3, 7, 250}) {
        GifFrameFields& frame = gif.frames.emplace_back();
        frame.left = centiseconds % 5;
        frame.width = 16 - frame.left;
        frame.height = 16;
        frame.delayCentiseconds = centiseconds;
        frame.transparent = 1;
        for (int p = 0; p < frame.width * 16; ++p)
            frame.indices.push_back(static_cast<std::uint8_t>((p * centiseconds) % 7 % 3));
    }
    WriteBytes("anim.gif", BuildGif(gif));
    WriteBmp("still.bmp", NoiseBitmap(16, 16, 3));
    std::vector<WebpFrameFields> webp(2);
    for (std::size_t i = 0; i < webp.size(); ++i) {
        for (int p = 0; p < 16 * 16; ++p)
            webp[i].rgba.insert(webp[i].rgba.end(), {static_cast<std::uint8_t>(p * (i + 3)), 90, 200, 255});
    }
    webp[0].durationMs = 40;
    webp[1].durationMs = 70000;
    WriteBytes("anim.webp", BuildAnimatedWebp(16, 16, webp, true));
    WriteBmp("sheet.bmp", NoiseBitmap(128, 64 * 40, 4));

    const struct {
        const char* name;
        Args inputs;
        bool packed;
        std::string printed;
    } cases[] = {
        {"mixed", {"anim.gif", "still.bmp", "anim.webp"}, false, "16 x 16, 6 frames 30 70 2500 0 40 70000"},
        {"mixed_packed", {"anim.gif", "still.bmp", "anim.webp"}, true, "16 x 16, 6 frames 30 70 2500 0 40 70000"},
        {"sheet", {"--sheet", "128x64", "sheet.bmp"}, false, "128 x 64, 40 frames"},
        {"sheet_packed", {"--sheet", "128x64", "sheet.bmp"}, true, "128 x 64, 40 frames"},
    };
    std::string program = kUnpack, calls, printed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        const Args compress = c.packed ? Args{"--compress", "packbits"} : Args{};
        Succeed(Joined({{"--frames", "-o", name + ".plain"}, c.inputs}));
        Succeed(Joined({{"--frames", "--format", "c"}, compress, {"-o", name + ".h"}, c.inputs}));
        if (c.packed) Succeed(Joined({{"--frames"}, compress, {"-o", name + ".bin"}, c.inputs}));
        const std::string header = Text(ReadBytes(name + ".h"));
        const bool delays = c.printed.size() > 20;
        EXPECT_EQ(header.find(name + "_DELAYS_MS") != std::string::npos, delays) << header;
        if (c.packed) {
            const char* type = name == "sheet_packed" ? "unsigned long" : "unsigned short";
            EXPECT_NE(
                header.find(std::string("static const ") + type + " " + name + "_OFFSETS[" + name + "_FRAMES + 1]"),
                std::string::npos)
                << header;
        }
        program += WalkingFunction(name, delays, c.packed);
        calls += "    if (walk_" + name + "() != 0) return 1;\n";
        printed += name + ": " + c.printed + "\n";
    }
    WriteBytes("main.c", ToBytes(program + "int main(void) {\n" + calls + "    return 0;\n}\n"));
    WriteBytes("other.c",
               ToBytes("#include \"mixed.h\"\n#include \"sheet_packed.h\"\nint other(void) { return 0; }\n"));
    for (const char* compiler : {"gcc -std=c99", "g++ -x c++ -std=c++11"}) {
        SCOPED_TRACE(compiler);
        ASSERT_EQ(ShellHere(std::string(compiler) +
                            " -Wall -Wextra -Werror -pedantic main.c other.c -o walk 2> errors && ./walk > printed"),
                  0)
            << Text(ReadBytes("errors"));
        EXPECT_EQ(Text(ReadBytes("printed")), printed);
        for (const auto& c : cases) {
            const std::string name = c.name;
            EXPECT_EQ(ReadBytes(name + ".raw"), ReadBytes(name + ".plain")) << name;
            if (c.packed) {
                EXPECT_EQ(ReadBytes(name + "-bin.raw"), ReadBytes(name + ".plain")) << name;
            }
        }
    }
}

// ----- Damaged and long animations -------------------------------------------

#ifndef _WIN32
// Under a bounded address space (prlimit) far below what the frames of the
// long animations take decoded: ten thousand 1-pixel frames come out as
// the canvas each leaves, a frame beside the screen repeats the canvas, a
// long animation streams; a cut frame and bad codes fail in one line with
// nothing written.
TEST_F(Frames, DamagedAndLongGifsInBoundedMemory) {
    GifFields dots;
    dots.screenWidth = dots.screenHeight = 8;
    dots.colours = {0, 0, 0, 255, 255, 255};
    Bytes expected, canvas(64, 0);  // 1: black
    for (int i = 0; i < 10000; ++i) {
        GifFrameFields& frame = dots.frames.emplace_back();
        frame.left = i % 8;
        frame.top = i / 8 % 8;
        frame.disposal = 1;
        frame.indices = {static_cast<std::uint8_t>(i / 64 % 2)};
        canvas[static_cast<std::size_t>(frame.top * 8 + frame.left)] = frame.indices[0] == 0;
        for (int y = 0; y < 8; ++y) {
            std::uint8_t row = 0;
            for (int x = 0; x < 8; ++x)
                row = static_cast<std::uint8_t>(row << 1 | canvas[static_cast<std::size_t>(y * 8 + x)]);
            expected.push_back(row);
        }
    }
    WriteBytes("dots.gif", BuildGif(dots));

    GifFields one = dots;
    one.frames = {dots.frames[63]};
    one.frames[0].left = one.frames[0].top = 0;
    one.frames[0].width = one.frames[0].height = 8;
    one.frames[0].indices.assign(64, 0);
    for (std::size_t p = 0; p < 64; p += 3) one.frames[0].indices[p] = 1;
    WriteBytes("one.gif", BuildGif(one));
    GifFields beside = one;
    beside.frames.push_back(dots.frames[5]);
    beside.frames.back().left = 9;
    beside.frames.back().disposal = 2;
    WriteBytes("beside.gif", BuildGif(beside));

    GifFields longOne;
    longOne.screenWidth = longOne.screenHeight = 256;
    longOne.colours = dots.colours;
    for (int i = 0; i < 400; ++i) {
        GifFrameFields& frame = longOne.frames.emplace_back();
        frame.width = frame.height = 256;
        frame.indices.resize(256 * 256);
        for (std::size_t p = 0; p < frame.indices.size(); ++p)
            frame.indices[p] = (p / 256 + p % 256 + static_cast<std::size_t>(i)) / 16 % 2;
    }
    WriteBytes("long.gif", BuildGif(longOne));
    GifFields two = longOne;
    two.frames.resize(2);
    const Bytes good = BuildGif(two);
    WriteBytes("cut.gif", Truncated(good, good.size() - 40));
    Bytes badCodes = good;
    std::fill(badCodes.end() - 30, badCodes.end() - 2, std::uint8_t{0xFF});
    WriteBytes("codes.gif", badCodes);

    const struct {
        const char* file;
        const char* message;  // the message's start; nullptr: converted
    } cases[] = {
        {"dots.gif", nullptr},
        {"beside.gif", nullptr},
        {"long.gif", nullptr},
        {"cut.gif", "cut.gif: damaged GIF file: the file ends too early"},
        {"codes.gif", "codes.gif: damaged GIF file: image is defective"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::string> before = Listing();
        const int status = ShellHere(AddressLimit(64 << 20) + "'" GRANULON_BIN "' --bw --frames -o out.bin " + c.file +
                                     " 2> '" + (logs_ / "err").string() + "'");
        const std::string message = Text(test::ReadBytes(logs_ / "err"));
        if (c.message) {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(message.rfind(std::string("granulon-bin: ") + c.message, 0), 0u) << message;
            EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
            EXPECT_EQ(Listing(), before);
            continue;
        }
        EXPECT_EQ(status, 0) << message;
        const Bytes out = ReadBytes("out.bin");
        if (c.file == std::string("dots.gif")) {
            EXPECT_EQ(out, expected);
        } else if (c.file == std::string("beside.gif")) {
            Succeed({"--bw", "--frames", "-o", "twice.bin", "one.gif", "one.gif"});
            EXPECT_EQ(out, ReadBytes("twice.bin"));
        } else {
            EXPECT_EQ(out.size(), 400u * 256 * 256 / 8);
        }
    }
}
#endif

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
    EXPECT_NE(header.find("static const unsigned char b[b_FRAMES][b_FRAME_BYTES] PROGMEM = {"), std::string::npos)
        << header;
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
        {"frames of two sizes",
         {"--frames", "a.bmp", "wide.bmp", "short.bmp"},
         {"wide.bmp: its frames are 24x16 pixels, not 16x16 as those of a.bmp: all frames must be one size",
          "short.bmp: its frames are 16x12 pixels, not 16x16 as those of a.bmp"}},
        {"a GIF cut in its last frame",
         {"--frames", "a.bmp", "cut.gif"},
         {"cut.gif: damaged GIF file: the file ends too early."}},
        {"a GIF with codes past the table",
         {"--frames", "codes.gif", "a.bmp"},
         {"codes.gif: damaged GIF file: image is defective"}},
        {"a sheet of no whole number of cells",
         {"--sheet", "8x8", "a.bmp", "wide.bmp", "short.bmp"},
         {"short.bmp: the picture is 16x12 pixels: not a whole number of 8x8 cells (--sheet)"}},
        {"a size the layout refuses",
         {"--pages", "--frames", "short.bmp"},
         {"short.bmp: height 12 is not a multiple of 8: pad it to 16, or leave out --pages."}},
        {"the output over an input",
         {"--frames", "-o", "a.bmp", "a.bmp"},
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
        EXPECT_EQ(static_cast<std::size_t>(std::count(run.err.begin(), run.err.end(), '\n')), c.messages.size())
            << run.err;
        EXPECT_EQ(Listing(), before);
        EXPECT_EQ(ReadBytes("a.bin"), (Bytes{1, 2, 3}));
    }
}

// --decode of a .bin that holds no whole frames, or whose offsets or packed
// frames do not add up: one line naming the size a frame takes, nothing
// written.
TEST_F(Frames, DecodeRefusesFilesOfOtherFrames) {
    WriteBmp("a.bmp", NoiseBitmap(16, 8, 1));
    Succeed({"--compress", "packbits", "-o", "packed.bin", "a.bmp", "a.bmp"});
    Bytes cut = ReadBytes("packed.bin");
    cut.pop_back();
    WriteBytes("cut.bin", cut);
    WriteBytes("odd.bin", Bytes(40, 0));
    const struct {
        Args args;
        const char* message;
    } cases[] = {
        {{"--frames", "odd.bin"},
         "odd.bin: the file holds 40 bytes, not a whole number of frames of 32 bytes (16 x 8 pixels in this layout)"},
        {{"--compress", "packbits", "cut.bin"},
         "cut.bin: the file is not one of frames packed with PackBits: offset 2, 78, goes back or past the end of its "
         "77 bytes"},
        {{"--compress", "packbits", "--pages", "odd.bin"},
         "odd.bin: the file is not one of frames packed with PackBits: its first offset, 0,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::vector<std::string> before = Listing();
        const RunResult run = Run(Joined({{"--decode", "16x8"}, c.args}));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind(std::string("granulon-bin: ") + c.message, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(Listing(), before);
    }
    Succeed({"--decode", "16x8", "--compress", "packbits", "packed.bin"});
    EXPECT_FALSE(ReadBytes("packed.png").empty());
}

// A picture converted alone from an animation says so in a note: how many
// frames there are and how to get them all; a damaged later frame fails
// nothing, its frames before it counted.
TEST_F(Frames, TheFirstFrameAloneIsNoted) {
    GifFields gif;
    gif.screenWidth = gif.screenHeight = 8;
    gif.colours = {0, 0, 0, 255, 255, 255};
    for (int i = 0; i < 3; ++i) {
        GifFrameFields& frame = gif.frames.emplace_back();
        frame.width = frame.height = 8;
        for (int p = 0; p < 64; ++p) frame.indices.push_back(static_cast<std::uint8_t>((p + i) % 2));
    }
    const Bytes animation = BuildGif(gif);
    WriteBytes("anim.gif", animation);
    WriteBytes("cut.gif", Bytes(animation.begin(), animation.end() - 10));
    gif.frames.resize(1);
    WriteBytes("still.gif", BuildGif(gif));
    std::vector<std::uint8_t> rgba(8 * 8 * 4, 255);
    WriteBytes("anim.webp",
               BuildAnimatedWebp(8, 8, {{rgba, 100}, {std::vector<std::uint8_t>(8 * 8 * 4, 0), 100}}, true));
    const struct {
        Args args;
        std::string err;
    } cases[] = {
        {{"anim.gif"}, "granulon-bin: anim.gif: 3 frames; the first converted (--frames for all).\n"},
        {{"cut.gif"}, "granulon-bin: cut.gif: 3 frames; the first converted (--frames for all).\n"},
        {{"anim.webp"}, "granulon-bin: anim.webp: 2 frames; the first converted (--frames for all).\n"},
        {{"--quiet", "anim.gif"}, ""},
        {{"still.gif"}, ""},
        {{"--frames", "-o", "all.bin", "anim.gif"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult run = Run(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.err);
    }
    // The note changes no byte: the first frame's, as --frames gives it.
    const Bytes all = ReadBytes("all.bin"), first = ReadBytes("anim.bin");
    EXPECT_EQ(first, Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(first.size())));
    EXPECT_EQ(ReadBytes("cut.bin"), first);
}

// --decode reads the C header of frames, packed or not, as it reads their
// .bin: the same picture of the frames side by side.
TEST_F(Frames, DecodeReadsTheCHeaderOfFrames) {
    WriteBmp("a.bmp", NoiseBitmap(16, 8, 1));
    WriteBmp("b.bmp", NoiseBitmap(16, 8, 2));
    for (const Args& compress : {Args{}, Args{"--compress", "packbits"}}) {
        SCOPED_TRACE(compress.empty() ? "plain" : "packed");
        Succeed(Joined({{"--frames"}, compress, {"-o", "walk.bin", "a.bmp", "b.bmp", "a.bmp"}}));
        Succeed(Joined({{"--frames", "--format", "c"}, compress, {"-o", "walk.h", "a.bmp", "b.bmp", "a.bmp"}}));
        Succeed(Joined({{"--decode", "16x8", "--frames"}, compress, {"-o", "from-bin.pgm", "walk.bin"}}));
        Succeed(Joined({{"--decode", "16x8", "--frames"}, compress, {"-o", "from-h.pgm", "walk.h"}}));
        EXPECT_EQ(ReadBytes("from-h.pgm"), ReadBytes("from-bin.pgm"));
    }
    // Packed frames without their table of offsets.
    std::string header = Text(ReadBytes("walk.h"));
    const std::size_t table = header.find("static const unsigned short walk_OFFSETS");
    ASSERT_NE(table, std::string::npos) << header;
    header.replace(table, std::string("static const unsigned short walk_OFFSETS").size(),
                   "static const unsigned short walk_STARTS");
    WriteBytes("walk.h", ToBytes(header));
    const RunResult run = Run({"--decode", "16x8", "--frames", "--compress", "packbits", "walk.h"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "granulon-bin: walk.h: packed frames need the table walk_OFFSETS beside the array walk.\n");
}

}  // namespace
}  // namespace granulon::test
