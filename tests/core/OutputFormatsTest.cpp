/*
 * Writes encoded pictures in each output format and lets outside programs judge the result: C and
 * C++ compilers, ImageMagick, netpbm and Python. Each of those tests makes a scratch folder,
 * writes the files there, runs a shell command in it and compares what comes out with the bytes or
 * pixels that went in. They are skipped where the outside tools are not to be had. The naming
 * rules, the format table and the plain BIN output are checked in the process itself.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Layout.h"
#include "OutputFormats.h"
#include "Reduction.h"
#include "TestPicture.h"
#include "TestSupport.h"

using namespace granulon;
using granulon::test::BottomUpPicture;
using granulon::test::ReadBytes;
using granulon::test::ReadText;
using granulon::test::ScratchFolder;
using granulon::test::ShellIn;
using granulon::test::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The seed fixes the noise, so a failure repeats with the same picture. The thresholds are the
// settings' defaults; only the number of shades is chosen here.
BottomUpPicture ReducedNoise(int width, int height, bool four, unsigned seed) {
    BottomUpPicture picture(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.SetGray(x, y, static_cast<std::uint8_t>(random()));
    TConversionSettings settings;
    settings.FourShades = four;
    ReducePicture(picture, settings);
    return picture;
}

Bytes ToBytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

// Each run of characters outside letters, digits and underscore becomes one underscore, and
// underscores at the ends are dropped: the two bytes of each é vanish and leave "t". A leading
// digit or a keyword of C or C++ gets the prefix "image_", and an empty name becomes "image".
TEST(CIdentifier, FromAnyBaseName) {
    const std::pair<const char*, const char*> cases[] = {
        {"logo", "logo"},
        {"my-logo 2", "my_logo_2"},
        {"__a..b__", "a_b"},
        {"2logo", "image_2logo"},
        {"", "image"},
        {"été", "t"},
        {"int", "image_int"},
        {"class", "image_class"},
        {"Logo_64x32", "Logo_64x32"},
    };
    for (auto [base, name] : cases) EXPECT_EQ(CIdentifier(base), name) << base;
}

TEST(OutputFormat, NamesExtensionsAndConflicts) {
    EXPECT_EQ(FindOutputFormat("c")->Format, TOutputFormat::CHeader);
    EXPECT_EQ(FindOutputFormat("pbm")->Format, TOutputFormat::Pbm);
    // Names are matched with their case.
    EXPECT_EQ(FindOutputFormat("PNG"), nullptr);
    EXPECT_EQ(OutputFormatRow(TOutputFormat::Xbm).Extension, ".xbm");
    EXPECT_EQ(OutputFormatRow(TOutputFormat::CHeader).Extension, ".h");
    // The table is in the enumeration's order, each row once.
    for (std::size_t i = 0; i < OutputFormats().size(); ++i)
        EXPECT_EQ(static_cast<std::size_t>(OutputFormats()[i].Format), i);
    const TLayout pages{2, TArrangement::Pages};
    EXPECT_EQ(FormatConflict(TOutputFormat::CHeader, {4, TArrangement::Packed}), TFormatConflict::None);
    EXPECT_EQ(FormatConflict(TOutputFormat::Xbm, {4}), TFormatConflict::BlackAndWhiteOnly);
    // PBM fixes how its bits are arranged, so asking for pages is a conflict, while plain rows
    // with inversion pass.
    EXPECT_EQ(FormatConflict(TOutputFormat::Pbm, pages), TFormatConflict::OwnLayout);
    EXPECT_EQ(FormatConflict(TOutputFormat::Pbm, {2, TArrangement::Rows, TBitOrder::Natural, true}),
              TFormatConflict::None);
}

// The header is compiled as C and as C++ with every warning an error, twice
// included (the guard), and the program it is built into prints its array.
TEST(OutputFormat, CHeaderCompilesAndHoldsTheBinBytes) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    ScratchFolder folder;
    BottomUpPicture picture = ReducedNoise(13, 16, true, 3);
    const TLayout layout{4, TArrangement::Pages, TBitOrder::MsbFirst, true};
    const Bytes bytes = EncodeLayout(picture, layout);
    const std::string name = CIdentifier("2 logo-small");
    // The source name is picked to break a careless comment: it holds a comment opening, a
    // closing, and the trigraph for a backslash, which -std=c99 translates. The escaped question
    // mark keeps this test's own source free of that trigraph.
    WriteBytes(
        folder.Path() / "logo.h",
        OutputFile(TOutputFormat::CHeader, {name, "pictures/*/logo?\?/.png */", "--pages --msb-first", 13, 16}, bytes));
    // Writing sizeof the array, not a known length, makes one byte too many or too few show up in
    // the output. The name used here is "image_2_logo_small".
    const std::string program =
        "#include <stdio.h>\n#include \"logo.h\"\n#include \"logo.h\"\n"
        "int main(void) {\n"
        "    fwrite(" +
        name + ", 1, sizeof " + name +
        ", stdout);\n"
        "    printf(\"%d %d\", " +
        name + "_WIDTH, " + name +
        "_HEIGHT);\n"
        "    return 0;\n}\n";
    WriteBytes(folder.Path() / "main.c", ToBytes(program));
    // A file that includes the header without using the array must not warn either.
    WriteBytes(folder.Path() / "other.c", ToBytes("#include \"logo.h\"\nint other(void) { return 0; }\n"));
    Bytes expected = bytes;
    for (char c : std::string("13 16")) expected.push_back(static_cast<std::uint8_t>(c));
    // The option -x c++ makes g++ take the .c files as C++ whatever their extension.
    for (const char* compiler : {"gcc -std=c99", "g++ -x c++ -std=c++11"}) {
        SCOPED_TRACE(compiler);
        const std::string flags = std::string(compiler) + " -Wall -Wextra -Werror -pedantic ";
        // The program runs only if compiling succeeded, and the compiler's messages are kept in a
        // file to be shown on failure.
        ASSERT_EQ(ShellIn(folder, flags + "main.c other.c -o main 2> errors && ./main > out"), 0)
            << ReadText(folder.Path() / "errors");
        EXPECT_EQ(ReadBytes(folder.Path() / "out"), expected);
    }
}

// ImageMagick reads the XBM and PBM files back to the reduced picture
// (1 = black, inverted on request), and netpbm's own XBM reader turns the
// XBM into exactly the PBM file written here.
TEST(OutputFormat, XbmAndPbmReadBackWithImageMagickAndNetpbm) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    ScratchFolder folder;
    // A width of 13 leaves unused bits in the last byte of a row, 40 fills five bytes exactly, and
    // 1 by 1 is the smallest picture.
    for (auto [width, height] : {std::pair{13, 5}, std::pair{40, 3}, std::pair{1, 1}})
        for (bool invert : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + (invert ? " inverted" : ""));
            BottomUpPicture picture = ReducedNoise(width, height, false, static_cast<unsigned>(width));
            Bytes expected;
            // Reduced pixels are 0 or 255, so the exclusive or with 255 swaps black and white.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    expected.push_back(static_cast<std::uint8_t>(picture.ScanLine(y)[3 * x] ^ (invert ? 255 : 0)));
            const TLayout options{2, TArrangement::Rows, TBitOrder::Natural, invert};
            const TOutputDescription d{"pic", "pic.png", "", width, height};
            for (TOutputFormat format : {TOutputFormat::Xbm, TOutputFormat::Pbm}) {
                // Both formats start from the same options, and FormatLayout gives each the layout
                // it needs; the bytes must be encoded with that layout before OutputFile wraps
                // them.
                const Bytes bytes = EncodeLayout(picture, FormatLayout(format, options));
                WriteBytes(folder.Path() / (std::string("pic") + std::string(OutputFormatRow(format).Extension)),
                           OutputFile(format, d, bytes));
            }
            for (const char* file : {"pic.xbm", "pic.pbm"}) {
                // The raw gray output has one byte a pixel and no header, so it compares directly
                // with the expected list.
                ASSERT_EQ(ShellIn(folder, std::string("convert ") + file + " -depth 8 gray:out.gray"), 0) << file;
                EXPECT_EQ(ReadBytes(folder.Path() / "out.gray"), expected) << file;
            }
            ASSERT_EQ(ShellIn(folder, "xbmtopbm pic.xbm > netpbm.pbm 2> /dev/null"), 0);
            // Comparing whole files checks the PBM header and the padding bits too, not just the
            // pixels.
            EXPECT_EQ(ReadBytes(folder.Path() / "netpbm.pbm"), ReadBytes(folder.Path() / "pic.pbm"));
        }
}

// CPython imports the module: every byte value in DATA, WIDTH and HEIGHT,
// FORMAT as framebuf's number (CPython has no framebuf), whatever the
// source's name holds (a line break, quotes, bytes that are not UTF-8); a
// module of frames slices into its frames, packed or not.
TEST(OutputFormat, PythonModuleImportsWithTheBinBytes) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    ScratchFolder folder;
    Bytes bytes(256);
    // Counting down from 255 puts every byte value in the data once, including quotes, backslash,
    // line breaks and zero. The 256 bytes need not fit the 37 by 7 size, which is only passed
    // through.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(255 - i);
    TOutputDescription d{"pic", "odd\nname\"'\xff\x80.png", "--target framebuf-mono-hmsb", 37, 7};
    d.Framebuf = "MONO_HMSB";
    WriteBytes(folder.Path() / "pic.py", OutputFile(TOutputFormat::Python, d, bytes));
    // Without a framebuf name the module must leave out FORMAT altogether, and empty data must
    // still give a valid bytes literal.
    d.Framebuf = {};
    d.Name = "plain";
    WriteBytes(folder.Path() / "plain.py", OutputFile(TOutputFormat::Python, d, Bytes{}));
    // The same two frames are written both ways. Unpacked, frame i is the slice from i * n to (i +
    // 1) * n; packed frames vary in length, so the module carries offsets instead, one more than
    // there are frames, the last being the end of the data.
    for (TCompression compression : {TCompression::None, TCompression::PackBits}) {
        TFrameSet frames(8, 1, 4, compression);
        frames.Add(Bytes{0, 0, 0, 0}, 30);
        frames.Add(Bytes{1, 2, 3, 4}, 70);
        frames.MarkAnimated();
        const bool packed = compression == TCompression::PackBits;
        WriteBytes(folder.Path() / (packed ? "packed.py" : "frames.py"), FramesFile(TOutputFormat::Python, d, frames));
    }
    const char* check =
        "import pic, plain, frames, packed\n"
        "assert pic.DATA == bytes(range(255, -1, -1)) and (pic.WIDTH, pic.HEIGHT, pic.FORMAT) == (37, 7, 4)\n"
        "assert plain.DATA == b'' and not hasattr(plain, 'FORMAT')\n"
        "n = frames.FRAME_BYTES\n"
        "assert (frames.FRAMES, n, frames.DELAYS_MS) == (2, 4, (30, 70))\n"
        "assert [frames.DATA[i * n:(i + 1) * n] for i in range(2)] == [bytes(4), bytes([1, 2, 3, 4])]\n"
        "o = packed.OFFSETS\n"
        "assert packed.PACKBITS and len(o) == 3 and o[0] == 0 and o[2] == len(packed.DATA)\n"
        "print('ok')\n";
    WriteBytes(folder.Path() / "check.py", ToBytes(check));
    // A failed assert or import ends Python with a nonzero status, and its traceback lands in the
    // errors file.
    ASSERT_EQ(ShellIn(folder, "python3 check.py > out 2> errors"), 0) << ReadText(folder.Path() / "errors");
    EXPECT_EQ(ReadText(folder.Path() / "out"), "ok\n");
}

// No header and no trailer are added; the name and size have no effect on the output.
TEST(OutputFormat, BinIsTheBytesThemselves) {
    const Bytes bytes{1, 2, 3, 0xFF};
    EXPECT_EQ(OutputFile(TOutputFormat::Bin, {"x", "x.png", "", 8, 4}, bytes), bytes);
}
