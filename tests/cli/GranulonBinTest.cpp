// granulon-bin, run as a build script runs it.
#include <algorithm>
#include <utility>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BmpWriter.h"
#include "Choices.h"
#include "CliSupport.h"
#include "ConversionSettings.h"
#include "Files.h"
#include "Layout.h"
#include "Picture.h"
#include "PngBuilder.h"
#include "Reduction.h"

namespace granulon::test {
namespace {

// Drives granulon-bin as a command-line program: a test writes pictures into its scratch folder,
// calls Run with arguments, then compares the exit status, the two output streams and the files
// left behind with what it expects. The fixture adds nothing of its own and serves as the common
// base of the plain tests and of the three table-driven suites. In the tables, a case struct holds
// the arguments and the expected outcome, and one test body runs it. Three statuses are told
// apart: 0 for success, 1 when an input fails, 2 when the command line itself is refused. Tests
// that expect a failure also compare the folder or an older output with its state before the run,
// so the scratch folder must start out empty.
class GranulonBin : public ScratchTest {};

// ----- What ends up in the .bin ---------------------------------------------

struct BytesCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold
    // letters, digits or underscores alone, as GoogleTest requires of parameter names.
    const char* name;
    Args args;           // the input is "pic.bmp", holding the worked example
    std::string output;  // the file that must hold the bytes
    // The complete contents of the output, compared as a whole: one byte too many fails the case
    // as surely as a wrong one. For pbm this includes the text header before the pixels.
    Bytes expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BytesCase. Without it a failing case would be printed as a dump of the struct's raw bytes.
void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

// One row of eight pixels gives one byte per bit plane. In four shades a pixel's colour runs from
// 0, white, to 3, black; the plane of the low bits comes first, then the plane of the high bits.
// The default thresholds 64, 128, 192 turn the averages into colours 3 0 2 2 1 2 1 3: low bits 1 0
// 0 0 1 0 1 1 are 0x8B, high bits 1 0 1 1 0 1 0 1 are 0xB5. Black and white at 128 sets a bit for
// black, which gives the same bits as the high plane, hence the lone 0xB5.
const BytesCase kBytesCases[] = {
    // Averages 0, 255, 100, 73, 128, 127, 170, 60.
    {"FourShadesByDefault", {"pic.bmp"}, "pic.bin", {0x8B, 0xB5}},
    {"BlackAndWhite", {"--bw", "pic.bmp"}, "pic.bin", {0xB5}},
    {"DefaultThresholdsSpelledOut", {"--thresholds", "64,128,192", "pic.bmp"}, "pic.bin", {0x8B, 0xB5}},
    {"EqualsForm", {"--thresholds=64,128,192", "pic.bmp"}, "pic.bin", {0x8B, 0xB5}},
    {"LeadingZeros", {"--thresholds", "064,0128,192", "pic.bmp"}, "pic.bin", {0x8B, 0xB5}},
    // 192 is unreachable: 0-63 black, 64-99 gray 128, 100-255 white.
    {"ThresholdsOutOfOrder", {"--thresholds", "64,200,100", "pic.bmp"}, "pic.bin", {0x81, 0x91}},
    {"ThresholdsAllEqual", {"--thresholds", "100,100,100", "pic.bmp"}, "pic.bin", {0x91, 0x91}},
    {"ThresholdsAllZeroGiveWhite", {"--thresholds", "0,0,0", "pic.bmp"}, "pic.bin", {0x00, 0x00}},
    // An average equal to the threshold is the lighter level: 73 is white at 73.
    {"BwThresholdBelongsToLighter", {"--bw", "--threshold", "73", "pic.bmp"}, "pic.bin", {0x81}},
    {"BwThresholdZeroAllWhite", {"--bw", "--threshold=0", "pic.bmp"}, "pic.bin", {0x00}},
    {"BwThreshold255OnlyPureWhite", {"--bw", "--threshold", "255", "pic.bmp"}, "pic.bin", {0xBF}},
    {"OptionsAfterInput", {"pic.bmp", "--bw"}, "pic.bin", {0xB5}},
    {"OutputOption", {"-o", "planes.dat", "pic.bmp"}, "planes.dat", {0x8B, 0xB5}},
    {"OutputOptionAttached", {"-oplanes.dat", "--bw", "pic.bmp"}, "planes.dat", {0xB5}},
    {"OutputLongForm", {"--output", "sub.dir/x", "pic.bmp"}, "sub.dir/x", {0x8B, 0xB5}},
    // Colours 3 0 2 2 1 2 1 3 (four shades), 1 0 1 1 0 1 0 1 (black and white).
    {"LsbFirst", {"--lsb-first", "pic.bmp"}, "pic.bin", {0xD1, 0xAD}},
    {"MsbFirstIsTheDefaultForRows", {"--msb-first", "pic.bmp"}, "pic.bin", {0x8B, 0xB5}},
    {"Invert", {"--invert", "pic.bmp"}, "pic.bin", {0x74, 0x4A}},
    {"Packed", {"--packed", "pic.bmp"}, "pic.bin", {0xCA, 0x67}},
    // --levels: 2 and 4 are --bw and the default, byte for byte; 16 levels
    // (brightness: the count of thresholds 16, 32, ..., 240 reached) give
    // colours 15 0 9 11 7 8 5 12, a nibble each, the first pixel high;
    // 256 levels give 255 - the gray.
    {"LevelsTwoIsBw", {"--levels", "2", "pic.bmp"}, "pic.bin", {0xB5}},
    {"LevelsFourIsTheDefault", {"--levels=4", "pic.bmp"}, "pic.bin", {0x8B, 0xB5}},
    {"LevelsTwoPackedIsTheRows", {"--levels", "2", "--packed", "pic.bmp"}, "pic.bin", {0xB5}},
    {"LevelsTwoThreshold", {"--levels", "2", "--thresholds", "73", "pic.bmp"}, "pic.bin", {0x81}},
    {"Levels16", {"--levels", "16", "pic.bmp"}, "pic.bin", {0xF0, 0x9B, 0x78, 0x5C}},
    {"Levels16Packed", {"--levels", "16", "--packed", "pic.bmp"}, "pic.bin", {0xF0, 0x9B, 0x78, 0x5C}},
    {"Levels16LsbFirst", {"--levels", "16", "--lsb-first", "pic.bmp"}, "pic.bin", {0x0F, 0xB9, 0x87, 0xC5}},
    {"Levels16Invert", {"--levels", "16", "--invert", "pic.bmp"}, "pic.bin", {0x0F, 0x64, 0x87, 0xA3}},
    // Thresholds 10, 20, ..., 150: brightness 0 15 10 7 12 12 15 6.
    {"Levels16Thresholds",
     {"--levels", "16", "--thresholds", "10,20,30,40,50,60,70,80,90,100,110,120,130,140,150", "pic.bmp"},
     "pic.bin",
     {0xF0, 0x58, 0x33, 0x09}},
    // A 16-level target takes them too: the ssd1327 lights that brightness,
    // the first pixel in the low nibble (of the mean, as above).
    {"GrayOledThresholds",
     {"--target", "ssd1327", "--gray", "mean", "--thresholds", "10,20,30,40,50,60,70,80,90,100,110,120,130,140,150",
      "pic.bmp"},
     "pic.bin",
     {0xF0, 0x7A, 0xCC, 0x6F}},
    {"Levels256", {"--levels", "256", "pic.bmp"}, "pic.bin", {0xFF, 0x00, 0x9B, 0xB6, 0x7F, 0x80, 0x55, 0xC3}},
    {"PackedLsbFirst", {"--packed", "--lsb-first", "pic.bmp"}, "pic.bin", {0xA3, 0xD9}},
    {"BwLsbFirstInverted", {"--bw", "--lsb-first", "--invert", "pic.bmp"}, "pic.bin", {0x52}},
    {"Pbm", {"--bw", "--format", "pbm", "pic.bmp"}, "pic.pbm", {'P', '4', '\n', '8', ' ', '1', '\n', 0xB5}},
    // The geometry: colours 3 1 2 1 2 2 0 3 mirrored; each pixel twice as
    // wide and high; 1 2 1 3 kept and centred between white on 8 x 1.
    {"FlipMirrorsTheRow", {"--flip", "h", "pic.bmp"}, "pic.bin", {0xD1, 0xAD}},
    {"SizeEnlargesWholeTimes",
     {"--size", "16x2", "pic.bmp"},
     "pic.bin",
     {0xC0, 0xCF, 0xC0, 0xCF, 0xCF, 0x33, 0xCF, 0x33}},
    {"CropThenPad", {"--crop", "4,0,4,1", "--size", "8x1", "--fit", "none", "pic.bmp"}, "pic.bin", {0x2C, 0x14}},
};

// Joins the scratch folder fixture with the parameter interface, which is what lets TEST_P read
// its case through GetParam.
class BinBytes : public GranulonBin, public ::testing::WithParamInterface<BytesCase> {};

// Asks for success without a word on standard error, and for the exact bytes in the named output.
// The same body serves bit order, thresholds, formats and geometry, because they differ in nothing
// but arguments and bytes.
TEST_P(BinBytes, WritesThePackedPlanes) {
    const BytesCase& c = GetParam();
    // Needed by the case that writes to sub.dir/x. Its dot is in the folder's name and not in the
    // file's, so a search for an extension that ignored the separator would go wrong here. The
    // folder must exist beforehand: an output in a missing folder is an error, as
    // UnwritableOutputIsReported checks.
    std::filesystem::create_directory(Path("sub.dir"));
    WriteBmp("pic.bmp", WorkedExampleBitmap());
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBytes(c.output), c.expected);
    // A named output takes the place of the default one; a leftover pic.bin would mean that both
    // were written.
    if (c.output != "pic.bin") {
        EXPECT_FALSE(std::filesystem::exists(Path("pic.bin")));
    }
}

// The generator makes test names from the cases' names instead of running numbers, so inserting a
// row does not rename the tests after it.
INSTANTIATE_TEST_SUITE_P(Cases, BinBytes, ::testing::ValuesIn(kBytesCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The executable and the core, on a picture large and varied enough to reach
// every average and a row padding of the file.
TEST_F(GranulonBin, MatchesTheCoreByteForByte) {
    // The width of 64 is a multiple of 8, which the default layout of rows demands; with 12, for
    // example, the run would be refused.
    const TBitmap source = NoiseBitmap(64, 37, 7);
    WriteBmp("noise.bmp", source);
    // Ties a command line to the settings that should mean the same to the core. When an option's
    // default changes, both sides of a pair must still agree.
    struct Mode {
        Args args;
        TConversionSettings settings;
    };
    // Fields left out of the settings keep their defaults, so the first two pairs also check that
    // the program and the core share default thresholds. The third pair leaves one shade a single
    // value: below 30 is black, exactly 30 is colour 2, 31 to 249 is colour 1, and from 250 on is
    // white. An error of one at a threshold therefore shows up in the bytes.
    const Mode modes[] = {
        {{}, {.FourShades = true}},
        {{"--bw"}, {.FourShades = false}},
        {{"--thresholds", "30,31,250"}, {.FourShades = true, .Threshold32 = 30, .Threshold21 = 31, .Threshold10 = 250}},
        {{"--bw", "--threshold", "200"}, {.FourShades = false, .ThresholdBW = 200}},
    };
    // The four runs write the same noise.bin one after the other, so the result has to be read
    // before the next round replaces it.
    for (const Mode& mode : modes) {
        TBitmap reduced;
        // ReducePicture changes the bitmap it is given. Working on a copy keeps the source intact
        // for the next mode.
        reduced.Assign(source);
        ReducePicture(reduced, mode.settings);
        // The layout gets 4 or 2 levels to match the reduction; the rest of it stays at its
        // defaults, as on a command line without layout options.
        const Bytes expected = EncodeLayout(reduced, TLayout{mode.settings.FourShades ? 4 : 2});

        Args args = mode.args;
        args.push_back("noise.bmp");
        const RunResult run = Run(args);
        // Fatal on purpose: after a failed run noise.bin would be missing or left from the mode
        // before, and comparing it would only hide the real message.
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadBytes("noise.bin"), expected) << ::testing::PrintToString(mode.args);
    }
}

// A picture stored with a palette is reduced by the colours its pixels show.
TEST_F(GranulonBin, ConvertsAnIndexedPictureByItsColours) {
    // 8 x 1, 1 bit per pixel, palette {black, white}, pixels 1,0,1,0,1,1,0,0.
    Bytes file = {'B',  'M', 66, 0, 0,   0,   0,   0, 0, 0, 62, 0, 0, 0,        // file header
                  40,   0,   0,  0, 8,   0,   0,   0, 1, 0, 0,  0, 1, 0, 1, 0,  // size, 8 x 1, planes, 1 bit
                  0,    0,   0,  0, 4,   0,   0,   0, 0, 0, 0,  0, 0, 0, 0, 0,  // BI_RGB, image size
                  0,    0,   0,  0, 0,   0,   0,   0,                           // colours used, important
                  0,    0,   0,  0, 255, 255, 255, 0,                           // black, white
                  0xAC, 0,   0,  0};
    // The sizes in the header add up: 14 bytes of file header, 40 of picture header and 8 of
    // palette put the pixels at offset 62, and one row of 8 bits padded to 4 bytes ends the file
    // at 66. The loader reads these fields, so a change to the picture has to change them too.
    WriteBytes("mono.bmp", file);
    const RunResult run = Run({"--bw", "mono.bmp"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The row 0xAC is 1010 1100, where a 1 picks white from the palette. The output marks black
    // with a 1, so the bits come out complemented: 0101 0011, or 0x53.
    EXPECT_EQ(ReadBytes("mono.bin"), Bytes{0x53});  // black where the index is 0
}

// A picture without pixels would only replace a good .bin with nothing: the
// program shows it as empty, granulon-bin refuses it and writes nothing, not
// even the preview.
TEST_F(GranulonBin, EmptyPicturesAreRefused) {
    // A 16 x 16 icon of one 32-bit image: directory, then the image's DIB
    // header (twice the height: colours and mask), colours and mask.
    Bytes icon = {0,  0,  1, 0, 1, 0,                                      // reserved, type icon, one image
                  16, 16, 0, 0, 1, 0, 32, 0, 0x68, 4, 0, 0, 22, 0, 0, 0};  // 1128 bytes at 22
    // The first 16 bytes of the 40-byte header: its size, width 16, height 32, one plane, 32 bits
    // per pixel. The zero fill further down supplies the remaining 24.
    const Bytes dib = {40, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0, 1, 0, 32, 0};
    icon.insert(icon.end(), dib.begin(), dib.end());
    // The directory takes 22 bytes: 6 for its header and 16 for one entry. The image takes 1128:
    // 40 of header, 16 x 16 x 4 = 1024 of colours, and a mask of 16 rows of 4 bytes, 64. The
    // resulting length has to match the size and offset stated in the entry.
    icon.resize(22 + 1128, 0);
    struct Case {
        const char* input;
        // Run inside the loop, just before its own case, so that the listing taken there holds the
        // files of the cases so far and no later ones.
        std::function<void()> prepare;
        bool loads;  // the loader accepts it: the message is granulon-bin's own
    } cases[] = {
        {"empty.bmp", [&] { WriteBmp("empty.bmp", TBitmap{}); }, true},
        {"tall.bmp", [&] { WriteBmp("tall.bmp", MakeBitmap(0, 5, [](int, int) { return TRGBQuad{}; })); }, true},
        {"icon.ico", [&] { WriteBytes("icon.ico", icon); }, true},
        // A Windows metafile: its 18-byte header and the end-of-file record.
        {"drawing.wmf",
         [&] { WriteBytes("drawing.wmf", {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0}); },
         true},
        {"zero.bmp", [&] { WriteBytes("zero.bmp", {}); }, false},
    };
    // Stands for a good result of an earlier build, which a refused picture must not replace.
    const Bytes old = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        c.prepare();
        // The default output name the program would use for this input, so the old bytes lie
        // exactly where a wrong write would land.
        const std::string bin = ChangeFileExt(c.input, ".bin");
        WriteBytes(bin, old);
        // Taken after the input and the old .bin are in place. Whatever differs after the run was
        // created or removed by the program.
        const std::vector<std::string> before = Listing();
        // The preview is requested as well, since a preview written before the check for emptiness
        // would otherwise go unnoticed.
        const RunResult run = Run({"--preview", "preview.bmp", c.input});
        EXPECT_EQ(run.status, 1);
        const std::string prefix = std::string("granulon-bin: ") + c.input + ": ";
        // Searching backwards from position 0 can match at the very start or not at all, which
        // makes this a test for a prefix.
        EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
        if (c.loads) {
            // Comparing the whole text rather than a part also proves that nothing follows the
            // message, such as the usage text that goes with status 2.
            EXPECT_EQ(run.err, prefix + "the picture is empty: it has no pixels.\n");
        }
        EXPECT_EQ(ReadBytes(bin), old);
        // The listing compares names, so it catches a stray preview.bmp; the comparison of bytes
        // above covers the .bin that was already there.
        EXPECT_EQ(Listing(), before);
    }
}

// Black and white takes one bit per pixel: 64 x 48 / 8 = 384 bytes. Four shades take two planes of
// that size, 768. Both runs name their output, because otherwise the second would overwrite the
// first.
TEST_F(GranulonBin, SizesFollowTheMode) {
    WriteBmp("p.bmp", NoiseBitmap(64, 48, 1));
    ASSERT_EQ(Run({"--bw", "-o", "bw.bin", "p.bmp"}).status, 0);
    ASSERT_EQ(Run({"-o", "four.bin", "p.bmp"}).status, 0);
    EXPECT_EQ(ReadBytes("bw.bin").size(), 384u);
    EXPECT_EQ(ReadBytes("four.bin").size(), 768u);
}

// ----- The command line -----------------------------------------------------

struct UsageCase {
    // Used as the test's name, under the same rules as the names of the byte cases.
    const char* name;
    Args args;
    // Kept as short as the case allows: where one option has several ways to be wrong, naming the
    // option is enough, and the exact wording is fixed where it tells the reader what to do.
    const char* message;  // part of the first line on standard error
};
// Prints the case by name when it fails; the lookup needs it in the same namespace as UsageCase.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// Several numbers are chosen to expose narrow arithmetic. 4294967297 jobs would wrap to 1 in 32
// bits and pass as valid, a width of 4294967296 would wrap to 0, and a threshold of twenty nines
// exceeds 64 bits; the message must quote the number as typed. Cases with two faults fix the order
// of the checks: at 16 levels '16,x' and '16,300' complain of the number before the count of
// thresholds, and at 256 levels '1,1' complains of the count before the order. Contradicting
// options such as --bw and --levels 16 appear in both orders with one message.
const UsageCase kUsageCases[] = {
    {"NoInput", {}, "no input file"},
    {"NoInputAfterOptions", {"--bw"}, "no input file"},
    {"UnknownLongOption", {"--colour", "a.bmp"}, "unknown option --colour"},
    {"UnknownShortOption", {"-x", "a.bmp"}, "unknown option -x"},
    {"FlagWithValue", {"--bw=yes", "a.bmp"}, "takes no value"},
    {"MissingThresholds", {"a.bmp", "--thresholds"}, "--thresholds needs a value"},
    {"MissingOutput", {"a.bmp", "-o"}, "-o needs a value"},
    {"MissingPreview", {"a.bmp", "--preview"}, "--preview needs a value"},
    {"TwoThresholds", {"--thresholds", "64,128", "a.bmp"}, "--thresholds: '64,128'"},
    {"FourThresholds", {"--thresholds", "1,2,3,4", "a.bmp"}, "--thresholds"},
    {"ThresholdAbove255", {"--thresholds", "64,128,256", "a.bmp"}, "--thresholds: 256 is larger than 255"},
    {"NegativeThreshold", {"--thresholds", "-1,128,192", "a.bmp"}, "--thresholds"},
    {"PlusSign", {"--thresholds", "+1,128,192", "a.bmp"}, "--thresholds"},
    {"EmptyField", {"--thresholds", "64,,192", "a.bmp"}, "--thresholds"},
    {"TrailingComma", {"--thresholds", "64,128,192,", "a.bmp"}, "--thresholds"},
    {"SpaceInThresholds", {"--thresholds", "64, 128,192", "a.bmp"}, "--thresholds"},
    {"NotANumber", {"--thresholds", "a,b,c", "a.bmp"}, "--thresholds"},
    {"Fraction", {"--bw", "--threshold", "12.5", "a.bmp"}, "--threshold: '12.5'"},
    {"BwThresholdAbove255", {"--bw", "--threshold", "1000", "a.bmp"}, "--threshold: 1000 is larger than 255"},
    {"HugeNumber",
     {"--bw", "--threshold", "99999999999999999999", "a.bmp"},
     "--threshold: 99999999999999999999 is larger than 255"},
    {"AboveButNoNumber", {"--bw", "--threshold", "1e999", "a.bmp"}, "--threshold: '1e999' is not a whole number"},
    {"EmptyThreshold", {"--bw", "--threshold=", "a.bmp"}, "--threshold"},
    {"BwThresholdWithoutBw", {"--threshold", "100", "a.bmp"}, "add --bw"},
    {"FourShadeThresholdsWithBw", {"--bw", "--thresholds", "1,2,3", "a.bmp"}, "not with --bw"},
    {"OutputWithTwoInputs", {"-o", "x.bin", "a.bmp", "b.bmp"}, "-o needs exactly one input"},
    {"PreviewWithTwoInputs", {"--preview", "p.bmp", "a.bmp", "b.bmp"}, "--preview needs exactly one"},
    {"EmptyOutputName", {"-o", "", "a.bmp"}, "-o: the output name is empty"},
    {"EmptyInputName", {""}, "input file name is empty"},
    {"StandardInputTwice", {"-", "-"}, "standard input (-) can be read only once"},
    {"StandardOutputWithTwoInputs", {"-o", "-", "a.bmp", "b.bmp"}, "-o needs exactly one input"},
    {"PreviewToStandardOutput", {"--preview", "-", "a.bmp"}, "--preview cannot go to standard output"},
    {"NoJobs", {"-j", "0", "a.bmp"}, "-j: '0' is not a whole number from 1 to 1024"},
    {"TooManyJobs", {"-j", "4294967297", "a.bmp"}, "-j: 4294967297 is larger than 1024"},
    {"JobsNotANumber", {"--jobs=many", "a.bmp"}, "-j: 'many'"},
    {"MissingJobs", {"a.bmp", "-j"}, "-j needs a value"},
    {"UnknownFormat", {"--format", "png", "a.bmp"}, "--format: 'png' is not one of bin, c, xbm, pbm"},
    {"UnknownDither", {"--dither", "random", "a.bmp"}, "--dither: 'random' is not one of none,"},
    {"PackedWithBw", {"--bw", "--packed", "a.bmp"}, "--packed is for four shades, not with --bw"},
    {"LevelsNotAChoice", {"--levels", "8", "a.bmp"}, "--levels: '8' is not one of 2, 4, 16, 256"},
    {"BwBesideLevels16", {"--bw", "--levels", "16", "a.bmp"}, "--bw is --levels 2: not with --levels 16"},
    {"Levels16BesideBw", {"--levels", "16", "--bw", "a.bmp"}, "--bw is --levels 2: not with --levels 16"},
    {"ThresholdsCountAt16",
     {"--levels", "16", "--thresholds", "64,128,192", "a.bmp"},
     "--thresholds: 16 levels take 15 thresholds, not 3"},
    {"ThresholdsCountAt2",
     {"--levels", "2", "--thresholds", "64,128", "a.bmp"},
     "--thresholds: 2 levels take 1 threshold, not 2"},
    {"ThresholdsDescendAt16",
     {"--levels", "16", "--thresholds", "10,20,30,40,50,60,70,80,90,100,110,120,130,150,140", "a.bmp"},
     "--thresholds: at 16 levels each threshold is larger than the one before, but 140 follows 150"},
    {"ThresholdsEqualAt256", {"--thresholds", "1,1", "--levels", "256", "a.bmp"}, "256 levels take 255 thresholds"},
    {"ThresholdsNotNumbersAt16",
     {"--levels", "16", "--thresholds", "16,x", "a.bmp"},
     "--thresholds: '16,x' is not whole numbers from 0 to 255 separated by commas"},
    {"ThresholdsTooLargeAt16",
     {"--levels", "16", "--thresholds", "16,300", "a.bmp"},
     "--thresholds: 300 is larger than 255"},
    {"ThresholdAt16", {"--levels", "16", "--threshold", "9", "a.bmp"}, "--threshold is for black and white: add --bw"},
    {"PagesAt256",
     {"--levels", "256", "--pages", "a.bmp"},
     "--pages holds bit planes, for 2 and 4 levels: 256 levels are packed pixels"},
    {"TilesAt16", {"--tiles", "--levels", "16", "a.bmp"}, "--tiles holds bit planes, for 2 and 4 levels: 16 levels"},
    {"XbmAt16", {"--levels", "16", "--format", "xbm", "a.bmp"}, "--format xbm is black and white only"},
    {"TargetOfOtherLevels",
     {"--target", "ssd1306", "--levels", "16", "a.bmp"},
     "--target ssd1306 is 2 levels: --levels 16 is not for it"},
    {"PackedWithPages", {"--packed", "--pages", "a.bmp"}, "--packed and --pages are two layouts"},
    {"BothBitOrders", {"--lsb-first", "--msb-first", "a.bmp"}, "contradict each other"},
    {"QuietAndVerbose", {"--quiet", "--verbose", "a.bmp"}, "--quiet and --verbose contradict each other: choose one"},
    {"XbmInFourShades", {"--format", "xbm", "a.bmp"}, "--format xbm is black and white only: add --bw"},
    {"PbmInFourShades", {"--format=pbm", "a.bmp"}, "--format pbm is black and white only: add --bw"},
    {"PbmWithPages", {"--bw", "--format", "pbm", "--pages", "a.bmp"}, "only --invert applies to it"},
    {"XbmWithABitOrder", {"--bw", "--format", "xbm", "--lsb-first", "a.bmp"}, "only --invert applies to it"},
    {"DecodeWithFormat", {"--decode", "8x1", "--format", "c", "a.bin"}, "--decode reads .bin files: --format c"},
    {"DecodeWithDither", {"--decode", "8x1", "--dither", "none", "a.bin"}, "--dither is not for --decode"},
    {"DecodeWithThresholds", {"--decode", "8x1", "--thresholds", "1,2,3", "a.bin"}, "--thresholds is not for --decode"},
    {"DecodeWithThreshold",
     {"--bw", "--threshold", "9", "--decode", "8x1", "a.bin"},
     "--threshold is not for --decode"},
    {"DecodeWithPreview", {"--decode", "8x1", "--preview", "p.png", "a.bin"}, "--preview is not for --decode"},
    {"DecodeWithNoOrient", {"--decode", "8x1", "--no-orient", "a.bin"}, "--no-orient is not for --decode"},
    {"NoOrientWithAValue", {"--no-orient=yes", "a.bmp"}, "option --no-orient=yes takes no value"},
    {"UniqueTilesWithoutTiles",
     {"--unique-tiles", "a.bmp"},
     "--unique-tiles is for the tiles layout: add --tiles (or --target gameboy)"},
    {"TilemapOfATargetOfPages",
     {"--target", "ssd1306", "--tilemap", "m", "a.bmp"},
     "--tilemap is for the tiles layout: --target ssd1306 is not tiles"},
    {"MirrorTilesWithoutAttrmap",
     {"--tiles", "--mirror-tiles", "--tilemap", "m", "a.bmp"},
     "--mirror-tiles reuses flipped tiles: add --attrmap FILE, which keeps their flips"},
    {"TilemapOfTwoInputs", {"--tiles", "--tilemap", "m", "a.bmp", "b.bmp"}, "--tilemap needs exactly one input file"},
    {"AttrmapToStandardOutput", {"--tiles", "--attrmap", "-", "a.bmp"}, "--attrmap cannot go to standard output"},
    {"EmptyTilemapName", {"--tiles", "--tilemap=", "a.bmp"}, "--tilemap: the file's name is empty"},
    {"UniqueTilesOfFrames",
     {"--tiles", "--unique-tiles", "--sheet", "8x8", "a.bmp"},
     "--unique-tiles is for one picture's tiles: not with --sheet"},
    {"TilemapOfDecode",
     {"--decode", "8x8", "--tiles", "--tilemap", "m", "a.bin"},
     "--tilemap is not for --decode: it reads every tile as it is"},
    {"AttrmapOfAFont", {"--font", "f.ttf", "--attrmap", "m"}, "--attrmap is for pictures: not with --font"},
    {"DecodeToAnUnknownFormat", {"--decode", "8x1", "-o", "a.gif", "a.bin"}, "a .png, .pgm or .bmp picture"},
    {"DecodeSizeWithoutX", {"--decode", "8", "a.bin"}, "--decode: '8' is not a size WIDTHxHEIGHT"},
    {"DecodeSizeZero", {"--decode", "0x8", "a.bin"}, "--decode: '0x8'"},
    {"DecodeSizeSigned", {"--decode", "8x+8", "a.bin"}, "--decode: '8x+8'"},
    {"DecodeSizeHuge", {"--decode", "100000x100000", "a.bin"}, "larger than the largest picture"},
    {"MissingDecodeSize", {"a.bin", "--decode"}, "--decode needs a value"},
    {"FontSizeWithoutFont", {"--font-size", "16", "a.bmp"}, "--font-size is for --font"},
    {"CharsWithoutFont", {"--chars", "65", "a.bmp"}, "--chars is for --font"},
    {"StrictWithoutFont", {"--strict", "a.bmp"}, "--strict is for --font"},
    {"FontBesideAnInput", {"--font", "a.bmp", "b.bmp"}, "--font converts the font: no INPUT besides it (b.bmp)"},
    {"FontWithDecode", {"--font", "a.bmp", "--decode", "8x8"}, "--decode reads .bin files, not fonts"},
    {"FontAsXbm", {"--bw", "--font", "a.bmp", "--format", "xbm"}, "--format bin or c, not xbm"},
    {"EmptyFontName", {"--font="}, "--font: the font's name is empty"},
    {"FontSizeHuge", {"--font", "a.bmp", "--font-size", "100000"}, "--font-size: 100000 is larger than 1024"},
    {"FontSizeZero", {"--font", "a.bmp", "--font-size", "0"}, "--font-size: '0'"},
    {"FontSizeNegative", {"--font", "a.bmp", "--font-size", "-16"}, "--font-size: '-16'"},
    {"CharsEmpty", {"--font", "a.bmp", "--chars="}, "--chars: '' has an empty item"},
    {"CharsOnlySurrogates", {"--font", "a.bmp", "--chars", "0xD800-0xDFFF"}, "holds no character"},
    {"CharsBeyondUnicode", {"--font", "a.bmp", "--chars", "0x20-0x110000"}, "--chars: 0x110000 is beyond Unicode"},
    {"CharsBackwards", {"--font", "a.bmp", "--chars", "126-32"}, "--chars: the range '126-32' runs backwards"},
    {"CharsNotNumbers", {"--font", "a.bmp", "--chars", "A-Z"}, "--chars: 'A-Z' is not a code point"},
    {"CharsFileWithoutName", {"--font", "a.bmp", "--chars", "@"}, "--chars @FILE: the file's name is empty"},
    {"ThresholdForAMonochromeFont",
     {"--font", "a.bmp", "--bw", "--threshold", "9"},
     "--threshold is not for a black-and-white font"},
    {"DitherForAMonochromeFont",
     {"--font", "a.bmp", "--bw", "--dither", "atkinson"},
     "--dither is not for a black-and-white font"},
    {"FramesOfAFont", {"--font", "a.bmp", "--frames"}, "--frames is for pictures: not with --font"},
    {"DitherForAMonochromeTargetsFont",
     {"--font", "a.bmp", "--target", "ssd1306", "--dither", "bayer"},
     "--dither is not for a black-and-white font"},
    {"CropThreeNumbers", {"--crop", "1,2,3", "a.bmp"}, "--crop: '1,2,3' is not X,Y,W,H"},
    {"CropFiveNumbers", {"--crop", "1,2,3,4,5", "a.bmp"}, "--crop: '1,2,3,4,5'"},
    {"CropZeroWidth", {"--crop", "0,0,0,1", "a.bmp"}, "--crop: '0,0,0,1'"},
    {"CropNegative", {"--crop", "-1,0,2,1", "a.bmp"}, "--crop: '-1,0,2,1'"},
    // A whole number too large for any picture says so, as typed.
    {"CropHuge",
     {"--crop", "0,0,99999999999,1", "a.bmp"},
     "--crop: 99999999999 is larger than the largest picture taken"},
    {"CropBeyond32Bits",
     {"--crop", "4294967295,0,8,8", "a.bmp"},
     "--crop: 4294967295 is larger than the largest picture"},
    {"SizeBeyond32Bits", {"--size", "4294967296x", "a.bmp"}, "--size: 4294967296 is larger than the largest picture"},
    {"DecodeBeyond32Bits", {"--decode", "8x99999999999", "a.bin"}, "--decode: 99999999999 is larger than the largest"},
    {"SheetBeyond32Bits", {"--sheet", "99999999999x8", "a.bmp"}, "--sheet: 99999999999 is larger than the largest"},
    {"CharsBeyondUnicodeAsTyped", {"--font", "a.bmp", "--chars", "2000000"}, "--chars: 2000000 is beyond Unicode"},
    {"CharsBeyond64Bits",
     {"--font", "a.bmp", "--chars", "99999999999999999999"},
     "--chars: 99999999999999999999 is beyond Unicode"},
    {"RotateOther", {"--rotate", "45", "a.bmp"}, "--rotate: '45' is not one of 90, 180, 270"},
    {"FlipOther", {"--flip", "x", "a.bmp"}, "--flip: 'x' is not h or v"},
    {"SizeZero", {"--size", "0x64", "a.bmp"}, "--size: '0x64' is not a size"},
    {"SizeNoSide", {"--size", "x", "a.bmp"}, "--size: 'x'"},
    {"SizeOneNumber", {"--size", "128", "a.bmp"}, "--size: '128'"},
    {"SizeSideTooLong", {"--size", "70000x", "a.bmp"}, "larger than the largest picture"},
    {"SizeTooManyPixels", {"--size", "65535x65535", "a.bmp"}, "larger than the largest picture"},
    {"FitUnknown", {"--size", "8x8", "--fit", "fill", "a.bmp"}, "--fit: 'fill' is not one of contain, cover,"},
    {"BackgroundAbove255", {"--size", "8x8", "--background", "256", "a.bmp"}, "--background: 256 is larger than 255"},
    {"ResampleUnknown", {"--size", "8x8", "--resample", "cubic", "a.bmp"}, "--resample: 'cubic'"},
    {"GrayUnknown", {"--gray", "luminance", "a.bmp"}, "--gray: 'luminance' is not one of mean, luma, rec601"},
    {"FitWithoutSize", {"--fit", "cover", "a.bmp"}, "--fit is for --size"},
    {"BackgroundWithoutSize", {"--background", "black", "a.bmp"}, "--background is for --size"},
    {"MatteNotAGray",
     {"--matte", "gray", "a.bmp"},
     "--matte: 'gray' is not white, black or a whole number from 0 to 255"},
    {"MatteAbove255", {"--matte", "300", "a.bmp"}, "--matte: 300 is larger than 255"},
    {"DecodeWithMatte", {"--decode", "8x1", "--matte", "black", "a.bin"}, "--matte is not for --decode"},
    {"MatteOfAFont", {"--font", "a.bmp", "--matte", "black"}, "--matte is for pictures: not with --font"},
    {"ResampleWithoutSize", {"--resample", "box", "a.bmp"}, "--resample is for --size"},
    {"DecodeWithSize", {"--decode", "8x1", "--size", "8x8", "a.bin"}, "--size is not for --decode"},
    {"DecodeWithCrop", {"--decode", "8x1", "--crop", "0,0,1,1", "a.bin"}, "--crop is not for --decode"},
    {"DecodeWithGray", {"--decode", "8x1", "--gray", "luma", "a.bin"}, "--gray is not for --decode"},
    {"TilesWithPages", {"--tiles", "--pages", "a.bmp"}, "--tiles and --pages are two layouts: choose one"},
    {"TilesWithPacked", {"--packed", "--tiles", "a.bmp"}, "--tiles and --packed are two layouts: choose one"},
    {"MissingTarget", {"a.bmp", "--target"}, "--target needs a value"},
    {"UnknownTarget",
     {"--target", "ssd1305", "a.bmp"},
     "--target: 'ssd1305' is not one of ssd1306, sh1106, ssd1309, ssd1322, ssd1325, ssd1327, ssd1362, pcd8544, "
     "st7567, uc1701x, xbm, adafruit-gfx, gxepd2, gameboy"},
    {"TargetWithABitOrder",
     {"--target", "ssd1306", "--msb-first", "a.bmp"},
     "--target ssd1306 sets the layout: --msb-first is not for it (only --invert may be added)"},
    {"TargetWithAnArrangement", {"--pages", "--target", "xbm", "a.bmp"}, "--target xbm sets the layout: --pages"},
    {"TargetWithTiles", {"--target", "gameboy", "--tiles", "a.bmp"}, "--target gameboy sets the layout: --tiles"},
    {"OneBitTargetWithFourShadeThresholds",
     {"--target", "gxepd2", "--thresholds", "1,2,3", "a.bmp"},
     "--target gxepd2 is black and white: --thresholds is for four shades"},
    {"FourShadeTargetWithBw", {"--target", "gameboy", "--bw", "a.bmp"}, "--target gameboy is four shades: --bw"},
    {"FourShadeTargetWithThreshold",
     {"--target", "gameboy", "--threshold", "9", "a.bmp"},
     "--target gameboy is four shades: --threshold"},
    {"SixteenLevelTargetWithBw",
     {"--target", "ssd1322", "--bw", "a.bmp"},
     "--target ssd1322 is 16 levels: --bw is not"},
    {"WideTargetWithThreshold",
     {"--target", "framebuf-gs8", "--threshold", "9", "a.bmp"},
     "--target framebuf-gs8 is 256 levels: --threshold is for black and white"},
    {"SixteenLevelTargetWithTooFewThresholds",
     {"--target", "ssd1362", "--thresholds", "1,2,3", "a.bmp"},
     "--thresholds: 16 levels take 15 thresholds, not 3"},
    {"TargetWithXbm",
     {"--target", "xbm", "--format", "xbm", "a.bmp"},
     "--format xbm has its own layout: not with --target"},
    {"TargetWithPbm", {"--format", "pbm", "--target", "adafruit-gfx", "a.bmp"}, "--format pbm has its own layout"},
    {"TargetDecodeSizeItCannotTake",
     {"--target", "gameboy", "--decode", "12x8", "a.bin"},
     "--decode 12x8: --target gameboy takes no such size: width 12 is not a multiple of 8"},
    {"SheetNotASize", {"--sheet", "16", "a.bmp"}, "--sheet: '16' is not a size WxH"},
    {"SheetZero", {"--sheet", "0x8", "a.bmp"}, "--sheet: '0x8'"},
    {"SheetHuge", {"--sheet", "70000x1", "a.bmp"}, "larger than the largest picture"},
    {"CompressUnknown", {"--compress", "zip", "a.bmp"}, "--compress: 'zip' is not one of packbits, rle, lz4"},
    {"RleWithoutLvgl", {"--compress", "rle", "a.bmp"}, "--compress rle is for --target lvgl and lvgl-alpha"},
    {"PackBitsForLvgl",
     {"--target", "lvgl", "--compress", "packbits", "a.bmp"},
     "--compress packbits is for frames: --target lvgl takes rle or lz4"},
    {"CompressForLvgl8",
     {"--target", "lvgl8", "--compress", "rle", "a.bmp"},
     "--compress is for LVGL v9's images: --target lvgl8 has no compressed images"},
    {"AlignWithoutLvgl", {"--align", "4", "a.bmp"}, "--align is for --target lvgl and lvgl-alpha"},
    {"AlignForLvgl8",
     {"--target", "lvgl8-alpha", "--align", "4", "a.bmp"},
     "--align is for LVGL v9's stride: --target lvgl8-alpha has none"},
    {"AlignZero", {"--target", "lvgl", "--align", "0", "a.bmp"}, "--align: '0' is not a whole number from 1 to 1024"},
    {"AlignHuge", {"--target", "lvgl", "--align", "4096", "a.bmp"}, "--align: 4096 is larger than 1024"},
    {"LvglToXbm", {"--target", "lvgl", "--format", "xbm", "a.bmp"}, "--target lvgl writes --format bin or c: not xbm"},
    {"LvglWithPages",
     {"--target", "lvgl-alpha", "--pages", "a.bmp"},
     "--target lvgl-alpha sets the layout: --pages is not for it"},
    {"LvglFramesToBin",
     {"--target", "lvgl", "--frames", "a.bmp"},
     "--target lvgl writes frames to a C file of descriptors (--format c): not --format bin"},
    {"LvglDecodeFrames",
     {"--target", "lvgl8", "--decode", "auto", "--frames", "a.bin"},
     "--target lvgl8: --decode reads one picture a file, not --frames"},
    {"FramesToXbm",
     {"--bw", "--frames", "--format", "xbm", "a.bmp"},
     "--frames writes frames to bin, c or python files: not --format xbm"},
    {"SheetToPbm",
     {"--bw", "--sheet", "8x1", "--format", "pbm", "a.bmp"},
     "--sheet writes frames to bin, c or python files"},
    {"DecodeWithSheet", {"--decode", "8x1", "--sheet", "8x1", "a.bin"}, "--sheet is not for --decode"},
    {"DecodeFramesToOneOutput",
     {"--decode", "8x1", "--frames", "-o", "x.png", "a.bin", "b.bin"},
     "-o needs exactly one input"},
};

// A suite of its own, so that its cases are listed and filtered apart from those that convert
// something.
class UsageErrors : public GranulonBin, public ::testing::WithParamInterface<UsageCase> {};

// Exit status 2 and the usage text, and nothing converted although the
// inputs are valid pictures.
TEST_P(UsageErrors, RefuseTheWholeRun) {
    // Some cases name files that are not created here, such as a.bin or f.ttf, and still expect
    // status 2. The command line therefore has to be judged before an input is opened; reading
    // first would end in status 1 and a message about the file.
    const UsageCase& c = GetParam();
    // Both pictures could be converted, so an empty result can only come from the refusal and not
    // from an input that would have failed anyway.
    WriteBmp("a.bmp", WorkedExampleBitmap());
    WriteBmp("b.bmp", WorkedExampleBitmap());
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 2);
    // Standard output may be carrying the converted bytes in a pipe, as with -o -, so messages
    // belong on standard error alone.
    EXPECT_EQ(run.out, "");
    // The message proper is the first line; the usage text comes below it. Searching the first
    // line alone keeps a case from passing because the usage text happens to mention the same
    // option.
    const std::string firstLine = run.err.substr(0, run.err.find('\n'));
    EXPECT_EQ(firstLine.rfind("granulon-bin: ", 0), 0u) << run.err;
    EXPECT_NE(firstLine.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(firstLine.back(), '.') << run.err;  // as every message ends
    // The leading newline demands that the usage text starts a line of its own after the message.
    // It is written in lower case here, while --help begins with a capital.
    EXPECT_NE(run.err.find("\nusage: granulon-bin"), std::string::npos) << run.err;
    // Names the complete contents of the folder, in alphabetical order: no output, preview, tile
    // map or temporary file may have joined the two inputs.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageErrors, ::testing::ValuesIn(kUsageCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Help and version are answers and not errors: they go to standard output with status 0, although
// a run without an input is otherwise refused with status 2.
TEST_F(GranulonBin, HelpAndVersionNeedNoInput) {
    const RunResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: granulon-bin", 0), 0u);
    EXPECT_NE(help.out.find("--thresholds T32,T21,T10"), std::string::npos);

    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    // GRANULON_VERSION is a string literal that the compiler joins with its neighbours, so the
    // macro has to be defined with its quotes for this to build. The comparison covers the whole
    // output, newline included.
    EXPECT_EQ(version.out, "granulon-bin " GRANULON_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// -h is one screen, --help the whole reference; both name every option.
TEST_F(GranulonBin, ShortHelpIsOneScreenOfEveryOptionsName) {
    // Both texts are taken from the program itself, so an option added to one help and forgotten
    // in the other fails here without a list of options to maintain in the test.
    const RunResult brief = Run({"-h"});
    const RunResult full = Run({"--help"});
    ASSERT_EQ(brief.status, 0);
    EXPECT_EQ(brief.err, "");
    const auto lines = std::count(brief.out.begin(), brief.out.end(), '\n');
    // The limit keeps the short help from growing past one screen. An option added to it has to
    // fit in by sharing a line or shortening another.
    EXPECT_LE(lines, 40) << brief.out;
    std::size_t start = 0;
    // Steps from newline to newline; the condition both finds the end of the line and stops when
    // there is none. The length leaves out the newline, so 79 is the count of visible characters.
    for (std::size_t end; (end = brief.out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << brief.out.substr(start, end - start);
    // Guards the difference in kind between the two: if -h and --help printed the same text, the
    // checks on option names would pass trivially.
    EXPECT_GT(std::count(full.out.begin(), full.out.end(), '\n'), 3 * lines);
    // Every option of the full reference is named on the screen of -h.
    for (std::size_t at = 0; (at = full.out.find("\n  --", at)) != std::string::npos; ++at) {
        // The match begins at a newline and two spaces, so the name starts 3 characters on and
        // ends before the next space or newline. For "--bw" matched at 0, the name starts at 3,
        // the end is 7 and the length is 7 - 0 - 3 = 4. Entries that open with a short option do
        // not match the pattern and are not collected.
        const std::size_t end = full.out.find_first_of(" \n", at + 3);
        const std::string option = full.out.substr(at + 3, end - at - 3);
        // The character after the name has to be a space or a newline. A plain search would find
        // --threshold inside --thresholds and miss that the shorter option is absent.
        EXPECT_TRUE(brief.out.find(option + ' ') != std::string::npos ||
                    brief.out.find(option + '\n') != std::string::npos)
            << option;
    }
}

// Each choice's values come from its one table: the help lists them and a
// value that is none of them is refused with all of them named.
TEST_F(GranulonBin, ChoicesAreListedAndCheckedFromTheirTables) {
    // A valid input is present, so the made-up value is the one thing left to object to.
    WriteBmp("a.bmp", WorkedExampleBitmap());
    const RunResult help = Run({"--help"});
    // The expected names come from the same tables the core offers. A value added to a table is
    // checked here at once, in the error message and in the help, with no edit to this list; a new
    // option with choices does need a line.
    const std::vector<std::pair<std::string, std::vector<TChoiceText>>> choices = {
        {"--dither", ChoiceTexts(DitherChoices())},
        {"--gray", ChoiceTexts(GrayChoices())},
        {"--fit", ChoiceTexts(FitChoices())},
        {"--resample", ChoiceTexts(ResampleChoices())},
        {"--rotate", ChoiceTexts(RotateChoices())},
        {"--flip", ChoiceTexts(FlipChoices())},
        {"--compress", ChoiceTexts(CompressionChoices())},
        {"--format", FormatChoiceTexts()},
        {"--target", TargetChoiceTexts()},
    };
    for (const auto& [option, texts] : choices) {
        SCOPED_TRACE(option);
        // The made-up value is refused for the option under test before other rules come into
        // play, for instance that --fit and --resample need --size.
        const RunResult run = Run({option, "no-such-value", "a.bmp"});
        EXPECT_EQ(run.status, 2);
        // Just the first line counts, as the usage text below it could name a value by chance.
        const std::string said = run.err.substr(0, run.err.find('\n'));
        for (const TChoiceText& choice : texts) {
            EXPECT_NE(said.find(std::string(choice.Name)), std::string::npos) << said;
            // The help names the value in the option's own entry (targets are
            // listed by --list-targets instead).
            if (option == "--target") continue;
            // The space after the option keeps a longer option with the same beginning from being
            // taken for this entry. A missing entry ends the test, because the position is used as
            // an offset next.
            const std::size_t entry = help.out.find("\n  " + option + ' ');
            ASSERT_NE(entry, std::string::npos);
            // An entry reaches to the next line that starts with two spaces and a dash. After the
            // last entry nothing is found, and the huge count this gives makes substr run to the
            // end of the text.
            const std::size_t next = help.out.find("\n  -", entry + 1);
            // Searching within the entry matters because values recur: none belongs to --dither as
            // well as to --fit, so a search of the whole help would accept it for one when it is
            // listed for the other.
            EXPECT_NE(help.out.substr(entry, next - entry).find(std::string(choice.Name)), std::string::npos)
                << choice.Name;
        }
    }
}

// The name begins with a dash and would be taken for an option without the double dash. The option
// before it still applies, which the single plane 0xB5 shows, and the output keeps the dash:
// -pic.bin.
TEST_F(GranulonBin, DoubleDashEndsTheOptions) {
    WriteBmp("-pic.bmp", WorkedExampleBitmap());
    const RunResult run = Run({"--bw", "--", "-pic.bmp"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes("-pic.bin"), Bytes{0xB5});
}

// ----- Failures of one input ------------------------------------------------

TEST_F(GranulonBin, OneFailingInputDoesNotStopTheOthers) {
    // The two failing inputs stand between two good ones. That last.bin exists shows that the run
    // went on after a failure, and first.bin that earlier work is kept.
    WriteBmp("first.bmp", WorkedExampleBitmap());
    WriteBmp("logo.bmp", NoiseBitmap(12, 3, 2));
    WriteBmp("last.bmp", NoiseBitmap(16, 2, 3));
    const Bytes old = {'o', 'l', 'd'};
    WriteBytes("logo.bin", old);

    const RunResult run = Run({"first.bmp", "logo.bmp", "missing.bmp", "last.bmp"});
    // A failed input gives status 1 even though others succeeded, so a build script stops without
    // having to read the messages.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("granulon-bin: logo.bmp: width 12 is not a multiple of 8: pad it to 16, or use --packed.\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("granulon-bin: missing.bmp: "), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes("first.bin"), (Bytes{0x8B, 0xB5}));
    // 16 x 2 pixels take 4 bytes per plane, and four shades have two planes.
    EXPECT_EQ(ReadBytes("last.bin").size(), 8u);
    // The picture is 12 wide and was refused, so the .bin of an earlier build keeps its bytes; the
    // missing input below gets no output at all.
    EXPECT_EQ(ReadBytes("logo.bin"), old);
    EXPECT_FALSE(std::filesystem::exists(Path("missing.bin")));
}

// Default outputs are derived by replacing the extension, so inputs that differ only in it
// collide. The later one is refused rather than silently overwriting the result of the earlier.
TEST_F(GranulonBin, TwoInputsNeverWriteTheSameBin) {
    // logo.bmp and logo.ico both map to logo.bin: the first one's output stays.
    WriteBmp("logo.bmp", WorkedExampleBitmap());
    // Holds other pixels than logo.bmp, so if it did get converted the bytes of logo.bin would
    // show it.
    WriteBmp("logo.ico", NoiseBitmap(16, 2, 3));  // not an icon: never reached
    const RunResult run = Run({"logo.bmp", "logo.ico"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("granulon-bin: logo.ico: the output logo.bin was already written"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes("logo.bin"), (Bytes{0x8B, 0xB5}));
}

// Whatever makes one input fail, an existing .bin of its name stays as it
// was and no file appears.
TEST_F(GranulonBin, FailingInputLeavesEarlierBinUntouched) {
    // Stands for the earlier output, and is written anew for each case under the name its input
    // maps to.
    const Bytes old = {1, 2, 3};
    // Starts with the signature of a bitmap and breaks off in the header, so the failure comes
    // from inside the loader and not from an unknown type of file.
    const Bytes garbage = {'B', 'M', 0, 1, 2, 3};
    struct Case {
        const char* input;
        const char* bin;
        // Puts the input in place, or does nothing where its absence is the point. The last two
        // cases write a valid bitmap under the name .png or without an extension and still expect
        // failure: the name decides how a file is read, not its contents.
        std::function<void()> prepare;
        const char* message;  // empty: the loader's own text, only checked to be there
    } cases[] = {
        {"narrow.bmp", "narrow.bin", [&] { WriteBmp("narrow.bmp", NoiseBitmap(12, 4, 5)); },
         "width 12 is not a multiple of 8: pad it to 16, or use --packed."},
        {"garbage.bmp", "garbage.bin", [&] { WriteBytes("garbage.bmp", garbage); }, ""},
        {"absent.bmp", "absent.bin", [] {}, ""},
        {"picture.png", "picture.bin", [&] { WriteBmp("picture.png", WorkedExampleBitmap()); }, ""},
        {"noext", "noext.bin", [&] { WriteBmp("noext", WorkedExampleBitmap()); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        c.prepare();
        WriteBytes(c.bin, old);
        // Recorded after the input and the old .bin are written, so a temporary file left over
        // from a failed write would show up as a difference.
        const std::vector<std::string> before = Listing();
        const RunResult run = Run({c.input});
        EXPECT_EQ(run.status, 1);
        const std::string prefix = std::string("granulon-bin: ") + c.input + ": ";
        // With an empty message this checks the prefix alone, so the loader's wording is free to
        // change.
        EXPECT_EQ(run.err.rfind(prefix + c.message, 0), 0u) << run.err;
        // The 1 stands for the final newline: the text must be longer than a prefix with nothing
        // but a line end after it.
        EXPECT_GT(run.err.size(), prefix.size() + 1) << "the message is missing";
        EXPECT_EQ(run.err.back(), '\n');
        EXPECT_EQ(ReadBytes(c.bin), old);
        EXPECT_EQ(Listing(), before);
    }
}

// Missing folders are not created for an output. The message has to name both the input it belongs
// to and the path that could not be written.
TEST_F(GranulonBin, UnwritableOutputIsReported) {
    WriteBmp("pic.bmp", WorkedExampleBitmap());
    const RunResult run = Run({"-o", "no/such/folder/pic.bin", "pic.bmp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("granulon-bin: pic.bmp: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("no/such/folder/pic.bin"), std::string::npos) << run.err;
}

// ----- The preview ----------------------------------------------------------

TEST_F(GranulonBin, PreviewHoldsTheReducedPicture) {
    // 8 fits the layout of rows and 12 does not, so the same checks cover a run that succeeds and
    // one whose .bin is refused.
    for (const int width : {8, 12}) {
        SCOPED_TRACE(width);
        const TBitmap source = NoiseBitmap(width, 5, 11);
        WriteBmp("pic.bmp", source);
        const RunResult run = Run({"--preview", "preview.bmp", "pic.bmp"});
        // Written whatever the width, also when the .bin is refused for it.
        EXPECT_EQ(run.status, width == 12 ? 1 : 0) << run.err;
        // The preview holds pixels and no packed bytes, which is why a width of 12 stops the .bin
        // but not the preview.
        EXPECT_EQ(std::filesystem::exists(Path("pic.bin")), width == 8);

        TBitmap expected;
        expected.Assign(source);
        // Reduces a copy with the core's default thresholds, matching a command line without
        // options. The preview should show these shades, not the source's colours.
        ReducePicture(expected, TConversionSettings{.FourShades = true});
        TPicture preview;
        preview.LoadFromFile(Path("preview.bmp").string());
        // Checked before the bitmap is asked for, since the picture class can hold other kinds of
        // images too.
        ASSERT_TRUE(preview.HasBitmap());
        TBitmap& got = preview.Bitmap();
        ASSERT_EQ(got.Width(), width);
        ASSERT_EQ(got.Height(), 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < width; ++x) ASSERT_EQ(got.PixelColor(x, y), expected.PixelColor(x, y)) << x << "," << y;
        // Clears the output of the run at width 8. Left in place, it would make the run at 12 look
        // as if it had written a .bin. For the refused width there is no file, and remove then
        // just returns false.
        std::filesystem::remove(Path("pic.bin"));
    }
}

// Uses --bw with -o and --preview together: the two files must come from the same reduction.
TEST_F(GranulonBin, PreviewFollowsTheMode) {
    WriteBmp("pic.bmp", WorkedExampleBitmap());
    ASSERT_EQ(Run({"--bw", "--preview", "p.bmp", "-o", "out.bin", "pic.bmp"}).status, 0);
    TPicture preview;
    preview.LoadFromFile(Path("p.bmp").string());
    // Averages below 128 turn to 0 and the others to 255: 127 becomes black and 128 white. Read as
    // bits with 1 for black, this is 1011 0101, the 0xB5 expected of the .bin below.
    const std::uint8_t levels[8] = {0, 255, 0, 0, 255, 0, 255, 0};
    for (int x = 0; x < 8; ++x) {
        const std::uint8_t v = levels[x];
        EXPECT_EQ(preview.Bitmap().PixelColor(x, 0), (TRGBQuad{v, v, v, 0})) << x;
    }
    EXPECT_EQ(ReadBytes("out.bin"), Bytes{0xB5});
}

// ----- The geometry and the gray ------------------------------------------------

// The preview is the picture as it was fitted and reduced: 4 x 2, black on
// the left, white on the right, enlarged to 16 x 8 between bands of 4 rows.
TEST_F(GranulonBin, PreviewShowsTheFittedPicture) {
    // Left half black and right half white, so a picture that was mirrored or not enlarged shows
    // in the columns, and one placed too high or low shows in the rows.
    WriteBmp("pic.bmp", MakeBitmap(4, 2, [](int x, int) { return x < 2 ? TRGBQuad{} : TRGBQuad{255, 255, 255, 0}; }));
    const RunResult run = Run({"--bw", "--size", "16x16", "--background", "black", "--preview", "p.bmp", "pic.bmp"});
    ASSERT_EQ(run.status, 0) << run.err;
    TPicture preview;
    preview.LoadFromFile(Path("p.bmp").string());
    ASSERT_EQ(preview.Bitmap().Width(), 16);
    ASSERT_EQ(preview.Bitmap().Height(), 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // 4 x 2 grows by 4 to 16 x 8, which leaves 16 - 8 = 8 rows, 4 above and 4 below. White
            // is therefore confined to rows 4 to 11 and columns 8 to 15; the black half blends
            // into the black bands.
            const std::uint8_t v = y >= 4 && y < 12 && x >= 8 ? 255 : 0;
            ASSERT_EQ(preview.Bitmap().PixelColor(x, y), (TRGBQuad{v, v, v, 0})) << x << "," << y;
        }
    // The .bin has the fitted size and not the source's: 16 x 16 / 8 = 32 bytes for one plane.
    EXPECT_EQ(ReadBytes("pic.bin").size(), 32u);
}

// A crop outside one picture fails that picture alone, naming its size.
TEST_F(GranulonBin, ACropOutsideAPictureFailsThatPicture) {
    // The crop starts at column 8. The small picture ends there, while the large one is 16 wide
    // and 8 high and gives exactly its right half. The failing picture comes first, to show that
    // the next is still converted.
    WriteBmp("small.bmp", NoiseBitmap(8, 3, 1));
    WriteBmp("large.bmp", NoiseBitmap(16, 8, 2));
    const RunResult run = Run({"--crop", "8,0,8,8", "small.bmp", "large.bmp"});
    EXPECT_EQ(run.status, 1);
    // The complete error output: the large picture adds nothing to it, and the usage text is
    // absent because the option itself is well formed. Whether a crop fits is known only once a
    // picture's size is.
    EXPECT_EQ(run.err, "granulon-bin: small.bmp: --crop 8,0,8,8 goes outside the picture, which is 8x3.\n");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"large.bin", "large.bmp", "small.bmp"}));
    // The cropped 8 x 8 pixels take 8 bytes per plane, twice for four shades.
    EXPECT_EQ(ReadBytes("large.bin").size(), 16u);
}

// Yellow's mean is 170, its luma 237: under a threshold of 200 the mean
// makes it black, the luma white.
// A white icon on a transparent background: blank over the default white,
// drawn over black; --background stays the bands' gray alone.
TEST_F(GranulonBin, TransparencyIsLaidOverTheMatte) {
    // Gray with alpha takes two samples per pixel, so the sixteen values below are eight pixels:
    // white that is opaque, then black that is fully transparent, in turn. Whether that hidden
    // black shows is what the cases tell apart.
    PngFields icon;
    icon.width = 8;
    icon.colorType = 4;  // gray + alpha: opaque white, transparent, in turn
    icon.samples = {255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0};
    WriteBytes("icon.png", BuildPng(icon));
    // Transparent pixels take the matte's gray before the threshold is applied. Over white the
    // byte is 0x00; over black the second, fourth, sixth and eighth pixels turn black, 0101 0101
    // or 0x55. A matte of 127 is still black at the threshold of 128. On 16 x 1 the icon sits
    // between bands of 4 pixels: 0xF0 0x0F with a white matte, 0xF5 0x5F with a black one.
    const struct {
        Args args;
        Bytes expected;
    } cases[] = {
        {{"--bw", "icon.png"}, {0x00}},
        {{"--bw", "--matte", "white", "icon.png"}, {0x00}},
        {{"--bw", "--matte", "black", "icon.png"}, {0x55}},
        {{"--bw", "--matte", "127", "icon.png"}, {0x55}},
        {{"--bw", "--matte", "128", "icon.png"}, {0x00}},  // the threshold's gray is the lighter level
        // Bands of black beside the icon over white: 8 x 1 centred on 16 x 1.
        {{"--bw", "--size", "16x1", "--fit", "none", "--background", "black", "icon.png"}, {0xF0, 0x0F}},
        {{"--bw", "--size", "16x1", "--fit", "none", "--background", "black", "--matte", "black", "icon.png"},
         {0xF5, 0x5F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult run = Run(c.args);
        // The runs share icon.bin, so a failure has to end the test here; otherwise the bytes of
        // the case before could be taken for this one's.
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadBytes("icon.bin"), c.expected);
    }
}

// --decode reads the C header granulon-bin wrote in every kind of layout as
// it reads the .bin; a header it cannot take is one line, nothing written.
TEST_F(GranulonBin, DecodeReadsTheCHeaderItWrote) {
    // 16 pixels is a multiple of 8 both ways, which the tiles, the pages and the rows can all
    // take, so one picture serves the whole list.
    WriteBmp("pic.bmp", NoiseBitmap(16, 16, 3));
    // The .bin is bare pixel data without a note of its size or layout, so decoding has to be
    // given the same options as encoding. The list covers rows, pages, packed pixels and tiles,
    // bit order and inversion, and two targets.
    const Args layouts[] = {{},
                            {"--bw"},
                            {"--bw", "--pages", "--lsb-first"},
                            {"--packed"},
                            {"--tiles"},
                            {"--target", "ssd1306"},
                            {"--target", "gxepd2", "--invert"}};
    for (const Args& layout : layouts) {
        SCOPED_TRACE(::testing::PrintToString(layout));
        // Puts the layout's options in front of the arguments of one run, so that the four runs
        // below cannot drift apart. It takes the arguments by value because it changes them, and
        // refers to the layout of the current round.
        auto with = [&layout](Args args) {
            args.insert(args.begin(), layout.begin(), layout.end());
            return args;
        };
        ASSERT_EQ(Run(with({"pic.bmp"})).status, 0);
        ASSERT_EQ(Run(with({"--format", "c", "pic.bmp"})).status, 0);
        // Decodes both forms of the same pixels. The .bin is the reference and the header's result
        // must equal it, which tests the reading of the C text apart from the layouts themselves.
        const RunResult fromBin = Run(with({"--decode", "16x16", "-o", "from-bin.pgm", "pic.bin"}));
        const RunResult fromHeader = Run(with({"--decode", "16x16", "-o", "from-h.pgm", "pic.h"}));
        ASSERT_EQ(fromHeader.status, 0) << fromHeader.err;
        EXPECT_EQ(fromHeader.err, "");
        EXPECT_EQ(ReadBytes("from-h.pgm"), ReadBytes("from-bin.pgm"));
    }
    // Without -o the picture is the header's name with .png.
    ASSERT_EQ(Run({"--format", "c", "pic.bmp"}).status, 0);
    // The header was just written again without options: the one left by the loop belongs to its
    // last layout, and decoding it in the default one would read it wrongly.
    ASSERT_EQ(Run({"--decode", "16x16", "pic.h"}).status, 0);
    EXPECT_FALSE(ReadBytes("pic.png").empty());

    // Preprocessor lines as they stand ahead of an array meant for program memory. They come first
    // in several cases to make sure that the reader passes over them and does not take a macro for
    // data.
    const std::string guard =
        "#if defined(__AVR__)\n#include <avr/pgmspace.h>\n#endif\n#ifndef PROGMEM\n#define PROGMEM\n#endif\n";
    // The files are well named and the options valid, so these are failures of an input with
    // status 1. Their messages start with the file's name. In short.h the lone array is accepted
    // although its name differs from the file's: what is refused is its length, 2 bytes where 16 x
    // 16 pixels at 2 bits take 64.
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } refusals[] = {
        {"none.h", guard + "#define none_WIDTH 8\n",
         "none.h: the file holds no array of bytes (unsigned char NAME[] = { ... })."},
        {"two.h", "const unsigned char a[] = {1};\nconst unsigned char b[] = {2};\n",
         "two.h: the file holds 2 arrays of bytes (a, b) and none is named two after the file: keep the one to read."},
        {"cut.h", guard + "static const unsigned char cut[] PROGMEM = {\n    0x00, 0x01,\n",
         "cut.h: the array cut ends before its closing brace."},
        {"wide.h", "static const unsigned char wide[] = { 0x00, 0x100 };\n",
         "wide.h: the array wide holds 256, which is not a byte (0 to 255)."},
        {"words.h", "static const unsigned char words[] = { 0x00, ONE };\n",
         "words.h: the array words holds something other than whole numbers."},
        {"short.h", guard + "static const unsigned char short_[] PROGMEM = { 0x00, 0xff };\n",
         "short.h: its array holds 2 bytes; 16 x 16 pixels in this layout take 64."},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        WriteBytes(c.name, Bytes(c.text.begin(), c.text.end()));
        const RunResult run = Run({"--decode", "16x16", c.name});
        EXPECT_EQ(run.status, 1);
        // The full text is compared, so a header that cannot be read gives one line and no usage
        // text.
        EXPECT_EQ(run.err, std::string("granulon-bin: ") + c.message + "\n");
    }
    // The array named after the file is chosen among several: 64 bytes of
    // 0xff, black in four shades.
    std::string black;
    // 256 pixels at 2 bits each are 64 bytes. The text ends with a comma before the closing brace,
    // as C allows, so the reader has to accept that too.
    for (int i = 0; i < 64; ++i) black += "0xff, ";
    // The array that does not match comes first and holds a single byte. Taking the first array
    // instead of the one named two would fail on the size.
    const std::string two = "const unsigned char b[] = {2};\nconst unsigned char two[] = {" + black + "};\n";
    WriteBytes("two.h", Bytes(two.begin(), two.end()));
    const RunResult named = Run({"--decode", "16x16", "-o", "two.pgm", "two.h"});
    ASSERT_EQ(named.status, 0) << named.err;
    // Set bits in both planes are colour 3, black, which a gray map stores as 0.
    EXPECT_EQ(ReadPgm("two.pgm", 16, 16), Bytes(256, 0));
}

TEST_F(GranulonBin, LumaSeesYellowAsLight) {
    // The fields run blue, green, red, so this is yellow: no blue, full green and red.
    WriteBmp("yellow.bmp", MakeBitmap(8, 1, [](int, int) { return TRGBQuad{0, 255, 255, 0}; }));
    // The threshold of 200 lies between the two grays: the mean is (0 + 255 + 255) / 3 = 170, the
    // luma 237. Separate outputs keep both results for the comparison. Eight equal pixels make the
    // byte 0xFF for black and 0x00 for white.
    ASSERT_EQ(Run({"--bw", "--threshold", "200", "-o", "mean.bin", "yellow.bmp"}).status, 0);
    ASSERT_EQ(Run({"--bw", "--threshold", "200", "--gray", "luma", "-o", "luma.bin", "yellow.bmp"}).status, 0);
    EXPECT_EQ(ReadBytes("mean.bin"), Bytes{0xFF});
    EXPECT_EQ(ReadBytes("luma.bin"), Bytes{0x00});
}

// ----- Outputs never replace inputs -----------------------------------------

struct ClashCase {
    // Used as the test's name, so it is bound by the rules for GoogleTest parameter names.
    const char* name;
    Args args;          // "a.bmp" holds a picture the program accepts
    // The letters are looked up one by one in the test body, and an empty string asks for no
    // links. It also matters for a.bin: a case that names it and has no links gets a real file
    // there.
    const char* links;  // "h": hard link a.bmp as "hard.bin"; "s": symbolic link "a.bin" to a.bmp
    const char* message;
};
// Shows the case by its name in a failure, found through the namespace of ClashCase.
void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.name; }

// The same file is reached by its own name, by a path with detours, through a hard link and
// through a symbolic link. Comparing names as text would catch only the first, so the program has
// to recognise the file itself. Outputs are also held against each other: out.x and ./out.x are
// one file even though neither exists yet.
const ClashCase kClashCases[] = {
    {"OutputIsTheInput", {"-o", "a.bmp", "a.bmp"}, "", "would replace the input a.bmp"},
    {"OutputIsTheInputByAnotherPath", {"-o", "./sub/../a.bmp", "a.bmp"}, "", "would replace"},
    {"OutputIsAHardLinkToTheInput", {"-o", "hard.bin", "a.bmp"}, "h", "would replace"},
    {"DefaultOutputIsASymlinkToTheInput", {"a.bmp"}, "s", "would replace"},
    {"OutputIsAnotherInput", {"a.bmp", "a.bin"}, "", "would replace the input a.bin"},
    {"PreviewIsTheInput", {"--preview", "a.bmp", "a.bmp"}, "", "the preview a.bmp would replace"},
    {"PreviewIsTheBin", {"--preview", "a.bin", "a.bmp"}, "", "are the same file"},
    {"PreviewIsTheOutput", {"--preview", "out.x", "-o", "./out.x", "a.bmp"}, "", "are the same file"},
    {"TilemapIsTheInput",
     {"--tiles", "--tilemap", "a.bmp", "a.bmp"},
     "",
     "--tilemap a.bmp would replace the input a.bmp"},
    {"TilemapIsTheOutput", {"--tiles", "--tilemap", "a.bin", "a.bmp"}, "", "--tilemap a.bin and the output a.bin are"},
    {"AttrmapIsThePreview",
     {"--tiles", "--attrmap", "p.png", "--preview", "./p.png", "a.bmp"},
     "",
     "--attrmap p.png and the preview ./p.png are the same file"},
    {"AttrmapIsTheTilemap",
     {"--tiles", "--tilemap", "m", "--attrmap", "./m", "a.bmp"},
     "",
     "--attrmap ./m and --tilemap m are the same file"},
};

// The clashes get a suite of their own because the body prepares links and extra files that the
// other suites have no use for.
class OutputClashes : public GranulonBin, public ::testing::WithParamInterface<ClashCase> {};

// A clash counts as a failure of the input, with status 1 and the name a.bmp in front, because it
// can depend on what lies on the disk and not on the options alone.
TEST_P(OutputClashes, RefuseTheInputAndTouchNothing) {
    const ClashCase& c = GetParam();
    // Lets ./sub/../a.bmp resolve: on systems that walk the path step by step, the folder has to
    // exist for the detour to lead back to a.bmp.
    std::filesystem::create_directory(Path("sub"));
    WriteBmp("a.bmp", WorkedExampleBitmap());
    const std::string links = c.links;
#ifdef _WIN32
    // Skipping leaves the body at once, before a file is linked or the program is run, so the case
    // is reported as skipped and not as failed.
    if (links.find('s') != std::string::npos) GTEST_SKIP() << "symbolic links take a privilege on Windows";
#endif
    // Both names then belong to the same data on the disk, and writing through hard.bin would
    // destroy the input although the names have nothing in common.
    if (links.find('h') != std::string::npos) std::filesystem::create_hard_link(Path("a.bmp"), Path("hard.bin"));
    // The target is relative to the folder of the link itself, so it stays plain a.bmp. The link
    // bears the name of the default output, which is how a run without -o can hit its own input.
    if (links.find('s') != std::string::npos) std::filesystem::create_symlink("a.bmp", Path("a.bin"));
    // When a.bin is named as an input, a preview or a tile map, it exists beforehand with contents
    // of its own, so the comparison below would notice a write to it. With links the name may
    // already be taken, hence the second condition.
    if (std::find(c.args.begin(), c.args.end(), "a.bin") != c.args.end() && links.empty())
        WriteBmp("a.bin", NoiseBitmap(8, 1, 4));
    // The bytes of each file in the order of the listing, leaving out sub, which is a folder and
    // has no contents to read.
    std::vector<Bytes> contents;
    for (const std::string& name : Listing())
        if (name != "sub") contents.push_back(ReadBytes(name));
    const std::vector<std::string> before = Listing();

    const RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("granulon-bin: a.bmp: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Fatal, because the contents are compared by position: with a file more or less the two lists
    // would no longer line up.
    ASSERT_EQ(Listing(), before);
    std::vector<Bytes> after;
    for (const std::string& name : Listing())
        if (name != "sub") after.push_back(ReadBytes(name));
    EXPECT_EQ(after, contents);
    // Reading a.bin follows the link, so a regular file with the same bytes in its place would
    // pass the comparison of contents. This makes sure that the link itself was left alone.
    if (links.find('s') != std::string::npos) {
        EXPECT_TRUE(std::filesystem::is_symlink(Path("a.bin")));
    }
}

// Names the cases after their table entries, as in the other two suites.
INSTANTIATE_TEST_SUITE_P(Cases, OutputClashes, ::testing::ValuesIn(kClashCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace granulon::test
