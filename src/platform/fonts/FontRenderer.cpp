#include "FontRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <string>
#include <string_view>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H

#include "Bitmap.h"
#include "Texts.h"

namespace granulon {

namespace {

// FreeType's causes that a damaged or forged font meets, in our words
// (FreeType's own, which the catalogue translates).
constexpr TLibraryText kFreeTypeTexts[] = {
    {FT_Err_Unknown_File_Format, N_("unknown file format")},
    {FT_Err_Invalid_File_Format, N_("broken file")},
    {FT_Err_Invalid_Argument, N_("invalid argument")},
    {FT_Err_Unimplemented_Feature, N_("unimplemented feature")},
    {FT_Err_Invalid_Table, N_("broken table")},
    {FT_Err_Invalid_Offset, N_("broken offset within table")},
    {FT_Err_Array_Too_Large, N_("array allocation size too large")},
    {FT_Err_Invalid_Glyph_Index, N_("invalid glyph index")},
    {FT_Err_Invalid_Glyph_Format, N_("unsupported glyph image format")},
    {FT_Err_Cannot_Render_Glyph, N_("cannot render this glyph format")},
    {FT_Err_Invalid_Outline, N_("invalid outline")},
    {FT_Err_Invalid_Composite, N_("invalid composite glyph")},
    {FT_Err_Too_Many_Hints, N_("too many hints")},
    {FT_Err_Invalid_Pixel_Size, N_("invalid pixel size")},
    {FT_Err_Out_Of_Memory, N_("out of memory")},
    {FT_Err_Invalid_Stream_Seek, N_("invalid stream seek")},
    {FT_Err_Invalid_Stream_Skip, N_("invalid stream skip")},
    {FT_Err_Invalid_Stream_Read, N_("invalid stream read")},
    {FT_Err_Invalid_Stream_Operation, N_("invalid stream operation")},
    {FT_Err_Invalid_Frame_Operation, N_("invalid frame operation")},
    {FT_Err_Invalid_Frame_Read, N_("invalid frame read")},
    {FT_Err_Raster_Overflow, N_("raster overflow")},
    {FT_Err_Invalid_Opcode, N_("invalid opcode")},
    {FT_Err_Too_Few_Arguments, N_("too few arguments")},
    {FT_Err_Stack_Overflow, N_("stack overflow")},
    {FT_Err_Code_Overflow, N_("code overflow")},
    {FT_Err_Bad_Argument, N_("bad argument")},
    {FT_Err_Divide_By_Zero, N_("division by zero")},
    {FT_Err_Invalid_Reference, N_("invalid reference")},
    {FT_Err_Execution_Too_Long, N_("execution context too long")},
    {FT_Err_Table_Missing, N_("SFNT font table missing")},
    {FT_Err_Horiz_Header_Missing, N_("horizontal header (hhea) table missing")},
    {FT_Err_Locations_Missing, N_("locations (loca) table missing")},
    {FT_Err_Name_Table_Missing, N_("name table missing")},
    {FT_Err_CMap_Table_Missing, N_("character map (cmap) table missing")},
    {FT_Err_Hmtx_Table_Missing, N_("horizontal metrics (hmtx) table missing")},
    {FT_Err_Post_Table_Missing, N_("PostScript (post) table missing")},
    {FT_Err_Invalid_Horiz_Metrics, N_("invalid horizontal metrics")},
    {FT_Err_Invalid_CharMap_Format, N_("invalid character map (cmap) format")},
    {FT_Err_Invalid_PPem, N_("invalid ppem value")},
    {FT_Err_Missing_Bitmap, N_("missing bitmap in strike")},
    {FT_Err_Syntax_Error, N_("opcode syntax error")},
    {FT_Err_Stack_Underflow, N_("argument stack underflow")},
    {FT_Err_Glyph_Too_Big, N_("glyph too big for hinting")},
    {FT_Err_Missing_Startfont_Field, N_("`STARTFONT' field missing")},
    {FT_Err_Missing_Font_Field, N_("`FONT' field missing")},
    {FT_Err_Missing_Size_Field, N_("`SIZE' field missing")},
    {FT_Err_Missing_Fontboundingbox_Field, N_("`FONTBOUNDINGBOX' field missing")},
    {FT_Err_Missing_Chars_Field, N_("`CHARS' field missing")},
    {FT_Err_Missing_Startchar_Field, N_("`STARTCHAR' field missing")},
    {FT_Err_Missing_Encoding_Field, N_("`ENCODING' field missing")},
    {FT_Err_Missing_Bbx_Field, N_("`BBX' field missing")},
    {FT_Err_Bbx_Too_Big, N_("`BBX' too big")},
    {FT_Err_Corrupted_Font_Header, N_("font header corrupted or missing fields")},
    {FT_Err_Corrupted_Font_Glyphs, N_("font glyphs corrupted or missing fields")},
};

// The cause of a FreeType error in the run's words; FreeType's own text
// for a code the table lacks, whether or not the library was built with
// its error strings.
std::string ErrorText(FT_Error error) {
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST \
    { 0, nullptr }        \
    }                     \
    ;
    static const struct {
        int code;
        const char* text;
    } kErrors[] =
#include FT_ERRORS_H
        for (const auto& entry : kErrors) if (entry.text != nullptr && entry.code == error) return LibraryCause(
            kFreeTypeTexts, error, {}, "FreeType", entry.text);
    return Message("FreeType error %s", error);
}

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view signature) {
    return bytes.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin(),
                      [](char s, std::uint8_t b) { return static_cast<std::uint8_t>(s) == b; });
}

// The kind of font the first bytes announce (marked by N_ where it has
// words to translate); nullptr when they announce none.
const char* FontKind(std::span<const std::uint8_t> font) {
    using namespace std::string_view_literals;
    if (StartsWith(font, "\0\1\0\0"sv) || StartsWith(font, "true"sv)) return "TrueType";
    if (StartsWith(font, "OTTO"sv)) return "OpenType";
    if (StartsWith(font, "ttcf"sv)) return N_("TrueType collection");
    if (StartsWith(font, "wOFF"sv) || StartsWith(font, "wOF2"sv)) return "WOFF";
    if (StartsWith(font, "STARTFONT"sv)) return "BDF";
    if (StartsWith(font, "\1fcp"sv)) return "PCF";
    if (StartsWith(font, "\x1f\x8b"sv)) return N_("gzip-compressed");
    if (StartsWith(font, "%!PS-AdobeFont"sv) || StartsWith(font, "%!FontType1"sv) || StartsWith(font, "\x80\x01"sv))
        return "Type 1";
    return nullptr;
}

// How far a TrueType or OpenType font's table directory says its tables
// reach, when that is past the end of the file (or the directory itself
// is); 0 otherwise.
std::uint64_t TablesReachPastTheEnd(std::span<const std::uint8_t> font) {
    const char* kind = FontKind(font);
    if (kind == nullptr || (std::string_view(kind) != "TrueType" && std::string_view(kind) != "OpenType")) return 0;
    if (font.size() < 12) return 12;
    const std::uint64_t tables = std::uint64_t{font[4]} << 8 | font[5];
    const std::uint64_t directory = 12 + 16 * tables;
    if (font.size() < directory) return directory;
    std::uint64_t reach = 0;
    for (std::uint64_t t = 0; t < tables; ++t) {
        const auto entry = static_cast<std::size_t>(12 + 16 * t);
        reach = std::max(reach, std::uint64_t{BigEndian32(font, entry + 8)} + BigEndian32(font, entry + 12));
    }
    return reach > font.size() ? reach : 0;
}

// A BDF font ends with its ENDFONT line.
bool BdfWithoutItsEnd(std::span<const std::uint8_t> font) {
    const char* kind = FontKind(font);
    if (kind == nullptr || std::string_view(kind) != "BDF") return false;
    const std::string_view text(reinterpret_cast<const char*>(font.data()), font.size());
    return text.find("ENDFONT") == std::string_view::npos;
}

bool EndsEarly(std::span<const std::uint8_t> font) {
    return TablesReachPastTheEnd(font) != 0 || BdfWithoutItsEnd(font);
}

// Why FreeType fails on a font whose first bytes say what it is: cut
// short, when its own structure shows so, else damaged (FreeType's cause).
std::string DamagedFontText(std::span<const std::uint8_t> font, const std::string& cause) {
    const char* kind = FontKind(font);
    if (kind == nullptr) return Message("the font is damaged: %s", cause);
    if (BdfWithoutItsEnd(font))
        return Message("the BDF font ends early: its %s bytes hold no ENDFONT line (%s)", font.size(), cause);
    if (const std::uint64_t reach = TablesReachPastTheEnd(font))
        return Message("the %s font ends early: its tables reach byte %s, the file has %s (%s)", Tr(kind), reach,
                       font.size(), cause);
    return Message("the %s font is damaged: %s", Tr(kind), cause);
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
    explicit TFace(std::span<const std::uint8_t> font) : font_(font) {
        FT_Library library = nullptr;
        if (const FT_Error error = FT_Init_FreeType(&library))
            throw EInvalidFont(Message("FreeType cannot start: %s", ErrorText(error)));
        library_.reset(library);
        FT_Face face = nullptr;
        const FT_Error error = FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face);
        face_.reset(face);
        if (font.empty()) throw EInvalidFont(Tr("the font file is empty"));
        if (!error) return;
        // No driver took it and nothing says it is a font: another kind of file.
        const bool noDriver = error == FT_Err_Unknown_File_Format || error == FT_Err_Invalid_Stream_Operation ||
                              error == FT_Err_Invalid_Stream_Read;
        if (noDriver && FontKind(font) == nullptr)
            throw EInvalidFont(Tr("not a font FreeType reads (TrueType, OpenType, BDF, PCF)"));
        throw EInvalidFont(DamagedFontText(font, ErrorText(error)));
    }

    std::span<const std::uint8_t> Bytes() const { return font_; }

    FT_Library Library() const { return library_.get(); }
    FT_Face operator->() const { return face_.get(); }
    FT_Face Get() const { return face_.get(); }

private:
    std::span<const std::uint8_t> font_;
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
        const unsigned char* row =
            source->buffer + static_cast<std::ptrdiff_t>(source->pitch >= 0 ? y * source->pitch
                                                                            : (glyph.Height - 1 - y) * -source->pitch);
        std::uint8_t* ink = glyph.Ink.data() + w * static_cast<std::size_t>(y);
        if (source->pixel_mode == FT_PIXEL_MODE_MONO) {
            for (std::size_t x = 0; x < w; ++x) ink[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
        } else {
            for (std::size_t x = 0; x < w; ++x)
                ink[x] = static_cast<std::uint8_t>(std::min(row[x], static_cast<unsigned char>(levels)) * 255 / levels);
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
    // A font cut short says so: FreeType reads its tables only as glyphs need them.
    auto fail = [&](const char* pattern, FT_Error error) {
        if (EndsEarly(face.Bytes())) throw EInvalidFont(DamagedFontText(face.Bytes(), ErrorText(error)));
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
    if (std::labs(slot->bitmap_left) > largest || std::labs(slot->bitmap_top) > largest || advance < 0 ||
        advance > largest)
        throw EInvalidFont(
            Message("the glyph of %s lies %s, %s pixels from the pen and moves it %s: the font is damaged",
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
            throw EInvalidFont(Message(
                "the glyphs take more than %s pixels: ask for fewer characters or a smaller size", kMaxBitmapPixels));
    }
    return result;
}

}  // namespace granulon
