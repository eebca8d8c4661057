// The fonts library: which characters --chars names, and FreeType's glyphs
// of real fonts (DejaVu, the X fonts, Terminus, a BDF drawn for the tests)
// and of damaged and forged ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "CharacterSet.h"
#include "FontRenderer.h"
#include "TestSupport.h"

using namespace granulon;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The four fonts differ in how a size is chosen: DejaVu scales to the size asked for, 6x13 is a
// gzipped bitmap font, Terminus holds nine bitmap sizes and the tiny BDF just one. The first three
// are read from system font folders, so the expected sizes, advances and byte counts below hold
// for the installed copies.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kFixed = "/usr/share/fonts/X11/misc/6x13.pcf.gz";
const std::string kTerminus = "/usr/share/fonts/opentype/terminus/terminus-normal.otb";
// The macro must expand to a string literal, since it is joined to the file name at compile time.
// The damage cases search this file for exact lines and count its bytes, so editing the BDF means
// adjusting them too.
const std::string kTiny = GRANULON_FONT_TEST_DATA "/tiny.bdf";

Bytes FontBytes(const std::string& name) { return granulon::test::ReadBytes(name); }

// Both ends are included: 32 to 126 gives 95 code points. A first beyond last gives an empty list,
// and last must stay below the largest char32_t value or the loop would not end.
TCodePoints Range(char32_t first, char32_t last) {
    TCodePoints points;
    for (char32_t c = first; c <= last; ++c) points.push_back(c);
    return points;
}

// Copies the bytes unchecked, so malformed sequences reach the code under test as written.
Bytes Utf8(const std::string& text) { return {text.begin(), text.end()}; }

// The message of the EInvalidFont that rendering raises; "" when it renders.
std::string Refusal(const Bytes& font, int size, const TCodePoints& points,
                    TGlyphRendering rendering = TGlyphRendering::Monochrome) {
    // Only EInvalidFont is turned into text; another exception type escapes and fails the test. As
    // success gives an empty string, comparing with a message also catches a font that was wrongly
    // accepted.
    try {
        RenderFont(font, size, points, rendering);
        return "";
    } catch (const EInvalidFont& error) {
        return error.what();
    }
}

}  // namespace

TEST(CodePointRanges, ListsOfRangesAndSingleCodePoints) {
    using Expected = std::variant<TCodePoints, std::string>;
    // The result is either the code points or a message, and comparing variants checks which of
    // the two it is as well as its value. In the row "0x0110000 - 0x20" the range is both too high
    // and backwards: the limit is reported first, with the number's leading zero kept.
    const std::pair<const char*, Expected> cases[] = {
        {"65", TCodePoints{65}},
        {"32-34", TCodePoints{32, 33, 34}},
        {"0x41-0x43, 0x61", TCodePoints{0x41, 0x42, 0x43, 0x61}},
        {"0X7e,32-33,33", TCodePoints{32, 33, 0x7E}},    // sorted, each once
        {"0xD7FF-0xE000", TCodePoints{0xD7FF, 0xE000}},  // surrogates are no characters
        {"0x10FFFF", TCodePoints{0x10FFFF}},
        {"0x110000", std::string("0x110000 is beyond Unicode, whose last code point is 0x10FFFF")},
        // Numbers as typed, whether within 64 bits or beyond.
        {"2000000", std::string("2000000 is beyond Unicode, whose last code point is 0x10FFFF")},
        {"32-99999999999999999999",
         std::string("99999999999999999999 is beyond Unicode, whose last code point is 0x10FFFF")},
        {"0x0110000 - 0x20", std::string("0x0110000 is beyond Unicode, whose last code point is 0x10FFFF")},
        {"126-32", std::string("the range '126-32' runs backwards")},
        {"", std::string("'' has an empty item")},
        {"32,,33", std::string("'32,,33' has an empty item")},
        {"a-z", std::string("'a-z' is not a code point or a range FIRST-LAST (decimal or 0x hexadecimal)")},
        {"-5", std::string("'-5' is not a code point or a range FIRST-LAST (decimal or 0x hexadecimal)")},
        {"0x", std::string("'0x' is not a code point or a range FIRST-LAST (decimal or 0x hexadecimal)")},
        {"0xD800-0xDFFF", std::string("'0xD800-0xDFFF' holds no character (U+D800 to U+DFFF are none)")},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseCodePointRanges(text), expected) << text;
    // The whole of Unicode is 0x110000 = 1,114,112 code points; less the 0x800 = 2,048 surrogates,
    // 1,112,064 remain.
    EXPECT_EQ(std::get<TCodePoints>(ParseCodePointRanges("0-0x10FFFF")).size(), 0x110000u - 0x800u);
}

TEST(CharactersOfText, TheCharactersOfUtf8TextEachOnce) {
    using Expected = std::variant<TCodePoints, std::string>;
    // Characters come back sorted, without line breaks, tabs or a leading byte order mark, and C3
    // A9 decodes to 3 * 64 + 41 = 0xE9. Byte positions in the messages count from 0. A byte that
    // can't start a character is named itself; where the first byte is possible but the sequence
    // is wrong, the message names the character starting there.
    const std::pair<std::string, Expected> cases[] = {
        {"ba\xC3\xA9\n\tab\r\n", TCodePoints{'a', 'b', 0xE9}},
        {"\xEF\xBB\xBFz \xE2\x82\xAC \xF0\x9F\x98\x80", TCodePoints{' ', 'z', 0x20AC, 0x1F600}},
        {"\n\n", std::string("the text holds no character")},
        {"ab\xFF", std::string("byte 2 is not UTF-8")},
        {"a\xC3", std::string("the character at byte 1 is not whole UTF-8")},
        {"\xC0\x80", std::string("byte 0 is not UTF-8")},                           // overlong NUL
        {"\xE0\x80\xAF", std::string("the character at byte 0 is not UTF-8")},      // overlong '/'
        {"\xED\xA0\x80", std::string("the character at byte 0 is not UTF-8")},      // a surrogate
        {"\xF4\x90\x80\x80", std::string("the character at byte 0 is not UTF-8")},  // beyond U+10FFFF
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(CharactersOfText(Utf8(text)), expected) << text;
}

// The BDF drawn for the tests comes back exactly as drawn, at its one size
// and in both renderings; the character it lacks is an empty entry.
TEST(RenderFont, BitmapFontGlyphsAsDrawn) {
    for (auto rendering : {TGlyphRendering::Monochrome, TGlyphRendering::AntiAliased}) {
        // Size 0 asks for the font's own size, which works here because there is only one. Glyphs
        // come back in the order asked for, so 'B' keeps its place between the others although the
        // font lacks it.
        const TRenderedFont font = RenderFont(FontBytes(kTiny), 0, TCodePoints{'A', 'B', 'g'}, rendering);
        EXPECT_EQ(font.PixelSize, 6);
        EXPECT_EQ(font.LineHeight, 6);
        ASSERT_EQ(font.Glyphs.size(), 3u);
        const TRenderedGlyph& a = font.Glyphs[0];
        EXPECT_FALSE(a.Missing);
        EXPECT_EQ(a.CodePoint, U'A');
        EXPECT_EQ(std::vector<int>({a.Width, a.Height, a.Left, a.Top, a.Advance}), std::vector<int>({3, 5, 0, 5, 4}));
        // One byte a pixel, row by row from the top, three to a row: .#. then #.# then ### then
        // #.# twice, 15 bytes in all.
        EXPECT_EQ(a.Ink, (Bytes{0, 255, 0, 255, 0, 255, 255, 255, 255, 255, 0, 255, 255, 0, 255}));
        EXPECT_TRUE(font.Glyphs[1].Missing);
        EXPECT_EQ(font.Glyphs[1].CodePoint, U'B');
        EXPECT_TRUE(font.Glyphs[1].Ink.empty());
        EXPECT_EQ(font.Glyphs[2].Top, 4);  // one row below the baseline
        EXPECT_EQ(font.Glyphs[2].Height, 5);
    }
}

TEST(RenderFont, SizesOfScalableAndBitmapFonts) {
    // Size 0 is refused for a scalable font, which has no size of its own, and for a bitmap font
    // with several to choose from. A bitmap font is not scaled to a size it lacks: the refusal
    // lists those it has.
    const Bytes dejaVu = FontBytes(kDejaVu), terminus = FontBytes(kTerminus), tiny = FontBytes(kTiny);
    EXPECT_EQ(RenderFont(dejaVu, 16, TCodePoints{'H'}, TGlyphRendering::Monochrome).PixelSize, 16);
    EXPECT_EQ(RenderFont(dejaVu, 16, TCodePoints{'H'}, TGlyphRendering::Monochrome).LineHeight, 19);
    EXPECT_EQ(Refusal(dejaVu, 0, {'H'}), "the font is scalable: give its size with --font-size PX");
    EXPECT_EQ(Refusal(tiny, 7, {'A'}), "the font has no 7 px size; it has 6 px");
    EXPECT_EQ(Refusal(terminus, 0, {'A'}),
              "the font has the sizes 12, 14, 16, 18, 20, 22, 24, 28, 32 px: choose one with --font-size");
    EXPECT_EQ(RenderFont(terminus, 16, TCodePoints{'A'}, TGlyphRendering::Monochrome).PixelSize, 16);
    EXPECT_EQ(Refusal(dejaVu, kMaxFontPixelSize + 1, {'H'}), "a font size is 1 to 1024 px");
}

// Monochrome pictures hold ink or none; anti-aliased ones the shades between.
TEST(RenderFont, MonochromeIsOnOrOffAntiAliasedHasShades) {
    const Bytes dejaVu = FontBytes(kDejaVu);
    const TCodePoints ascii = Range(32, 126);
    const TRenderedFont mono = RenderFont(dejaVu, 16, ascii, TGlyphRendering::Monochrome);
    const TRenderedFont smooth = RenderFont(dejaVu, 16, ascii, TGlyphRendering::AntiAliased);
    bool shades = false;
    // Both renderings were asked for the same list, so index i is the same character in each.
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        const TRenderedGlyph& m = mono.Glyphs[i];
        // Rows are packed without padding, so the byte count is exactly width times height; a
        // glyph without pixels passes with 0.
        EXPECT_EQ(m.Ink.size(), static_cast<std::size_t>(m.Width) * static_cast<std::size_t>(m.Height));
        EXPECT_TRUE(std::all_of(m.Ink.begin(), m.Ink.end(), [](std::uint8_t v) { return v == 0 || v == 255; }));
        EXPECT_FALSE(m.Missing);
        // Gathered over all 95 characters, since a single glyph, such as the space, may have no
        // shade at all.
        for (std::uint8_t v : smooth.Glyphs[i].Ink) shades |= v != 0 && v != 255;
    }
    EXPECT_TRUE(shades);
    // DejaVu has no glyph in the private use area.
    EXPECT_TRUE(RenderFont(dejaVu, 16, TCodePoints{0xE000}, TGlyphRendering::Monochrome).Glyphs[0].Missing);
}

TEST(RenderFont, CompressedPcfFromTheXFonts) {
    // The font is handed over still compressed. The three characters lie in ASCII, Latin-1 and
    // Greek, and in this fixed-width font each must advance 6 pixels.
    const TRenderedFont font =
        RenderFont(FontBytes(kFixed), 13, TCodePoints{'M', 0xE9, 0x3A9}, TGlyphRendering::Monochrome);
    for (const TRenderedGlyph& glyph : font.Glyphs) {
        EXPECT_FALSE(glyph.Missing) << static_cast<unsigned>(glyph.CodePoint);
        EXPECT_EQ(glyph.Advance, 6);
    }
}

// Whatever is wrong with the font, one line naming it, never a crash.
TEST(RenderFont, DamagedAndForgedFontsGiveOneLine) {
    const Bytes dejaVu = FontBytes(kDejaVu), tiny = FontBytes(kTiny);
    // n must not exceed the size of the bytes, as nothing here limits it.
    auto prefix = [](const Bytes& bytes, std::size_t n) {
        return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    };
    auto replaced = [](const Bytes& bytes, const std::string& from, const std::string& to) {
        std::string text(bytes.begin(), bytes.end());
        // Changes the first occurrence only. If the text isn't found, replace throws
        // std::out_of_range, so a case can't quietly run on an undamaged font. The length may
        // change in a BDF, which is lines of text, while "head" to "HEAD" keeps the TrueType
        // offsets in place.
        text.replace(text.find(from), from.size(), to);
        return Bytes(text.begin(), text.end());
    };
    // The numbers follow from the fonts: a TrueType header takes 12 bytes and each table entry 16,
    // so a directory of 20 tables ends at 12 + 20 * 16 = 332.
    const struct {
        const char* what;
        Bytes font;
        const char* message;  // how it starts
    } fonts[] = {
        {"empty", {}, "the font file is empty"},
        {"not a font", Utf8("hello, world\n"), "not a font FreeType reads"},
        // A font cut short says so, and where its own structure reaches.
        {"twelve bytes of TrueType", prefix(dejaVu, 12),
         "the TrueType font ends early: its tables reach byte 332, the file has 12 ("},
        {"TrueType cut at 4 KiB", prefix(dejaVu, 4096), "the TrueType font ends early: its tables reach byte "},
        {"TrueType cut in half", prefix(dejaVu, dejaVu.size() / 2),
         "the TrueType font ends early: its tables reach byte "},
        {"BDF cut in its glyphs", prefix(tiny, tiny.size() / 2 + 40),
         "the BDF font ends early: its 345 bytes hold no ENDFONT line ("},
        {"BDF glyph of 60000 x 60000 pixels", replaced(tiny, "BBX 3 5 0 0", "BBX 60000 60000 0 0"),
         "the BDF font is damaged: "},
        {"TrueType whose tables are scrambled", replaced(Bytes(dejaVu.begin(), dejaVu.begin() + 400), "head", "HEAD"),
         "the TrueType font "},
        {"BDF glyph far from the pen", replaced(tiny, "BBX 3 5 0 0", "BBX 3 5 30000 0"),
         "the glyph of U+0041 lies 30000, 5 pixels from the pen and moves it 4: the font is damaged"},
        {"BDF advance of 40000", replaced(tiny, "DWIDTH 4 0\nBBX 3 5 0 0", "DWIDTH 40000 0\nBBX 3 5 0 0"),
         "the glyph of U+0041 lies 0, 5 pixels from the pen and moves it 40000: the font is damaged"},
    };
    for (const auto& [what, font, message] : fonts) {
        SCOPED_TRACE(what);
        // The row's name picks the size: one starting with "BDF" is rendered at the font's own
        // size, the others at 16 px. A new BDF row therefore needs that start, or it may be
        // refused for its size instead of its damage. The range includes 'A', whose glyph the
        // forged rows alter.
        const std::string refusal = Refusal(font, std::string(what).find("BDF") == 0 ? 0 : 16, Range(32, 126));
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix and leaves the rest of the message free. An empty refusal fails too.
        EXPECT_EQ(refusal.rfind(message, 0), 0u) << refusal;
        EXPECT_EQ(refusal.find('\n'), std::string::npos) << refusal;
    }
}

// A glyph that gives a size and no BITMAP lines has no pixels behind it: it
// is blank at its size, whatever the BDF's bits per pixel (2 and 4 are
// converted by FreeType first).
TEST(RenderFont, GlyphWithASizeAndNoPixelsIsBlank) {
    for (const char* bits : {"1", "2", "4", "8"}) {
        SCOPED_TRACE(bits);
        // The bits per pixel are the fourth number of the SIZE line. The glyph goes from BBX
        // straight to ENDCHAR, with no BITMAP between them.
        const std::string bdf =
            std::string("STARTFONT 2.1\nFONT -x-seed-medium-r-normal--8-80-75-75-c-40-iso10646-1\nSIZE 8 75 75 ") +
            bits +
            "\nFONTBOUNDINGBOX 4 6 0 -1\nSTARTPROPERTIES 2\nFONT_ASCENT 5\nFONT_DESCENT 1\nENDPROPERTIES\n"
            "CHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 4 0\nBBX 4 6 0 -1\nENDCHAR\nENDFONT\n";
        for (auto rendering : {TGlyphRendering::Monochrome, TGlyphRendering::AntiAliased}) {
            const TRenderedFont font = RenderFont(Utf8(bdf), 0, TCodePoints{'A'}, rendering);
            ASSERT_EQ(font.Glyphs.size(), 1u);
            const TRenderedGlyph& a = font.Glyphs[0];
            EXPECT_EQ(std::vector<int>({a.Width, a.Height, a.Advance}), std::vector<int>({4, 6, 4}));
            // 4 x 6 pixels make 24 bytes without ink. The parentheses matter: braces would make a
            // list of the two values 24 and 0.
            EXPECT_EQ(a.Ink, Bytes(24, 0));
        }
    }
}
