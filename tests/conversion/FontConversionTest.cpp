// A font through the conversion into an Adafruit GFX font header, drawn by
// a small C program after that format's documented semantics, against
// FreeType's own monochrome rendering of the same text; and the conversion's
// other outputs and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Bitmap.h"
#include "CharacterSet.h"
#include "Dithering.h"
#include "Exceptions.h"
#include "FontConversion.h"
#include "FontFormats.h"
#include "FontRenderer.h"
#include "Layout.h"
#include "TestSupport.h"

using namespace granulon;
using granulon::test::ReadBytes;
using granulon::test::ReadText;
using granulon::test::ScratchFolder;
using granulon::test::ShellIn;
using granulon::test::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const std::string kMisc = "/usr/share/fonts/X11/misc/";
const std::string kTerminus = "/usr/share/fonts/opentype/terminus/";
const std::string kTiny = GRANULON_FONT_TEST_DATA "/tiny.bdf";
const std::string kDrawer = GRANULON_FONT_TEST_DRAWER;

std::vector<char32_t> CodePointsOf(const std::string& utf8) {
    const auto parsed = CharactersOfText(Bytes(utf8.begin(), utf8.end()));
    // In the text's order and with repeats: decode it character by character.
    std::vector<char32_t> text;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = 1;
        while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
        const auto one = CharactersOfText(
            Bytes(utf8.begin() + static_cast<std::ptrdiff_t>(i), utf8.begin() + static_cast<std::ptrdiff_t>(i + n)));
        if (const auto* c = std::get_if<TCodePoints>(&one)) text.push_back(c->front());
        i += n;
    }
    EXPECT_TRUE(std::holds_alternative<TCodePoints>(parsed));
    return text;
}

struct TCanvas {
    int Width = 0, Height = 0, CursorX = 0, Baseline = 0;
};

// FreeType's own rendering of the text, glyph by glyph along the baseline,
// the way its tutorial draws a string: each monochrome glyph picture at the
// pen plus its left and top bearing, the pen then moved by the advance.
std::string FreeTypeText(const std::string& font, int pixelSize, const std::vector<char32_t>& text,
                         const TCanvas& canvas) {
    FT_Library library;
    FT_Face face;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, font.c_str(), 0, &face), 0) << font;
    EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)), 0);
    std::vector<std::string> rows(static_cast<std::size_t>(canvas.Height),
                                  std::string(static_cast<std::size_t>(canvas.Width), '.'));
    long pen = canvas.CursorX;
    for (const char32_t c : text) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (index == 0) continue;
        EXPECT_EQ(FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        for (unsigned y = 0; y < bitmap.rows; ++y)
            for (unsigned x = 0; x < bitmap.width; ++x) {
                const long px = pen + slot->bitmap_left + x, py = canvas.Baseline - slot->bitmap_top + y;
                if ((bitmap.buffer[y * static_cast<unsigned>(bitmap.pitch) + x / 8] >> (7 - x % 8) & 1) && px >= 0 &&
                    py >= 0 && px < canvas.Width && py < canvas.Height)
                    rows[static_cast<std::size_t>(py)][static_cast<std::size_t>(px)] = '#';
            }
        pen += slot->advance.x >> 6;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    std::string all;
    for (const std::string& row : rows) all += row, all += '\n';
    return all;
}

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on chains of string +.
std::string Join(std::initializer_list<std::string> parts) {
    std::string all;
    for (const std::string& part : parts) all += part;
    return all;
}

TFontRequest GfxRequest(int pixelSize, const std::string& characters) {
    TFontRequest request;
    request.PixelSize = pixelSize;
    request.Characters = characters;
    request.Conversion.Format = TOutputFormat::CHeader;
    request.Conversion.Description = {"TestFont", "a font", "--bw", 0, 0};
    return request;
}

}  // namespace

// The header, drawn by the C program, is FreeType's rendering pixel for
// pixel: outline fonts hinted for the monochrome rasteriser, compressed PCF
// from the X fonts, OpenType bitmap strikes, a BDF; code points past 0xFF
// with the gap before them filled by empty entries.
TEST(GfxFontHeader, DrawsAsFreeTypeRendersTheSameText) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    std::string ascii;
    for (char c = 32; c < 127; ++c) ascii += c;
    const struct {
        std::string font;
        int size;
        std::string characters;
        std::string text;
    } cases[] = {
        {kDejaVu + "DejaVuSans.ttf", 16, "", "The quick brown fox jumps over the lazy dog. " + ascii},
        {kDejaVu + "DejaVuSerif.ttf", 11, "", "Sphinx of black quartz, judge my vow! {[(|)]} @#$%&*"},
        {kDejaVu + "DejaVuSansMono.ttf", 23, "0x20-0x7E,0xA0-0xFF", "Grüße, señor: ½ × ¾ ÷ ¼? Ça va. ÆØÅ æøå ©®µ¶"},
        {kMisc + "6x13.pcf.gz", 13, "32-126,0x391-0x3A9", "Alpha ΑΒΓΔ Omega ΩΨΧ " + ascii},
        {kTerminus + "terminus-normal.otb", 16, "", ascii},
        {kTerminus + "terminus-bold.otb", 24, "", "Hello, world"},
        {kTiny, 6, "65,103,233", "Agé gAg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Join({c.font, " at ", std::to_string(c.size)}));
        ScratchFolder folder;
        const TFontConversion converted = ConvertFontFile(c.font, GfxRequest(c.size, c.characters));
        WriteBytes(folder.Path() / "font.h", converted.File);
        const std::string compile =
            Join({"gcc -std=c99 -Wall -Wextra -Werror -pedantic -I. '-DGFX_FONT_HEADER=\"font.h\"' "
                  "-DGFX_FONT=TestFont '",
                  kDrawer, "' -o draw 2> errors"});
        ASSERT_EQ(ShellIn(folder, compile), 0) << ReadText(folder.Path() / "errors");
        const std::vector<char32_t> text = CodePointsOf(c.text);
        TCanvas canvas;
        canvas.CursorX = 2 * c.size;
        canvas.Baseline = 2 * c.size;
        canvas.Height = 3 * c.size;
        canvas.Width = 4 * c.size + 3 * c.size / 2 * static_cast<int>(text.size());
        ASSERT_LE(canvas.Width, 16384);
        // The cursor stands on the row just above FreeType's baseline.
        std::string arguments = Join({std::to_string(canvas.Width), " ", std::to_string(canvas.Height), " ",
                                      std::to_string(canvas.CursorX), " ", std::to_string(canvas.Baseline - 1)});
        for (const char32_t ch : text) arguments += Join({" ", std::to_string(static_cast<unsigned>(ch))});
        ASSERT_EQ(ShellIn(folder, Join({"./draw ", arguments, " > drawn"})), 0);
        const std::string expected = FreeTypeText(c.font, c.size, text, canvas);
        EXPECT_NE(expected.find('#'), std::string::npos);
        EXPECT_EQ(ReadText(folder.Path() / "drawn"), expected);
    }
}

// The header compiles as C99 and C++11 with every warning an error, alone,
// twice (its guard) and after the library's own declaration of its types,
// in a program of two files.
// The words of each refusal of a GFXfont, with the remedy.
TEST(GfxFontRefusalText, NamesWhatDoesNotFitAndTheRemedy) {
    const std::string remedy = "; a Granulon font table (--format bin, or any layout option) holds it";
    const struct {
        TGfxRefusal refusal;
        std::string text;
    } cases[] = {
        {{TGfxLimit::Fits}, ""},
        {{TGfxLimit::NoGlyph}, "no glyph to write"},
        {{TGfxLimit::CodePoint, 0x10000}, "a GFXfont holds code points up to U+FFFF, not U+10000" + remedy},
        {{TGfxLimit::LineHeight, 0, 256}, "a GFXfont's line height is at most 255 pixels, not 256" + remedy},
        {{TGfxLimit::Glyph, U'A'},
         "the glyph of U+0041 is beyond a GFXfont (sides and advance up to 255 pixels, offsets from -128 to 127)" +
             remedy},
        {{TGfxLimit::BitmapBytes, 0, 67500},
         "the glyphs take 67500 bytes of bitmaps, beyond the 65535 a GFXfont's offsets reach: ask for fewer characters "
         "or a smaller size" +
             remedy},
    };
    for (const auto& c : cases) EXPECT_EQ(GfxFontRefusalText(c.refusal), c.text);
}

TEST(GfxFontHeader, CompilesAsCAndCxxAloneAndBesideTheLibrary) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    ScratchFolder folder;
    WriteBytes(folder.Path() / "font.h", ConvertFontFile(kTiny, GfxRequest(6, "65,103")).File);
    const std::string gfxfont = std::filesystem::path(kDrawer).parent_path().string() + "/gfxfont.h";
    auto write = [&](const char* name, const std::string& text) {
        WriteBytes(folder.Path() / name, Bytes(text.begin(), text.end()));
    };
    write("main.c", "#include \"font.h\"\n#include \"font.h\"\nint main(void) { return TestFont.last - 103; }\n");
    write("beside.c",
          Join({"#include \"", gfxfont, "\"\n#include \"font.h\"\nint beside(void) { return TestFont.first; }\n"}));
    for (const char* compiler : {"gcc -std=c99", "g++ -x c++ -std=c++11"}) {
        SCOPED_TRACE(compiler);
        const std::string flags = std::string(compiler) + " -Wall -Wextra -Werror -pedantic -c ";
        ASSERT_EQ(ShellIn(folder, Join({flags, "beside.c -o beside.o 2> errors && ", flags,
                                        "main.c -o main.o 2>> errors && g++ main.o beside.o -o main && ./main"})),
                  0)
            << ReadText(folder.Path() / "errors");
    }
}

// Four shades and 16 levels: FreeType's anti-aliased coverage of each glyph,
// as a picture whose gray is 255 - coverage, through the thresholds asked, or
// dithered as a picture of its own; read back from the font table (bit
// planes in four shades, packed pixels at 16 levels).
TEST(FontTable, FourShadesAreTheReducedCoverage) {
    const std::string font = kDejaVu + "DejaVuSerif.ttf";
    const TConversionSettings settings{.FourShades = true, .Threshold32 = 40, .Threshold21 = 120, .Threshold10 = 230};
    const TLevels sixteen{16, {5, 20, 30, 45, 60, 80, 100, 110, 130, 150, 170, 200, 220, 240, 250}};
    const Bytes fontBytes = ReadBytes(font);
    const TCodePoints characters = std::get<TCodePoints>(ParseCodePointRanges("33-126"));
    const TRenderedFont rendered = RenderFont(fontBytes, 14, characters, TGlyphRendering::AntiAliased);
    for (const TLevels& levels : {LevelsOf(settings), sixteen})
        for (const DitherMethod method : {DitherMethod::None, DitherMethod::FloydSteinberg, DitherMethod::Bayer}) {
            SCOPED_TRACE(std::string(DitherMethodName(method)) + " at " + std::to_string(levels.Count) + " levels");
            TFontRequest request;
            request.PixelSize = 14;
            request.Characters = "33-126";
            request.Conversion.Levels = levels;
            request.Conversion.Dither = method;
            const Bytes table = ConvertFontFile(font, request).File;
            const TLayout layout = RequestedLayout(request.Conversion);
            const std::size_t bitmaps = 16 + 20 * characters.size();
            for (std::size_t i = 0; i < characters.size(); ++i) {
                const TRenderedGlyph& glyph = rendered.Glyphs[i];
                // The expected picture: the coverage as 24-bit gray, reduced or dithered.
                TBitmap picture;
                picture.SetPixelFormat(TPixelFormat::pf24bit);
                picture.SetSize(glyph.Width, glyph.Height);
                for (int y = 0; y < glyph.Height; ++y)
                    for (int x = 0; x < glyph.Width; ++x) {
                        std::uint8_t* pixel = picture.ScanLine(y) + 3 * x;
                        pixel[0] = pixel[1] = pixel[2] =
                            static_cast<std::uint8_t>(255 - glyph.Ink[static_cast<std::size_t>(y * glyph.Width + x)]);
                    }
                DitherPicture(picture, method, levels);
                Bytes expected;
                bool blank = true;
                const int cellWidth = glyph.Width == 0 ? 0 : GlyphCell(layout, glyph.Width, glyph.Height).Width;
                for (int y = 0; y < glyph.Height; ++y)
                    for (int x = 0; x < cellWidth; ++x) {
                        expected.push_back(x < glyph.Width ? picture.ScanLine(y)[3 * x] : 255);
                        blank &= expected.back() == 255;
                    }
                const std::size_t at = 16 + 20 * i;
                const int width = table[at + 8] | table[at + 9] << 8, height = table[at + 10] | table[at + 11] << 8;
                if (blank) {
                    EXPECT_EQ(width * height, 0) << i;
                    continue;
                }
                ASSERT_EQ(width, glyph.Width);
                ASSERT_EQ(height, glyph.Height);
                const auto offset = [&](std::size_t k) {
                    return k < characters.size()
                               ? static_cast<std::size_t>(table[16 + 20 * k + 4] | table[16 + 20 * k + 5] << 8 |
                                                          table[16 + 20 * k + 6] << 16)
                               : table.size() - bitmaps;
                };
                const std::span<const std::uint8_t> bytes(table.data() + bitmaps + offset(i),
                                                          offset(i + 1) - offset(i));
                EXPECT_EQ(DecodeLayout(layout, cellWidth, height, bytes), expected)
                    << "U+" << std::hex << static_cast<unsigned>(characters[i]);
            }
        }
}
