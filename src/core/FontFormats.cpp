/*
 * Turns a table of reduced glyphs into a C header for Adafruit GFX, a binary font table that can
 * also go out as a C array, or a gray preview sheet. FontFile picks between the first two from
 * format and layout; both lay the glyph bitmaps one behind the other and record each one's byte
 * offset. For the sheet, SheetGeometry measures one common cell, and FontSheetSize and FontSheet
 * both use it, so the size checked is the size drawn. The code relies on glyphs ascending by code
 * point without duplicates, since the last glyph stands for the highest.
 */
#include "FontFormats.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

namespace granulon {

namespace {

// The GFXfont fields first and last are uint16_t, so a higher code point has no place in them.
constexpr char32_t kLastGfxCodePoint = 0xFFFF;
// bitmapOffset is a uint16_t. Limiting the total also covers blank glyphs at the end, whose offset
// equals the total.
constexpr std::size_t kMostGfxBitmapBytes = 0xFFFF;

// The bits of a glyph, packed on from the last glyph's: rows one after the
// other without padding, first pixel in bit 7, a set bit black.
void AppendGfxBits(std::vector<std::uint8_t>& bits, const TFontGlyph& glyph) {
    std::uint8_t byte = 0;
    int used = 0;
    for (const std::uint8_t gray : glyph.Gray) {
        // Only gray 0 sets a bit; 128, 192 and 255 all come out as 0.
        byte = static_cast<std::uint8_t>(byte << 1 | (gray == 0 ? 1 : 0));
        if (++used == 8) bits.push_back(byte), byte = 0, used = 0;
    }
    // The next glyph starts on a fresh byte because its offset counts bytes, so leftover pixels
    // move up to the high bits. Of 9 pixels one is left over and is shifted by 7, into bit 7.
    if (used != 0) bits.push_back(static_cast<std::uint8_t>(byte << (8 - used)));
}

// Rounds up to whole bytes just as AppendGfxBits does: 3 x 3 pixels give (9 + 7) / 8 = 2. The two
// must agree, or GfxFontRefusal would judge a total other than the one written.
std::size_t GfxBitmapBytes(const TFontGlyph& glyph) {
    return (static_cast<std::size_t>(glyph.Width) * static_cast<std::size_t>(glyph.Height) + 7) / 8;
}

// The values follow the field order of the GFXglyph struct that GfxFontHeader writes. The last
// entry gets a space in place of its comma, which keeps the comments aligned.
std::string GfxGlyphLine(std::size_t offset, const TFontGlyph& glyph, char32_t codePoint, bool last) {
    char line[96];
    std::snprintf(line, sizeof line, "  { %5lu, %3d, %3d, %3d, %4d, %4d }%s  /* 0x%02X",
                  static_cast<unsigned long>(offset), glyph.Width, glyph.Height, glyph.XAdvance, glyph.XOffset,
                  glyph.YOffset, last ? " " : ",", static_cast<unsigned>(codePoint));
    std::string text = line;
    // Between quotes no character ends the comment or starts another.
    if (codePoint >= 0x20 && codePoint < 0x7F) text += std::string(" '") + static_cast<char>(codePoint) + "'";
    return text + " */\n";
}

// Lowest byte first: 0x1234 in two bytes gives 34 12. Higher bits are dropped, and out must
// already reach at + bytes, as nothing here grows it.
void PutLittleEndian(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The level count is split over two bits: 4 levels set the 4, 256 set both the 4 and the 128, and
// other counts above 4 set only the 128. The arrangement needs values below 4 to keep clear of the
// flags.
std::uint8_t LayoutByte(const TLayout& layout) {
    return static_cast<std::uint8_t>(
        static_cast<unsigned>(layout.Arrangement) | (layout.Levels == 4 || layout.Levels == 256 ? 4u : 0u) |
        (layout.Levels > 4 ? 128u : 0u) | (FirstPixelInLowBit(layout) ? 8u : 0u) | (layout.Invert ? 16u : 0u) |
        (layout.PadRows ? 32u : 0u) | (layout.PadOnes ? 64u : 0u));
}

// A glyph padded to its cell as 24-bit rows, for the layout packer.
void EncodeGlyph(const TLayout& layout, const TFontGlyph& glyph, std::span<std::uint8_t> out) {
    // Must be the same cell that FontTableBytes measured, since out was cut to that size.
    const TGlyphCell cell = GlyphCell(layout, glyph.Width, glyph.Height);
    if (cell.Width == 0 || cell.Height == 0) return;
    TLayoutPacker packer(layout, cell.Width, cell.Height, out);
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(cell.Width));
    for (int y = 0; y < cell.Height; ++y) {
        // Starting each row white gives the padding: columns right of the glyph and rows below it
        // keep 255. Without the refill, padding rows would repeat the glyph's last row.
        std::fill(row.begin(), row.end(), std::uint8_t{255});
        if (y < glyph.Height) {
            const std::uint8_t* gray =
                glyph.Gray.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(glyph.Width);
            for (int x = 0; x < glyph.Width; ++x) row[3 * static_cast<std::size_t>(x)] = gray[x];
        }
        packer.PackRow(row.data());
    }
}

// ----- the sheet --------------------------------------------------------------

constexpr int kGlyphsPerSheetRow = 16;
constexpr int kPad = 2;
constexpr std::uint8_t kLineGray = 224;

// 3 x 5 hexadecimal digits, a row in the low three bits of each entry, the left pixel in bit 2.
constexpr std::array<std::array<std::uint8_t, 5>, 16> kDigits = {{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 1, 1, 1},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
    {2, 5, 7, 5, 5},
    {6, 5, 6, 5, 6},
    {3, 4, 4, 4, 3},
    {6, 5, 5, 5, 6},
    {7, 4, 6, 4, 7},
    {7, 4, 6, 4, 4},
}};

// The last glyph has the highest code point, so it alone decides, and all labels get the same
// width.
int LabelDigits(const TFontTable& font) {
    return !font.Glyphs.empty() && font.Glyphs.back().CodePoint > 0xFFFF ? 6 : 4;
}

// In pixels, except Columns and Rows, which count cells. Width and Height are 64-bit so that
// FontSheetSize can report a sheet too large for an int.
struct TSheetGeometry {
    int MinX = 0, MaxX = 0, Top = 0, Bottom = 0;  // the glyphs' common box around the cursor
    int CellWidth = 0, CellHeight = 0, Columns = 0, Rows = 0;
    std::int64_t Width = 0, Height = 0;
};

// Finds the smallest box that holds all drawn glyphs placed at one cursor, then derives the cell
// and the sheet from it. The box starts as the single pixel at the cursor, so even an empty font
// gets one cell.
TSheetGeometry SheetGeometry(const TFontTable& font) {
    TSheetGeometry g;
    g.MinX = 0, g.MaxX = 1, g.Top = 0, g.Bottom = 1;
    for (const TFontGlyph& glyph : font.Glyphs) {
        g.MaxX = std::max(g.MaxX, glyph.XAdvance);
        // A blank glyph counts with its advance only, as its offsets place no pixels.
        if (glyph.Width == 0 || glyph.Height == 0) continue;
        g.MinX = std::min(g.MinX, glyph.XOffset);
        g.MaxX = std::max(g.MaxX, glyph.XOffset + glyph.Width);
        g.Top = std::min(g.Top, glyph.YOffset);
        g.Bottom = std::max(g.Bottom, glyph.YOffset + glyph.Height);
    }
    // A digit is 3 wide plus a gap of 1, without the last gap: 4 digits take 4 * 4 - 1 = 15.
    const int labelWidth = 4 * LabelDigits(font) - 1;
    g.CellWidth = std::max(labelWidth, g.MaxX - g.MinX) + 2 * kPad + 1;  // + the line on the left
    // Down the cell come the line, a pad, the label's 5 rows, a pad, the glyph box and a last pad,
    // hence three pads.
    g.CellHeight = 5 + (g.Bottom - g.Top) + 3 * kPad + 1;                // + the line on top
    const auto count = static_cast<std::int64_t>(font.Glyphs.size());
    g.Columns = static_cast<int>(std::min<std::int64_t>(kGlyphsPerSheetRow, std::max<std::int64_t>(count, 1)));
    // Rounds up, so 17 glyphs need (17 + 15) / 16 = 2 rows.
    g.Rows = static_cast<int>(std::max<std::int64_t>((count + kGlyphsPerSheetRow - 1) / kGlyphsPerSheetRow, 1));
    // A cell brings only its left and top lines; the extra pixel closes the grid at the right and,
    // in Height, at the bottom.
    g.Width = std::int64_t{g.CellWidth} * g.Columns + 1;
    g.Height = std::int64_t{g.CellHeight} * g.Rows + 1;
    return g;
}

}  // namespace

bool WritesGfxFont(TOutputFormat format, const TLayout& layout) {
    return format == TOutputFormat::CHeader && layout == TLayout{};
}

std::string CodePointText(char32_t codePoint) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
    return text;
}

// Reports the first limit that is broken. The empty table must be ruled out before back() is
// called, and the bitmap total is known only after the loop.
TGfxRefusal GfxFontRefusal(const TFontTable& font) {
    if (font.Glyphs.empty()) return {TGfxLimit::NoGlyph};
    if (font.Glyphs.back().CodePoint > kLastGfxCodePoint) return {TGfxLimit::CodePoint, font.Glyphs.back().CodePoint};
    if (font.YAdvance > 255) return {TGfxLimit::LineHeight, 0, static_cast<std::uint64_t>(font.YAdvance)};
    std::size_t bytes = 0;
    for (const TFontGlyph& glyph : font.Glyphs) {
        // The ranges of uint8_t and int8_t, the types these fields have in GFXglyph.
        if (glyph.Width > 255 || glyph.Height > 255 || glyph.XAdvance < 0 || glyph.XAdvance > 255 ||
            glyph.XOffset < -128 || glyph.XOffset > 127 || glyph.YOffset < -128 || glyph.YOffset > 127)
            return {TGfxLimit::Glyph, glyph.CodePoint};
        bytes += GfxBitmapBytes(glyph);
    }
    if (bytes > kMostGfxBitmapBytes) return {TGfxLimit::BitmapBytes, 0, bytes};
    return {};
}

// Counts table entries, not just glyphs: with a blank U+0020 and a drawn U+0041 the range has 34
// entries, one is drawn, and 33 are empty.
std::size_t GfxEmptyGlyphs(const TFontTable& font) {
    if (font.Glyphs.empty()) return 0;
    const std::size_t entries = font.Glyphs.back().CodePoint - font.Glyphs.front().CodePoint + 1;
    const auto drawn = static_cast<std::size_t>(std::count_if(
        font.Glyphs.begin(), font.Glyphs.end(), [](const TFontGlyph& g) { return g.Width > 0 && g.Height > 0; }));
    return entries - drawn;
}

// Walks the whole code point range and builds the bitmap bytes and the glyph table's text
// together. Ask GfxFontRefusal first, because a font that does not fit throws
// std::invalid_argument.
std::string GfxFontHeader(const TOutputDescription& d, const TFontTable& font) {
    if (GfxFontRefusal(font).Limit != TGfxLimit::Fits) throw std::invalid_argument("the font does not fit a GFXfont");
    const char32_t first = font.Glyphs.front().CodePoint;
    const char32_t last = font.Glyphs.back().CodePoint;
    std::vector<std::uint8_t> bits;
    std::string glyphs;
    // Used for code points the table lacks: all zero, it adds an entry but no bitmap bytes.
    const TFontGlyph empty;
    std::size_t next = 0;
    for (char32_t c = first; c <= last; ++c) {
        // next moves on only when its glyph's code point is reached, and the last glyph matches
        // just as the loop ends, so the index stays in range. A duplicate code point would never
        // match, and all entries after it would come out empty.
        const TFontGlyph& glyph = font.Glyphs[next].CodePoint == c ? font.Glyphs[next++] : empty;
        // Must come before the bits are appended, while bits.size() is still this glyph's offset.
        glyphs += GfxGlyphLine(bits.size(), glyph, c, c == last);
        AppendGfxBits(bits, glyph);
    }
    char range[64];
    std::snprintf(range, sizeof range, "0x%02X, 0x%02X", static_cast<unsigned>(first), static_cast<unsigned>(last));
    std::string text;
    text.reserve(1024 + bits.size() * 6 + glyphs.size());
    text +=
        CHeaderStart(d, "an Adafruit GFX font of " + std::to_string(font.PixelSize) + " px, " + CodePointText(first) +
                            " to " + CodePointText(last) + ", line height " + std::to_string(font.YAdvance));
    // If gfxfont.h was included earlier, the guard skips these typedefs and the tables use the
    // library's own.
    text +=
        "#include <stdint.h>\n\n"
        "/* Adafruit GFX's own declaration of these two types (gfxfont.h), under its guard. */\n"
        "#ifndef _GFXFONT_H_\n#define _GFXFONT_H_\n"
        "typedef struct {\n"
        "  uint16_t bitmapOffset;\n  uint8_t width;\n  uint8_t height;\n  uint8_t xAdvance;\n"
        "  int8_t xOffset;\n  int8_t yOffset;\n} GFXglyph;\n"
        "typedef struct {\n"
        "  uint8_t *bitmap;\n  GFXglyph *glyph;\n  uint16_t first;\n  uint16_t last;\n  uint8_t yAdvance;\n"
        "} GFXfont;\n#endif\n\n";
    text += "static const uint8_t " + d.Name + "Bitmaps[] PROGMEM = {\n";
    AppendHexBytes(text, bits);
    text += "};\n\n";
    text += "static const GFXglyph " + d.Name + "Glyphs[] PROGMEM = {\n" + glyphs + "};\n\n";
    // The struct's pointers are not const while the tables are, so the initializer needs the
    // casts.
    text += "static const GFXfont " + d.Name + " PROGMEM = {\n  (uint8_t *)" + d.Name + "Bitmaps,\n  (GFXglyph *)" +
            d.Name + "Glyphs,\n  " + range + ", " + std::to_string(font.YAdvance) + "\n};\n";
    text += "\n";
    text += CHeaderEnd(d);
    return text;
}

// Tries paddings from none to both sides and returns the first that the layout takes, so the order
// of the candidates matters. For 5 x 7 they are 5 x 7, 8 x 7, 8 x 7, 5 x 8 and 8 x 8. A blank
// glyph gets an empty cell.
TGlyphCell GlyphCell(const TLayout& layout, int width, int height) {
    if (width == 0 || height == 0) return {};
    auto up = [](int side, int grain) { return (side + grain - 1) / grain * grain; };
    const TGlyphCell candidates[] = {{width, height},
                                     {up(width, 4), height},
                                     {up(width, 8), height},
                                     {width, up(height, 8)},
                                     {up(width, 8), up(height, 8)}};
    for (const TGlyphCell& cell : candidates)
        if (!LayoutSizeRefusal(layout, cell.Width, cell.Height)) return cell;
    throw std::invalid_argument("no glyph cell the layout takes");
}

// The first pass adds up the bitmap sizes for the offsets and the total; the second fills records
// and bitmaps in a buffer of final size. Offsets count from the start of the bitmaps, not of the
// file.
std::vector<std::uint8_t> FontTableBytes(const TLayout& layout, const TFontTable& font) {
    const std::size_t count = font.Glyphs.size();
    std::vector<std::size_t> offsets;
    offsets.reserve(count + 1);
    std::size_t bitmapBytes = 0;
    for (const TFontGlyph& glyph : font.Glyphs) {
        offsets.push_back(bitmapBytes);
        const TGlyphCell cell = GlyphCell(layout, glyph.Width, glyph.Height);
        bitmapBytes += cell.Width == 0 ? 0 : LayoutSize(layout, cell.Width, cell.Height);
    }
    const std::size_t bitmapsAt = kFontTableHeaderBytes + kFontTableRecordBytes * count;
    // Zero-filled, so bytes 18 and 19 of each record, which nothing below writes, are 0.
    std::vector<std::uint8_t> out(bitmapsAt + bitmapBytes);
    const char magic[] = "GRFT";
    std::copy(magic, magic + 4, out.begin());
    out[4] = 1;
    out[5] = LayoutByte(layout);
    PutLittleEndian(out, 6, static_cast<std::uint16_t>(font.YAdvance), 2);
    PutLittleEndian(out, 8, count, 4);
    PutLittleEndian(out, 12, bitmapBytes, 4);
    for (std::size_t i = 0; i < count; ++i) {
        const TFontGlyph& glyph = font.Glyphs[i];
        const std::size_t at = kFontTableHeaderBytes + kFontTableRecordBytes * i;
        PutLittleEndian(out, at, glyph.CodePoint, 4);
        PutLittleEndian(out, at + 4, offsets[i], 4);
        PutLittleEndian(out, at + 8, static_cast<std::uint16_t>(glyph.Width), 2);
        PutLittleEndian(out, at + 10, static_cast<std::uint16_t>(glyph.Height), 2);
        PutLittleEndian(out, at + 12, static_cast<std::uint16_t>(glyph.XAdvance), 2);
        // The cast keeps a negative offset in two's complement: -1 is stored as FF FF.
        PutLittleEndian(out, at + 14, static_cast<std::uint16_t>(glyph.XOffset), 2);
        PutLittleEndian(out, at + 16, static_cast<std::uint16_t>(glyph.YOffset), 2);
        // A bitmap ends where the next one begins, the last at the total. A blank glyph's span is
        // therefore empty.
        const std::size_t end = i + 1 < count ? offsets[i + 1] : bitmapBytes;
        EncodeGlyph(layout, glyph, std::span<std::uint8_t>(out).subspan(bitmapsAt + offsets[i], end - offsets[i]));
    }
    return out;
}

// A GFX font is finished text and returns at once. Otherwise the table is built first and, for a C
// header, printed as an array after defines for glyph count and line height. A font or layout that
// does not fit surfaces as an exception from GfxFontHeader or GlyphCell.
std::vector<std::uint8_t> FontFile(TOutputFormat format, const TLayout& layout, const TOutputDescription& d,
                                   const TFontTable& font) {
    if (WritesGfxFont(format, layout)) {
        const std::string text = GfxFontHeader(d, font);
        return {text.begin(), text.end()};
    }
    std::vector<std::uint8_t> bytes = FontTableBytes(layout, font);
    if (format != TOutputFormat::CHeader) return bytes;
    std::string text;
    text.reserve(512 + bytes.size() * 6);
    text += CHeaderStart(d, "a Granulon font table of " + std::to_string(font.PixelSize) + " px, " +
                                std::to_string(font.Glyphs.size()) + " glyphs, line height " +
                                std::to_string(font.YAdvance));
    text += "#define " + d.Name + "_GLYPHS " + std::to_string(font.Glyphs.size()) + "\n";
    text += "#define " + d.Name + "_LINE_HEIGHT " + std::to_string(font.YAdvance) + "\n\n";
    text += "static const unsigned char " + d.Name + "[] PROGMEM = {\n";
    AppendHexBytes(text, bytes);
    text += "};\n";
    text += "\n";
    text += CHeaderEnd(d);
    return {text.begin(), text.end()};
}

std::pair<std::int64_t, std::int64_t> FontSheetSize(const TFontTable& font) {
    const TSheetGeometry g = SheetGeometry(font);
    return {g.Width, g.Height};
}

// Draws grid, labels and glyphs into one white picture. put checks no bounds and relies on
// SheetGeometry's box holding every glyph pixel. The size is narrowed to int here, so check
// FontSheetSize first.
TGraySheet FontSheet(const TFontTable& font) {
    const TSheetGeometry g = SheetGeometry(font);
    TGraySheet sheet;
    sheet.Width = static_cast<int>(g.Width);
    sheet.Height = static_cast<int>(g.Height);
    const auto w = static_cast<std::size_t>(sheet.Width);
    sheet.Gray.assign(w * static_cast<std::size_t>(sheet.Height), 255);
    auto put = [&](std::int64_t x, std::int64_t y, std::uint8_t gray) {
        sheet.Gray[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] = gray;
    };
    for (int row = 0; row <= g.Rows; ++row)
        for (std::int64_t x = 0; x < g.Width; ++x) put(x, std::int64_t{row} * g.CellHeight, kLineGray);
    for (int column = 0; column <= g.Columns; ++column)
        for (std::int64_t y = 0; y < g.Height; ++y) put(std::int64_t{column} * g.CellWidth, y, kLineGray);
    const int digits = LabelDigits(font);
    for (std::size_t i = 0; i < font.Glyphs.size(); ++i) {
        const TFontGlyph& glyph = font.Glyphs[i];
        const std::int64_t left =
            std::int64_t{g.CellWidth} * static_cast<std::int64_t>(i % kGlyphsPerSheetRow) + 1 + kPad;
        const std::int64_t top =
            std::int64_t{g.CellHeight} * static_cast<std::int64_t>(i / kGlyphsPerSheetRow) + 1 + kPad;
        for (int d = 0; d < digits; ++d) {
            // Highest digit first: for U+0041 the shifts 12, 8, 4 and 0 give 0, 0, 4 and 1.
            const auto& digit = kDigits[(glyph.CodePoint >> (4 * (digits - 1 - d))) & 15];
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 3; ++x)
                    if (digit[static_cast<std::size_t>(y)] >> (2 - x) & 1) put(left + 4 * d + x, top + y, 0);
        }
        // The cursor: MinX to the left of the box, Top above it.
        const std::int64_t cursorX = left - g.MinX;
        // The box begins below the label and a pad. Top is zero or negative, so subtracting it
        // moves the cursor down until the highest glyph starts on the box's first row.
        const std::int64_t cursorY = top + 5 + kPad - g.Top;
        for (int y = 0; y < glyph.Height; ++y)
            for (int x = 0; x < glyph.Width; ++x)
                put(cursorX + glyph.XOffset + x, cursorY + glyph.YOffset + y,
                    glyph.Gray[static_cast<std::size_t>(y) * static_cast<std::size_t>(glyph.Width) +
                               static_cast<std::size_t>(x)]);
    }
    return sheet;
}

}  // namespace granulon
