// granulon-bin --font as a build script runs it: where the output goes, the
// lines for missing glyphs, --strict, and fonts that are refused with one
// line and nothing written. What the glyphs hold is the font conversion's
// test (tests/conversion).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CliSupport.h"
#include "TestSupport.h"

namespace granulon::test {
namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kFixed = "/usr/share/fonts/X11/misc/6x13.pcf.gz";
const std::string kTerminus = "/usr/share/fonts/opentype/terminus/terminus-normal.otb";
const std::string kTiny = GRANULON_FONT_TEST_DATA "/tiny.bdf";

// The fixture's ReadBytes reads in the scratch folder; on Windows a path
// from the root would take the scratch folder's drive there.
Bytes FontFile(const std::string& path) { return test::ReadBytes(std::filesystem::path(path)); }

Bytes FromText(const std::string& text) { return {text.begin(), text.end()}; }

std::uint32_t Little32(const Bytes& bytes, std::size_t at) {
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 | std::uint32_t{bytes.at(at + 3)} << 24;
}

class Fonts : public ScratchTest {
protected:
    RunResult Succeed(const Args& args, const std::string& stdinPath = "", const std::string& stdoutPath = "") const {
        RunResult run = Run(args, stdinPath, stdoutPath);
        EXPECT_EQ(run.status, 0) << ::testing::PrintToString(args) << "\n" << run.err;
        return run;
    }
};

// Fonts live in system folders: the output goes to the working folder,
// named after the font and the size asked; the GFX font inside is named
// after the output, and the header names the options that shaped it.
TEST_F(Fonts, OutputsGoToTheWorkingFolderNamedAfterTheFont) {
    EXPECT_EQ(Succeed({"--font", kDejaVu, "--font-size", "16", "--bw", "--format", "c"}).err, "");
    EXPECT_EQ(Succeed({"--font", kFixed, "--chars", "32-126,0xA0-0xFF"}).err, "");
    // A C header in four shades is not the Adafruit font: the note says so.
    EXPECT_EQ(Succeed({"--font", kTerminus, "--font-size", "14", "-o", "small.h", "--format", "c"}).err,
              "granulon-bin: " + kTerminus +
                  ": wrote a Granulon font table in four shades (docs/formats.md); --bw writes an Adafruit GFX font "
                  "instead.\n");
    EXPECT_EQ(Succeed({"--font", kTerminus, "--font-size", "14", "-o", "small.h", "--format", "c", "--quiet"}).err, "");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"6x13.bin", "DejaVuSans-16px.h", "small.h"}));
    const std::string gfx = Text(ReadBytes("DejaVuSans-16px.h"));
    EXPECT_NE(gfx.find("static const GFXfont DejaVuSans_16px PROGMEM = {"), std::string::npos) << gfx;
    EXPECT_NE(gfx.find(" * options: --font-size 16 --bw */"), std::string::npos) << gfx;
    EXPECT_NE(gfx.find("an Adafruit GFX font of 16 px, U+0020 to U+007E, line height 19"), std::string::npos) << gfx;
    // Four shades: a Granulon font table, of every character asked.
    const Bytes table = ReadBytes("6x13.bin");
    EXPECT_EQ(Text(Bytes(table.begin(), table.begin() + 4)), "GRFT");
    EXPECT_EQ(Little32(table, 8), 95u + 96u);
    const std::string header = Text(ReadBytes("small.h"));
    EXPECT_NE(header.find("a Granulon font table of 14 px, 95 glyphs"), std::string::npos) << header;
    EXPECT_NE(header.find("#define small_GLYPHS 95"), std::string::npos) << header;
}

// The C header of a font table holds exactly the bytes of the table, in
// every layout; --preview draws the sheet; standard input and output work
// as for pictures.
TEST_F(Fonts, TableHeaderSheetAndStandardStreams) {
    WriteBytes("tiny.bdf", FontFile(kTiny));
    for (const Args& layout : {Args{}, Args{"--pages", "--lsb-first"}, Args{"--packed", "--invert"}}) {
        SCOPED_TRACE(::testing::PrintToString(layout));
        Args bin{"--font", "tiny.bdf", "--chars", "65,103,233", "-o", "t.bin"};
        bin.insert(bin.end(), layout.begin(), layout.end());
        Args c = bin;
        c[5] = "t.h";
        c.insert(c.end(), {"--format", "c"});
        Succeed(bin);
        Succeed(c);
        const Bytes table = ReadBytes("t.bin");
        const std::string header = Text(ReadBytes("t.h"));
        Bytes inHeader;
        const std::size_t end = header.find("};");
        for (std::size_t at = header.find("[] PROGMEM = {"); (at = header.find("0x", at)) < end; at += 4)
            inHeader.push_back(static_cast<std::uint8_t>(std::stoul(header.substr(at + 2, 2), nullptr, 16)));
        EXPECT_EQ(inHeader, table);
    }
    Succeed({"--font", "tiny.bdf", "--bw", "--preview", "sheet.png"});
    const Bytes sheet = ReadBytes("sheet.png");
    ASSERT_GT(sheet.size(), 8u);
    EXPECT_EQ(Text(Bytes(sheet.begin() + 1, sheet.begin() + 4)), "PNG");
    Succeed({"--font", "-", "--bw", "--format", "c", "--chars", "65"}, "tiny.bdf", "out.h");
    EXPECT_NE(Text(ReadBytes("out.h")).find("0x41, 0x41, 6"), std::string::npos);
}

// A target sets the font table's layout and mode as it does a picture's;
// even the Adafruit GFX target's is a table, its rows padded (drawBitmap's
// bytes), not a GFX font.
TEST_F(Fonts, TargetsLayTheTableOut) {
    WriteBytes("tiny.bdf", FontFile(kTiny));
    const struct {
        Args args;
        unsigned layoutByte;
    } cases[] = {
        {{"--target", "gameboy"}, 3 | 4},        // tiles, four shades
        {{"--target", "ssd1306"}, 1 | 8},        // pages, top pixel in bit 0
        {{"--target", "gxepd2"}, 16 | 32 | 64},  // inverted, rows padded with 1 bits
        {{"--target", "adafruit-gfx", "--format", "c"}, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Args args{"--font", "tiny.bdf", "-o", "t.bin"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Succeed(args);
        const std::string file = Text(ReadBytes("t.bin"));
        const std::size_t at = file.find("0x47, 0x52, 0x46, 0x54, 0x01, ");  // the C header of a table
        const unsigned layout = at != std::string::npos
                                    ? static_cast<unsigned>(std::stoul(file.substr(at + 30, 4), nullptr, 16))
                                    : static_cast<unsigned char>(file.at(5));
        EXPECT_EQ(file.find("GFXfont"), std::string::npos);
        EXPECT_EQ(layout, c.layoutByte);
    }
}

// One line sums up the characters the font has no glyph for: the count and
// the first eight (every one with --verbose), the glyphs kept empty; with
// --strict the run fails and writes nothing.
TEST_F(Fonts, MissingGlyphsAreSummedUpInOneLineOrFailWithStrict) {
    WriteBytes("tiny.bdf", FontFile(kTiny));
    const RunResult kept = Succeed({"--font", "tiny.bdf", "--chars", "65-67,0x4E00"});
    EXPECT_EQ(kept.err,
              "granulon-bin: tiny.bdf: 3 characters have no glyph, kept as empty glyphs: U+0042 'B', U+0043 'C', "
              "U+4E00.\n");
    const Bytes table = ReadBytes("tiny.bin");
    EXPECT_EQ(Little32(table, 8), 4u);
    for (std::size_t record : {1u, 2u, 3u})  // width, height and advance 0
        EXPECT_EQ(Little32(table, 16 + 20 * record + 8) | Little32(table, 16 + 20 * record + 12), 0u) << record;

    WriteBytes("tiny.bin", FromText("old"));
    const RunResult strict = Run({"--font", "tiny.bdf", "--chars", "65-67", "--strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(
        strict.err,
        "granulon-bin: tiny.bdf: 2 characters have no glyph (--strict): U+0042 'B', U+0043 'C'; nothing written.\n");
    EXPECT_EQ(Text(ReadBytes("tiny.bin")), "old");
    EXPECT_EQ(Succeed({"--font", "tiny.bdf", "--chars", "65,103", "--strict"}).err, "");

    // The whole of Unicode misses more than a million glyphs: one line still.
    const std::string firstEight = "U+0000, U+0001, U+0002, U+0003, U+0004, U+0005, U+0006, U+0007";
    EXPECT_EQ(Succeed({"--font", "tiny.bdf", "--chars", "0-0x10FFFF", "-o", "all.bin"}).err,
              "granulon-bin: tiny.bdf: 1112061 characters have no glyph, kept as empty glyphs: " + firstEight +
                  " and 1112053 more (--verbose lists them all).\n");
    const RunResult strictMany = Run({"--font", "tiny.bdf", "--chars", "0-0x10FFFF", "--strict", "-o", "all.bin"});
    EXPECT_EQ(strictMany.err, "granulon-bin: tiny.bdf: 1112061 characters have no glyph (--strict): " + firstEight +
                                  " and 1112053 more (--verbose lists them all); nothing written.\n");
    // --verbose: every one of them, in order, on the one line.
    const std::string every = Succeed({"--font", "tiny.bdf", "--chars", "32-126", "--verbose"}).err;
    EXPECT_EQ(
        every.rfind(
            "granulon-bin: tiny.bdf: 93 characters have no glyph, kept as empty glyphs: U+0020 ' ', U+0021 '!', ", 0),
        0u)
        << every;
    EXPECT_NE(every.find(", U+0040 '@', U+0042 'B', "), std::string::npos) << every;
    EXPECT_NE(every.find(", U+0066 'f', U+0068 'h', "), std::string::npos) << every;
    EXPECT_EQ(every.substr(every.size() - 12), "U+007E '~'.\n") << every;
    EXPECT_EQ(std::count(every.begin(), every.end(), '\n'), 1);
    std::size_t listed = 0;
    for (std::size_t at = every.find("U+"); at != std::string::npos; at = every.find("U+", at + 1)) ++listed;
    EXPECT_EQ(listed, 93u);
}

TEST_F(Fonts, CharactersOfATextFile) {
    WriteBytes("tiny.bdf", FontFile(kTiny));
    WriteBytes("text.txt", FromText("\xEF\xBB\xBFgAg\xC3\xA9\n"));
    EXPECT_EQ(Succeed({"--font", "tiny.bdf", "--chars", "@text.txt"}).err, "");
    const Bytes table = ReadBytes("tiny.bin");
    ASSERT_EQ(Little32(table, 8), 3u);
    EXPECT_EQ(Little32(table, 16), 0x41u);
    EXPECT_EQ(Little32(table, 36), 0x67u);
    EXPECT_EQ(Little32(table, 56), 0xE9u);
}

// A GFX font whose range reaches far holds thousands of empty entries: one
// note says how many; none up to 256 (the printable ASCII set has one, the
// space).
TEST_F(Fonts, AGfxFontOfManyEmptyGlyphsIsNoted) {
    const struct {
        const char* chars;
        std::string err;
    } cases[] = {
        {"32-126", ""},
        {"32-126,0x160", ""},  // 233 empty
        {"32-126,0x20AC", kDejaVu + ": 8238 of the GFX font's glyphs are empty: it holds every code point from U+0020 "
                                    "to U+20AC; a narrower --chars leaves them out.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chars);
        const RunResult run =
            Succeed({"--font", kDejaVu, "--font-size", "8", "--bw", "--format", "c", "--chars", c.chars});
        EXPECT_EQ(run.err, c.err.empty() ? "" : "granulon-bin: " + c.err);
    }
    EXPECT_EQ(
        Succeed({"--font", kDejaVu, "--font-size", "8", "--bw", "--format", "c", "--chars", "32-126,0x20AC", "--quiet"})
            .err,
        "");
}

// A font named without a folder and not here is the one fontconfig finds
// by file name or family; a name it does not know fails as before, saying so.
TEST_F(Fonts, FontconfigFindsAFontNamedWithoutAFolder) {
    if (std::system("fc-match --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "fontconfig's fc-match is not installed";
    const std::string found = "granulon-bin: %s: not in this folder; fontconfig finds it at " + kDejaVu + ".\n";
    auto withName = [&found](const std::string& name) {
        std::string line = found;
        return line.replace(line.find("%s"), 2, name);
    };
    Succeed({"--font", kDejaVu, "--font-size", "16", "--bw", "--format", "c"});
    const Bytes direct = ReadBytes("DejaVuSans-16px.h");
    std::filesystem::remove(Path("DejaVuSans-16px.h"));
    EXPECT_EQ(Succeed({"--font", "DejaVuSans.ttf", "--font-size", "16", "--bw", "--format", "c"}).err,
              withName("DejaVuSans.ttf"));
    EXPECT_EQ(ReadBytes("DejaVuSans-16px.h"), direct);
    EXPECT_EQ(Succeed({"--font", "dejavu sans", "--font-size", "12", "--bw", "--format", "c"}).err,
              withName("dejavu sans"));
    EXPECT_EQ(Succeed({"--font", "DejaVu Sans", "--font-size", "12", "--bw", "--format", "c", "--quiet"}).err, "");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"DejaVuSans-12px.h", "DejaVuSans-16px.h"}));
    // A file here is the file here.
    WriteBytes("DejaVuSans.ttf", FontFile(kTiny));
    EXPECT_EQ(Run({"--font", "DejaVuSans.ttf", "--font-size", "16"}).err,
              "granulon-bin: DejaVuSans.ttf: the font has no 16 px size; it has 6 px.\n");
    for (const char* name : {"NoSuchFont.ttf", "No Such Font Family"}) {
        const RunResult run = Run({"--font", name, "--font-size", "8"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("granulon-bin: ") + name + ": cannot open " + name +
                               ": No such file or directory; fontconfig finds no font of that name either.\n");
    }
}

// A font or a text that cannot be used: exit status 1, one line naming the
// file and the cause, and nothing written (an earlier output stays).
TEST_F(Fonts, RefusedFontsWriteNothing) {
    const Bytes dejaVu = FontFile(kDejaVu), tiny = FontFile(kTiny);
    WriteBytes("cut.ttf", Bytes(dejaVu.begin(), dejaVu.begin() + 4096));
    std::string forged = Text(tiny);
    forged.replace(forged.find("BBX 3 5 0 0"), 11, "BBX 60000 60000 0 0");
    WriteBytes("forged.bdf", FromText(forged));
    WriteBytes("tiny.bdf", tiny);
    WriteBytes("not-utf8.txt", FromText("A\xC0\x80"));
    const struct {
        Args args;
        std::string output, message;
    } cases[] = {
        {{"--font", "cut.ttf", "--font-size", "16"},
         "cut-16px.bin",
         "cut.ttf: the TrueType font ends early: its tables reach byte " + std::to_string(dejaVu.size()) +
             ", the file has 4096 (unknown file format)."},
        {{"--font", "forged.bdf"}, "forged.bin", "forged.bdf: the BDF font is damaged: `BBX' too big."},
        {{"--font", "tiny.bdf", "--font-size", "12"},
         "tiny-12px.bin",
         "tiny.bdf: the font has no 12 px size; it has 6 px."},
        {{"--font", kTerminus},
         "terminus-normal.bin",
         kTerminus + ": the font has the sizes 12, 14, 16, 18, 20, 22, 24, 28, 32 px: choose one with --font-size."},
        {{"--font", kDejaVu, "--bw", "--format", "c"},
         "DejaVuSans.h",
         kDejaVu + ": the font is scalable: give its size with --font-size PX."},
        {{"--font", kDejaVu, "--font-size", "9", "--bw", "--format", "c", "--chars", "0x10000"},
         "DejaVuSans-9px.h",
         kDejaVu +
             ": a GFXfont holds code points up to U+FFFF, not U+10000; a Granulon font table (--format bin, or any "
             "layout option) holds it."},
        {{"--font", kDejaVu, "--font-size", "200", "--bw", "--format", "c", "--chars", "65-70"},
         "DejaVuSans-200px.h",
         kDejaVu +
             ": the glyph of U+0041 is beyond a GFXfont (sides and advance up to 255 pixels, offsets from -128 to "
             "127); a Granulon font table (--format bin, or any layout option) holds it."},
        {{"--font", "tiny.bdf", "--chars", "@not-utf8.txt"},
         "tiny.bin",
         "tiny.bdf: --chars @not-utf8.txt: byte 1 is not UTF-8."},
        {{"--font", "tiny.bdf", "--chars", "@missing.txt"},
         "tiny.bin",
         "tiny.bdf: cannot open missing.txt: No such file or directory."},
        // Named with a folder: not looked up (FontconfigFindsAFontNamedWithoutAFolder).
        {{"--font", "./missing.ttf", "--font-size", "8"},
         "missing-8px.bin",
         "./missing.ttf: cannot open ./missing.ttf: No such file or directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        WriteBytes(c.output, FromText("old"));
        const std::vector<std::string> listing = Listing();
        const RunResult run = Run(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "granulon-bin: " + c.message + "\n");
        EXPECT_EQ(Text(ReadBytes(c.output)), "old");
        EXPECT_EQ(Listing(), listing);
    }
}

}  // namespace
}  // namespace granulon::test
