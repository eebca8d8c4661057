#include "FontRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H

#include "Bitmap.h"

namespace granulon {

namespace {

// FreeType's own words for its error codes, whether or not the library was
// built with its error strings.
std::string ErrorText(FT_Error error) {
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
    static const struct {
        int code;
        const char* text;
    } kErrors[] =
#include FT_ERRORS_H
    for (const auto& entry : kErrors)
        if (entry.text != nullptr && entry.code == error) return Tr(entry.text);  // no translation: as they are
    return Message("FreeType error %s", error);
}

std::string CodePointName(char32_t codePoint) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
    return name;
}

// The library and the face, each released whatever happens, the face first:
// a constructor that throws still releases what it had made.
class TFace {
public:
    explicit TFace(std::span<const std::uint8_t> font) {
        FT_Library library = nullptr;
        if (const FT_Error error = FT_Init_FreeType(&library))
            throw EInvalidFont(Message("FreeType cannot start: %s", ErrorText(error)));
        library_.reset(library);
        FT_Face face = nullptr;
        const FT_Error error =
            FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face);
        face_.reset(face);
        if (font.empty()) throw EInvalidFont(Tr("the font file is empty"));
        if (error == FT_Err_Unknown_File_Format)
            throw EInvalidFont(Tr("not a font FreeType reads (TrueType, OpenType, BDF, PCF)"));
        // What no driver took ends early, to each of them: it may be
        // anything from another kind of file to a font cut short.
        if (error == FT_Err_Invalid_Stream_Operation || error == FT_Err_Invalid_Stream_Read)
            throw EInvalidFont(Tr("not a font FreeType reads (TrueType, OpenType, BDF, PCF), or one cut short"));
        if (error) throw EInvalidFont(Message("the font is damaged: %s", ErrorText(error)));
    }

    FT_Library Library() const { return library_.get(); }
    FT_Face operator->() const { return face_.get(); }
    FT_Face Get() const { return face_.get(); }

private:
    struct TDoneLibrary {
        void operator()(FT_Library library) const { FT_Done_FreeType(library); }
    };
    struct TDoneFace {
        void operator()(FT_Face face) const { FT_Done_Face(face); }
    };
    std::unique_ptr<FT_LibraryRec_, TDoneLibrary> library_;
    std::unique_ptr<FT_FaceRec_, TDoneFace> face_;
};

int StrikePixels(const FT_Bitmap_Size& strike) { return static_cast<int>((strike.y_ppem + 32) >> 6); }

std::string StrikeList(const TFace& face) {
    std::vector<int> sizes;
    for (int i = 0; i < face->num_fixed_sizes; ++i) sizes.push_back(StrikePixels(face->available_sizes[i]));
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    std::string list;
    for (const int size : sizes) list += (list.empty() ? "" : ", ") + std::to_string(size);
    return list + " px";
}

// Chooses the size: any pixel size of a scalable font, a strike of a bitmap font.
int ChooseSize(const TFace& face, int pixelSize) {
    if (FT_IS_SCALABLE(face.Get())) {
        if (pixelSize == 0) throw EInvalidFont(Tr("the font is scalable: give its size with --font-size PX"));
        if (const FT_Error error = FT_Set_Pixel_Sizes(face.Get(), 0, static_cast<FT_UInt>(pixelSize)))
            throw EInvalidFont(Message("the font cannot be set to %s px: %s", pixelSize, ErrorText(error)));
        return pixelSize;
    }
    if (face->num_fixed_sizes <= 0) throw EInvalidFont(Tr("the font has neither outlines nor bitmap sizes"));
    if (pixelSize == 0 && face->num_fixed_sizes > 1)
        throw EInvalidFont(Message("the font has the sizes %s: choose one with --font-size", StrikeList(face)));
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        const int size = StrikePixels(face->available_sizes[i]);
        if (pixelSize != 0 && size != pixelSize) continue;
        if (const FT_Error error = FT_Select_Size(face.Get(), i))
            throw EInvalidFont(Message("the font's %s px size is damaged: %s", size, ErrorText(error)));
        return size;
    }
    throw EInvalidFont(Message("the font has no %s px size; it has %s", pixelSize, StrikeList(face)));
}

// The character map the code points are looked up in: Unicode when the
// font has one (FreeType chooses it), else the font's first, whose codes
// are then taken as they are (an old bitmap font in its own encoding).
void ChooseCharacterMap(const TFace& face) {
    if (face->charmap == nullptr && face->num_charmaps > 0) FT_Set_Charmap(face.Get(), face->charmaps[0]);
}

// A glyph picture larger than this on a side comes from a damaged or forged
// font: real glyphs stay within a few ems.
int LargestGlyphSide(int pixelSize) { return 8 * pixelSize + 64; }

void CheckGlyphSize(long width, long height, int pixelSize, char32_t codePoint) {
    const long largest = LargestGlyphSide(pixelSize);
    if (width > largest || height > largest)
        throw EInvalidFont(Message("the glyph of %s would be %s x %s pixels at %s px: the font is damaged",
                                   CodePointName(codePoint), width, height, pixelSize));
}

// The slot's picture as coverage 0..255, whatever FreeType's pixel mode.
void CopyInk(FT_Library library, const FT_Bitmap& bitmap, TRenderedGlyph& glyph) {
    glyph.Width = static_cast<int>(bitmap.width);
    glyph.Height = static_cast<int>(bitmap.rows);
    const auto w = static_cast<std::size_t>(glyph.Width);
    glyph.Ink.assign(w * static_cast<std::size_t>(glyph.Height), 0);
    // A damaged font can give a size without pixels (a BDF glyph with no
    // BITMAP lines): the glyph stays blank rather than be read, or
    // converted, through a null buffer.
    if (glyph.Ink.empty() || bitmap.buffer == nullptr) return;
    FT_Bitmap gray;
    FT_Bitmap_Init(&gray);
    const FT_Bitmap* source = &bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        // 2- and 4-bit embedded bitmaps (and colour ones, by their alpha).
        if (const FT_Error error = FT_Bitmap_Convert(library, &bitmap, &gray, 1))
            throw EInvalidFont(Message("a glyph picture cannot be read: %s", ErrorText(error)));
        source = &gray;
    }
    const int levels = source->pixel_mode == FT_PIXEL_MODE_GRAY && source->num_grays > 1 ? source->num_grays - 1 : 255;
    for (int y = 0; y < glyph.Height; ++y) {
        // A negative pitch means rows from the bottom up.
        const unsigned char* row = source->buffer + static_cast<std::ptrdiff_t>(
            source->pitch >= 0 ? y * source->pitch : (glyph.Height - 1 - y) * -source->pitch);
        std::uint8_t* ink = glyph.Ink.data() + w * static_cast<std::size_t>(y);
        if (source->pixel_mode == FT_PIXEL_MODE_MONO) {
            for (std::size_t x = 0; x < w; ++x) ink[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
        } else {
            for (std::size_t x = 0; x < w; ++x) ink[x] = static_cast<std::uint8_t>(std::min(row[x], static_cast<unsigned char>(levels)) * 255 / levels);
        }
    }
    FT_Bitmap_Done(library, &gray);
}

TRenderedGlyph RenderGlyph(const TFace& face, FT_UInt index, char32_t codePoint, int pixelSize,
                           TGlyphRendering rendering) {
    TRenderedGlyph glyph;
    glyph.CodePoint = codePoint;
    const bool mono = rendering == TGlyphRendering::Monochrome;
    const FT_Int32 load = mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
    // pattern: marked by N_, with the code point and FreeType's cause.
    auto fail = [&](const char* pattern, FT_Error error) {
        throw EInvalidFont(Message(pattern, CodePointName(codePoint), ErrorText(error)));
    };
    if (const FT_Error error = FT_Load_Glyph(face.Get(), index, load))
        fail(N_("the glyph of %s cannot be loaded: %s"), error);
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Measured before the rasteriser allocates the picture.
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        CheckGlyphSize((box.xMax - box.xMin) / 64 + 2, (box.yMax - box.yMin) / 64 + 2, pixelSize, codePoint);
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
        if (const FT_Error error = FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL))
            fail(N_("the glyph of %s cannot be drawn: %s"), error);
    }
    CheckGlyphSize(slot->bitmap.width, slot->bitmap.rows, pixelSize, codePoint);
    CopyInk(face.Library(), slot->bitmap, glyph);
    const long largest = LargestGlyphSide(pixelSize);
    const long advance = slot->advance.x >> 6;
    if (std::labs(slot->bitmap_left) > largest || std::labs(slot->bitmap_top) > largest || advance < 0 || advance > largest)
        throw EInvalidFont(Message("the glyph of %s lies %s, %s pixels from the pen and moves it %s: the font is damaged",
                                   CodePointName(codePoint), slot->bitmap_left, slot->bitmap_top, advance));
    glyph.Left = slot->bitmap_left;
    glyph.Top = slot->bitmap_top;
    glyph.Advance = static_cast<int>(advance);
    return glyph;
}

}  // namespace

TRenderedFont RenderFont(std::span<const std::uint8_t> font, int pixelSize, std::span<const char32_t> codePoints,
                         TGlyphRendering rendering) {
    if (pixelSize < 0 || pixelSize > kMaxFontPixelSize)
        throw EInvalidFont(Message("a font size is 1 to %s px", kMaxFontPixelSize));
    const TFace face(font);
    TRenderedFont result;
    result.PixelSize = ChooseSize(face, pixelSize);
    result.LineHeight = static_cast<int>(face->size->metrics.height >> 6);
    if (result.LineHeight <= 0) result.LineHeight = result.PixelSize;
    if (result.LineHeight > LargestGlyphSide(result.PixelSize))
        throw EInvalidFont(Message("the font's line height is %s pixels at %s px: the font is damaged",
                                   result.LineHeight, result.PixelSize));
    ChooseCharacterMap(face);
    result.Glyphs.reserve(codePoints.size());
    std::int64_t pixels = 0;
    for (const char32_t codePoint : codePoints) {
        const FT_UInt index = FT_Get_Char_Index(face.Get(), codePoint);
        if (index == 0) {
            TRenderedGlyph missing;
            missing.CodePoint = codePoint;
            missing.Missing = true;
            result.Glyphs.push_back(std::move(missing));
            continue;
        }
        result.Glyphs.push_back(RenderGlyph(face, index, codePoint, result.PixelSize, rendering));
        pixels += static_cast<std::int64_t>(result.Glyphs.back().Ink.size());
        if (pixels > kMaxBitmapPixels)
            throw EInvalidFont(Message("the glyphs take more than %s pixels: ask for fewer characters or a smaller size",
                                       kMaxBitmapPixels));
    }
    return result;
}

}  // namespace granulon
