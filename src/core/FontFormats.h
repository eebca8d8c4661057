#pragma once
// The files granulon-bin writes for a font: an Adafruit GFX font (GFXfont
// and its GFXglyph table, in black and white) and the Granulon font table
// (every glyph's bitmap in any layout, with the same metrics), as raw bytes
// or a C header; and the sheet that previews the glyphs.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Layout.h"
#include "OutputFormats.h"

namespace granulon {

// One glyph, reduced, with the metrics of a GFXglyph: the cursor stands on
// the row just above the baseline (so YOffset = 1 - the glyph's top above
// the baseline, as Adafruit's fontconvert computes it), offsets go from the
// cursor to the top-left pixel, y downwards.
struct TFontGlyph {
    char32_t CodePoint = 0;
    int Width = 0, Height = 0;
    int XAdvance = 0, XOffset = 0, YOffset = 0;
    std::vector<std::uint8_t> Gray;  // Width x Height gray levels (0, 128, 192, 255), rows from the top
};

struct TFontTable {
    int PixelSize = 0;               // the size drawn, for the C header's comment
    int YAdvance = 0;                // the line height
    std::vector<TFontGlyph> Glyphs;  // code points ascending, each once
};

// Whether the font goes out as an Adafruit GFX font: a C header in black and
// white whose bits are the format's own (no layout option, no target: each
// sets a layout other than the default). Anything else is a Granulon font
// table.
bool WritesGfxFont(TOutputFormat format, const TLayout& layout);

// What of the glyphs a GFXfont cannot hold (16-bit code points and bitmap
// offsets, 8-bit sides, advances and offsets); Fits when they fit. The
// words of the refusal are the caller's (GfxFontRefusalText, conversion).
enum class TGfxLimit { Fits, NoGlyph, CodePoint, LineHeight, Glyph, BitmapBytes };
struct TGfxRefusal {
    TGfxLimit Limit = TGfxLimit::Fits;
    char32_t CodePoint = 0;   // CodePoint, Glyph: the glyph at fault
    std::uint64_t Value = 0;  // LineHeight: the height; BitmapBytes: the bytes
};
TGfxRefusal GfxFontRefusal(const TFontTable& font);

// "U+0041": a code point as the headers and the messages name it.
std::string CodePointText(char32_t codePoint);

// The entries of a GFX font's glyph table with nothing drawn: the code
// points from the first to the last that the table lacks, and its blank
// glyphs (a space). A range that reaches far (to U+20AC, the euro sign)
// makes thousands of them, 7 bytes each.
std::size_t GfxEmptyGlyphs(const TFontTable& font);

// The header of an Adafruit GFX font named description.Name: NAMEBitmaps,
// NAMEGlyphs and the GFXfont NAME, from the first code point to the last,
// code points between them that the table lacks as empty glyphs. For a font
// GfxFontRefusal accepts.
std::string GfxFontHeader(const TOutputDescription& description, const TFontTable& font);

// The size a glyph's picture is padded to, with white on the right and at
// the bottom, so that the layout takes it: rows a multiple of 8 wide (unless
// the layout pads each row itself), pages a multiple of 8 high, packed
// pixels a multiple of 4 wide, tiles both sides multiples of 8.
struct TGlyphCell {
    int Width = 0, Height = 0;
};
TGlyphCell GlyphCell(const TLayout& layout, int width, int height);

// The Granulon font table (see README, "Font tables"): a 16-byte header, a
// 20-byte record for each glyph, then every glyph's bitmap in `layout`.
inline constexpr std::size_t kFontTableHeaderBytes = 16;
inline constexpr std::size_t kFontTableRecordBytes = 20;
std::vector<std::uint8_t> FontTableBytes(const TLayout& layout, const TFontTable& font);

// The font's file: the Granulon table as raw bytes, or a C header holding
// exactly those bytes, or the GFX font (format c in black and white without
// layout options).
std::vector<std::uint8_t> FontFile(TOutputFormat format, const TLayout& layout, const TOutputDescription& description,
                                   const TFontTable& font);

// A sheet of gray levels showing every glyph in a cell under its code point
// (hexadecimal, in a built-in 3 x 5 digit font), 16 cells a row, the glyphs
// on a common baseline.
struct TGraySheet {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Gray;
};
// The sheet's width and height, to check before it is drawn.
std::pair<std::int64_t, std::int64_t> FontSheetSize(const TFontTable& font);
TGraySheet FontSheet(const TFontTable& font);

}  // namespace granulon
