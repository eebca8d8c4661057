#pragma once
// A font file to the bytes of its output (granulon-bin --font): FreeType
// draws each glyph (monochrome in black and white, anti-aliased in four
// shades), the reduction (and dithering) makes gray levels of the
// anti-aliased coverage, and the core writes a GFX font or a Granulon font
// table. Apart from the picture conversion so that the desktop program does
// not link FreeType.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ConversionRequest.h"
#include "FontFormats.h"

namespace granulon {

struct TFontRequest {
    // The mode, thresholds, dithering, layout options and format, and for C
    // headers the name, source and options named; KeepGray asks for the
    // preview sheet.
    TConversionRequest Conversion;
    int PixelSize = 0;  // 0: a bitmap font's only size
    // --chars as given: ranges ("32-126,0xA0-0xFF") or "@FILE" of UTF-8
    // text; empty: the printable ASCII characters.
    std::string Characters;
};

struct TFontConversion {
    int PixelSize = 0;               // the size drawn
    std::vector<char32_t> Missing;   // code points the font has no glyph for (empty entries)
    bool GfxFont = false;            // the file is an Adafruit GFX font (else a Granulon font table)
    std::size_t GfxEmptyGlyphs = 0;  // a GFX font's entries with nothing drawn (GfxEmptyGlyphs)
    char32_t First = 0, Last = 0;    // the first and last code points converted
    std::vector<std::uint8_t> File;  // the output file's bytes
    TGraySheet Sheet;                // when asked for (KeepGray)
};

// Reads the font (kStandardInputName: standard input) and converts it.
// Raises Exception with one line for a font FreeType cannot use, a size it
// does not have, a --chars file that cannot be read or is not UTF-8, and
// glyphs the chosen format cannot hold; nothing is returned then.
TFontConversion ConvertFontFile(const std::string& fileName, const TFontRequest& request);

// The same for the font's bytes (the fuzzer's way in); a --chars file is
// still read from its file.
TFontConversion ConvertFontBytes(std::span<const std::uint8_t> font, const TFontRequest& request);

// The refusal of a table a GFXfont cannot hold, in the program's words,
// naming the remedy; empty when it fits.
std::string GfxFontRefusalText(const TGfxRefusal& refusal);

}  // namespace granulon
