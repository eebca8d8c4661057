#pragma once
// A font file's glyphs as small pictures with their metrics, through
// FreeType: TrueType, OpenType (outlines or bitmap strikes), BDF and PCF (also
// gzip-compressed), and the other formats FreeType reads. Nothing here knows
// gray levels or layouts: a glyph is its ink coverage, as FreeType drew it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Exceptions.h"

namespace granulon {

// A font FreeType cannot use: not a font, damaged, or without the size asked.
class EInvalidFont : public Exception {
public:
    using Exception::Exception;
};

// Largest pixel size asked of a scalable font: far beyond what a small
// display shows, small enough that the glyphs of a whole font stay in memory.
inline constexpr int kMaxFontPixelSize = 1024;

enum class TGlyphRendering {
    Monochrome,   // FreeType's monochrome rasteriser, hinted for it: what a 1-bit screen shows
    AntiAliased,  // FreeType's anti-aliasing rasteriser, default hinting: coverage in 256 steps
};

struct TRenderedGlyph {
    char32_t CodePoint = 0;
    bool Missing = false;  // the font has no glyph for it: an empty entry
    int Width = 0, Height = 0;
    // FreeType's bitmap_left and bitmap_top: from the pen on the baseline to
    // the left column and the top row of the picture, y upwards.
    int Left = 0, Top = 0;
    int Advance = 0;                // the pen's move to the right, whole pixels
    std::vector<std::uint8_t> Ink;  // Width x Height, rows from the top: 0 paper .. 255 full ink
};

struct TRenderedFont {
    int PixelSize = 0;                   // the size rendered: the one asked, or a bitmap font's only strike
    int LineHeight = 0;                  // FreeType's line height (size metrics' height) in whole pixels
    std::vector<TRenderedGlyph> Glyphs;  // one for each code point asked, in its order
};

// Renders each code point at pixelSize pixels per em (FreeType's pixel
// size). A bitmap font must have a strike of that size; 0 takes a bitmap
// font's only strike. The error messages list the strikes there are.
// `font` is the whole file. Raises EInvalidFont with one line naming the
// cause; a glyph the font lacks is no error but a Missing entry.
TRenderedFont RenderFont(std::span<const std::uint8_t> font, int pixelSize, std::span<const char32_t> codePoints,
                         TGlyphRendering rendering);

}  // namespace granulon
