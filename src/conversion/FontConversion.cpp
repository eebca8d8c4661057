/*
 * Turns a font into the bytes of a font file, and a preview sheet when asked. The requested
 * characters become code points, RenderFont draws their glyphs as ink coverage, and each glyph is
 * reduced or dithered to gray before it joins one font table. That table is checked against the
 * limits of a GFX font when such a font is to be written, then handed to FontFile. Both public
 * converters end in Convert and differ in where the font's bytes come from. Errors leave as
 * exceptions, so no partial result reaches the caller.
 */
#include "FontConversion.h"

#include <algorithm>
#include <array>
#include <memory>
#include <variant>

#include "ByteSource.h"
#include "CharacterSet.h"
#include "CheckedSize.h"
#include "Exceptions.h"
#include "Files.h"
#include "FontRenderer.h"
#include "PictureSources.h"
#include "Reduction.h"
#include "Refusals.h"

namespace granulon {

namespace {

// Larger than any font a small display could take (a whole CJK family is
// some tens of megabytes).
constexpr std::uint64_t kMaxFontFileBytes = std::uint64_t{256} << 20;

// what names the file in a message (marked N_).
std::vector<std::uint8_t> ReadWhole(const std::string& fileName, std::uint64_t limit, const char* what) {
    // One byte over the limit tells a larger stream from one at the limit.
    const std::unique_ptr<TByteSource> source = OpenSource(fileName, limit + 1);
    // A source of exactly the limit passes. The shift gives whole MiB for the message: 256 << 20
    // bytes reads as 256.
    if (source->Size() > limit)
        throw Exception(fileName == kStandardInputName
                            ? Message("%s on standard input is larger than %s MiB", Tr(what), limit >> 20)
                            : Message("%s %s is larger than %s MiB", Tr(what), fileName, limit >> 20));
    return ReadAll(*source);
}

// Both parsers return either the code points or an error text, and the error is thrown here with
// the option's name in front. An empty argument never reaches them.
std::vector<char32_t> CodePoints(const std::string& characters) {
    if (characters.empty()) return PrintableAscii();
    std::variant<TCodePoints, std::string> parsed;
    if (characters.front() == '@') {
        const std::string name = characters.substr(1);
        // The text is held to the same size limit as a font.
        parsed = CharactersOfText(ReadWhole(name, kMaxFontFileBytes, N_("the text")));
        if (const auto* error = std::get_if<std::string>(&parsed))
            throw Exception(Message("--chars %s: %s", characters, *error));
    } else {
        parsed = ParseCodePointRanges(characters);
        if (const auto* error = std::get_if<std::string>(&parsed)) throw Exception(Message("--chars: %s", *error));
    }
    // Both branches have thrown on an error by now, so the variant holds the code points and
    // std::get cannot fail.
    return std::get<TCodePoints>(std::move(parsed));
}

// Dithering runs on 24-bit rows, a glyph being a picture of its own.
void DitherGlyph(const TRenderedGlyph& rendered, const TFontRequest& request, TFontGlyph& glyph) {
    const auto w = static_cast<std::size_t>(glyph.Width);
    constexpr int kBlock = RowDitherer::kBlockRows;
    // Made anew for each glyph, so no dithering state passes from one glyph to the next. The
    // caller must have set the glyph's size and sized its Gray to match the ink, since the rows
    // are written straight into it.
    RowDitherer dither(request.Conversion.Dither, request.Conversion.Levels, glyph.Width);
    std::vector<std::uint8_t> buffer(kBlock * 3 * w);
    std::array<std::uint8_t*, kBlock> block{};
    for (int r = 0; r < kBlock; ++r)
        block[static_cast<std::size_t>(r)] = buffer.data() + 3 * w * static_cast<std::size_t>(r);
    for (int y = 0; y < glyph.Height; y += kBlock) {
        // The last block is shorter when the height is no multiple of kBlock; only its first count
        // rows are filled, dithered and read back.
        const int count = std::min(kBlock, glyph.Height - y);
        for (int r = 0; r < count; ++r) {
            const std::uint8_t* ink = rendered.Ink.data() + w * static_cast<std::size_t>(y + r);
            std::uint8_t* row = block[static_cast<std::size_t>(r)];
            // Coverage is turned into ink on white paper: 255 becomes 0 (black), 0 becomes 255
            // (white), the same in all three channels.
            for (std::size_t x = 0; x < w; ++x)
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<std::uint8_t>(255 - ink[x]);
        }
        dither(block.data(), count);
        for (int r = 0; r < count; ++r) {
            const std::uint8_t* row = block[static_cast<std::size_t>(r)];
            std::uint8_t* gray = glyph.Gray.data() + w * static_cast<std::size_t>(y + r);
            // The ditherer has worked in place on the block's rows; one channel of three is enough
            // for a gray.
            for (std::size_t x = 0; x < w; ++x) gray[x] = row[3 * x];
        }
    }
}

// The level of each gray, the plain reduction of a pixel whose channels all
// hold it: one table for every glyph, at any level count.
using TLevelOfGray = MeanTable;

// The anti-aliased coverage through the reduction (and dithering) as gray
// levels, the gray of a pixel being 255 - coverage; monochrome ink comes
// out the same way, black and white.
TFontGlyph ReducedGlyph(const TRenderedGlyph& rendered, const TFontRequest& request, const TLevelOfGray& levels) {
    TFontGlyph glyph;
    glyph.CodePoint = rendered.CodePoint;
    glyph.Width = rendered.Width;
    glyph.Height = rendered.Height;
    glyph.XAdvance = rendered.Advance;
    glyph.XOffset = rendered.Left;
    // Turns a height above the baseline, counted upwards, into an offset counted downwards: a Top
    // of 7 gives -6, a Top of 1 gives 0.
    glyph.YOffset = 1 - rendered.Top;
    // A glyph without ink keeps its code point and advance, so it still takes its place in the
    // table and moves the cursor.
    if (rendered.Ink.empty()) {
        glyph.Width = glyph.Height = 0;
        return glyph;
    }
    glyph.Gray.resize(rendered.Ink.size());
    if (request.Conversion.Dither == DitherMethod::None) {
        // Full coverage looks up entry 0 and none looks up entry 255, so the index stays within
        // the 256 grays.
        for (std::size_t i = 0; i < glyph.Gray.size(); ++i) glyph.Gray[i] = levels[255 - rendered.Ink[i]];
    } else {
        DitherGlyph(rendered, request, glyph);
    }
    // FreeType gives a blank glyph (a space) a pixel or more; nothing
    // drawn takes no bytes.
    if (std::all_of(glyph.Gray.begin(), glyph.Gray.end(), [](std::uint8_t g) { return g == 255; })) {
        // The test runs on the reduced grays, so a glyph so faint that every pixel became white is
        // emptied too. Its advance stays.
        glyph.Width = glyph.Height = 0;
        glyph.Gray = {};
    }
    return glyph;
}

TFontConversion Convert(std::span<const std::uint8_t> font, const std::vector<char32_t>& codePoints,
                        const TFontRequest& request) {
    // Two levels take monochrome ink; three or more need the partial coverage of anti-aliased
    // glyphs.
    const TGlyphRendering rendering =
        request.Conversion.Levels.Count > 2 ? TGlyphRendering::AntiAliased : TGlyphRendering::Monochrome;
    TRenderedFont rendered = RenderFont(font, request.PixelSize, codePoints, rendering);

    TFontConversion result;
    // The size drawn, not the one requested, which may be 0.
    result.PixelSize = rendered.PixelSize;
    TFontTable table;
    table.PixelSize = rendered.PixelSize;
    table.YAdvance = rendered.LineHeight;
    table.Glyphs.reserve(rendered.Glyphs.size());
    const TLevelOfGray levels = GrayLevelByMean(request.Conversion.Levels);
    for (TRenderedGlyph& glyph : rendered.Glyphs) {
        // A missing glyph is reported and still added to the table, so the table has one entry for
        // each rendered glyph.
        if (glyph.Missing) result.Missing.push_back(glyph.CodePoint);
        table.Glyphs.push_back(ReducedGlyph(glyph, request, levels));
        glyph.Ink = {};
    }

    const TConversionRequest& conversion = request.Conversion;
    const TLayout layout = OutputLayout(conversion);
    if (WritesGfxFont(conversion.Format, layout)) {
        // Checked before any bytes are made; an empty text means that the table fits. A Granulon
        // font table skips this check.
        const std::string refusal = GfxFontRefusalText(GfxFontRefusal(table));
        if (!refusal.empty()) throw Exception(refusal);
        result.GfxFont = true;
        result.GfxEmptyGlyphs = GfxEmptyGlyphs(table);
    }
    if (!table.Glyphs.empty()) {
        result.First = table.Glyphs.front().CodePoint;
        result.Last = table.Glyphs.back().CodePoint;
    }
    result.File = FontFile(conversion.Format, layout, conversion.Description, table);
    if (conversion.KeepGray) {
        const auto [width, height] = FontSheetSize(table);
        // The sheet's size is checked before the sheet is made, and a refusal here gives up the
        // finished file as well.
        if (!PictureSizeAllowed(width, height))
            throw Exception(
                Message("the preview sheet would be %s x %s pixels, too large: ask for fewer characters or "
                        "a smaller size",
                        width, height));
        result.Sheet = FontSheet(table);
    }
    return result;
}

}  // namespace

// The cases that break have their reason completed by the remedy at the end. The two that return
// do without it: a table that fits gives an empty text, which Convert takes as no refusal, and a
// table without glyphs gets the bare reason.
std::string GfxFontRefusalText(const TGfxRefusal& refusal) {
    std::string why;
    switch (refusal.Limit) {
        case TGfxLimit::Fits: return {};
        case TGfxLimit::NoGlyph: return Tr("no glyph to write");
        case TGfxLimit::CodePoint:
            // GFXfont code points are 16 bits wide, so U+1F600 is refused.
            why = Message("a GFXfont holds code points up to U+FFFF, not %s", CodePointText(refusal.CodePoint));
            break;
        case TGfxLimit::LineHeight:
            why = Message("a GFXfont's line height is at most 255 pixels, not %s", refusal.Value);
            break;
        case TGfxLimit::Glyph:
            why = Message(
                "the glyph of %s is beyond a GFXfont (sides and advance up to 255 pixels, offsets from -128 "
                "to 127)",
                CodePointText(refusal.CodePoint));
            break;
        case TGfxLimit::BitmapBytes:
            why = Message(
                "the glyphs take %s bytes of bitmaps, beyond the 65535 a GFXfont's offsets reach: ask for "
                "fewer characters or a smaller size",
                refusal.Value);
            break;
    }
    return Message("%s; a Granulon font table (--format bin, or any layout option) holds it", why);
}

TFontConversion ConvertFontFile(const std::string& fileName, const TFontRequest& request) {
    // The characters first: a mistake in them is found without reading the font.
    const std::vector<char32_t> codePoints = CodePoints(request.Characters);
    // The font's bytes are a temporary that lives until Convert returns, which keeps the span over
    // them valid throughout.
    return Convert(ReadWhole(fileName, kMaxFontFileBytes, N_("the font")), codePoints, request);
}

TFontConversion ConvertFontBytes(std::span<const std::uint8_t> font, const TFontRequest& request) {
    // The caller's bytes must stay alive during the call. The size limit for font files is not
    // applied to them.
    return Convert(font, CodePoints(request.Characters), request);
}

}  // namespace granulon
