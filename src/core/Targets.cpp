/*
 * Keeps a constant table of display targets, each tying a name to the byte layout a driver or
 * controller reads, the kind of panel, and the source that layout follows. A caller finds a row by
 * name, then passes it on to get the layout with the run's inversion worked in, the file to write
 * for a requested format, or the layout spelled out as command-line options. Other functions tell
 * whether the panel would show the picture as a negative, and turn grays into their opposites. The
 * table never changes at run time, so pointers to its rows stay valid throughout.
 */
#include "Targets.h"

#include <algorithm>
#include <array>

#include "Choices.h"

namespace granulon {

namespace {

using A = TArrangement;
using O = TBitOrder;
using P = TPanel;

// Black and white pages of 8 rows, the top pixel in bit 0, set = lit.
constexpr TLayout kPages{2, A::Pages};

// A gray OLED's RAM holds each pixel's brightness in 4 bits (15 the
// brightest: white), two pixels a byte; which nibble takes the first pixel
// is the controller's (and its re-map setting's).
constexpr TLayout kGrayFirstHigh{16, A::Packed, O::Natural, true};
// The same brightness with the nibbles swapped: a white pixel followed by a black one is 0x0F here
// and 0xF0 in kGrayFirstHigh.
constexpr TLayout kGrayFirstLow{16, A::Packed, O::LsbFirst, true};

using F = TOutputFormat;
// The files an LVGL target writes in place of the general formats. TargetFormat searches such a
// list by Name, not by enumerator, so two entries of one list must differ in Name for both to be
// reachable.
constexpr TOutputFormat kLvgl[] = {F::LvglBin, F::LvglC};
constexpr TOutputFormat kLvglAlpha[] = {F::LvglAlphaBin, F::LvglAlphaC};
constexpr TOutputFormat kLvgl8[] = {F::Lvgl8Bin, F::Lvgl8C};
constexpr TOutputFormat kLvgl8Alpha[] = {F::Lvgl8AlphaBin, F::Lvgl8AlphaC};

// An LVGL target's layout is its files' (PixelRows), its levels the run's.
constexpr TLayout kLvglRows{4};

// As long as its rows: a new target is one row, no count to keep.
constexpr TTarget kTargets[] = {
    {"ssd1306", kPages, P::LitOnDark, "luma.oled ssd1306.display()",
     "SSD1306 datasheet (Solomon Systech), 8.7 Graphic Display Data RAM and 10.1.3 horizontal addressing"},
    {"sh1106", kPages, P::LitOnDark, "luma.oled sh1106.display()",
     "SH1106 datasheet (Sino Wealth), Display Data RAM: 132 x 64 bits in 8 pages; luma writes each "
     "page of a 128-pixel panel from column 2"},
    {"ssd1309", kPages, P::LitOnDark, "luma.oled ssd1309.display()",
     "SSD1309 datasheet (Solomon Systech), Graphic Display Data RAM, laid out as the SSD1306's"},
    // luma.oled's greyscale devices turn a pixel into (306 R + 601 G + 117 B)
    // >> 14: the high four bits of the Rec. 601 gray, the level the
    // reduction to 16 grays gives it.
    {"ssd1322",
     kGrayFirstHigh,
     P::LitGrays,
     "luma.oled ssd1322.display()",
     "luma.oled greyscale_device._render_greyscale() with the ssd1322's nibble_order 0: 4 bits of brightness "
     "a pixel, the first of a byte in bits 7-4, as luma's re-map (A0 14 11) lays the SSD1322's RAM out",
     {},
     {},
     TGrayRule::Rec601},
    {"ssd1325",
     kGrayFirstLow,
     P::LitGrays,
     "luma.oled ssd1325.display()",
     "luma.oled greyscale_device._render_greyscale() with the ssd1325's nibble_order 1: 4 bits of brightness "
     "a pixel, the first of a byte in bits 3-0, as luma's re-map (A0 50) lays the SSD1325's RAM out",
     {},
     {},
     TGrayRule::Rec601},
    {"ssd1327",
     kGrayFirstLow,
     P::LitGrays,
     "luma.oled ssd1327.display()",
     "luma.oled greyscale_device._render_greyscale() with the ssd1327's nibble_order 1: 4 bits of brightness "
     "a pixel, the first of a byte in bits 3-0, as luma's re-map (A0 53) lays the SSD1327's RAM out",
     {},
     {},
     TGrayRule::Rec601},
    {"ssd1362",
     kGrayFirstLow,
     P::LitGrays,
     "luma.oled ssd1362.display()",
     "luma.oled greyscale_device._render_greyscale() with the ssd1362's nibble_order 1: 4 bits of brightness "
     "a pixel, the first of a byte in bits 3-0, as luma's re-map (A0 43) lays the SSD1362's RAM out",
     {},
     {},
     TGrayRule::Rec601},
    {"pcd8544", kPages, P::InkOnLight, "luma.lcd pcd8544.display()",
     "PCD8544 datasheet (Philips), DDRAM of 6 banks of 84 bytes, horizontal addressing (V = 0)"},
    {"st7567", kPages, P::InkOnLight, "luma.lcd st7567.display()",
     "ST7567 datasheet (Sitronix), Display Data RAM: pages of 8 rows, one byte a column"},
    {"uc1701x", kPages, P::InkOnLight, "luma.lcd uc1701x.display()",
     "UC1701x datasheet (UltraChip), Display Data RAM: pages of 8 rows, one byte a column"},
    {"xbm",
     {2, A::Rows, O::LsbFirst, false, true},
     P::None,
     "u8g2 drawXBM(), Adafruit GFX drawXBitmap()",
     "X11 bitmap format (XReadBitmapFile): the leftmost pixel in bit 0; Adafruit_GFX.cpp drawXBitmap()"},
    {"adafruit-gfx",
     {2, A::Rows, O::MsbFirst, false, true},
     P::None,
     "Adafruit GFX drawBitmap()",
     "Adafruit_GFX.cpp drawBitmap(): byteWidth = (w + 7) / 8, the leftmost pixel in bit 0x80"},
    {"gxepd2",
     {2, A::Rows, O::MsbFirst, true, true, true},
     P::InkOnLight,
     "GxEPD2 writeImage() of black-and-white panels",
     "GxEPD2 _writeImage() of its black-and-white drivers (e.g. GxEPD2_154_D67): whole padded bytes "
     "into a controller RAM where 1 is white"},
    {"gameboy",
     {4, A::Tiles},
     P::InkOnLight,
     "Game Boy tile data (background, window, sprites)",
     "Pan Docs, Tile Data: 16 bytes a tile, each row the colour's low bits then its high bits, "
     "the leftmost pixel in bit 7"},
    {"lvgl", kLvglRows, P::None, "LVGL v9 lv_image_set_src(): I1, I2, I4, L8 by the levels",
     "LVGL v9 src/draw/lv_image_dsc.h (lv_image_header_t, lv_image_dsc_t), src/misc/lv_color.h "
     "(lv_color_format_t), scripts/LVGLImage.py (palette, stride, RLE and LZ4 payloads)",
     kLvgl},
    {"lvgl-alpha", kLvglRows, P::None, "LVGL v9 lv_image_set_src(), recoloured: A1, A2, A4, A8 by the levels",
     "LVGL v9 src/draw/lv_image_dsc.h, src/misc/lv_color.h (LV_COLOR_FORMAT_A1 ... A8), scripts/LVGLImage.py",
     kLvglAlpha},
    {"lvgl8", kLvglRows, P::None, "LVGL v8 lv_img_set_src(): INDEXED_1BIT, 2BIT, 4BIT, 8BIT by the levels",
     "LVGL v8 src/draw/lv_img_buf.h (lv_img_header_t, lv_img_dsc_t, lv_img_cf_t)", kLvgl8},
    {"lvgl8-alpha", kLvglRows, P::None,
     "LVGL v8 lv_img_set_src(), recoloured: ALPHA_1BIT, 2BIT, 4BIT, 8BIT by the levels",
     "LVGL v8 src/draw/lv_img_buf.h (LV_IMG_CF_ALPHA_1BIT ... 8BIT)", kLvgl8Alpha},
    // MicroPython's framebuf takes any size: rows, or pages, padded to whole
    // bytes, so len(DATA) is what FrameBuffer(buf, w, h, format) reads. Its
    // gray formats are brightness, 0 black, hence the inversion.
    {"framebuf-mono-vlsb",
     {2, A::Pages, O::Natural, false, true},
     P::None,
     "MicroPython framebuf.FrameBuffer(buf, w, h, framebuf.MONO_VLSB)",
     "MicroPython extmod/modframebuf.c mvlsb_getpixel(): byte (y >> 3) * stride + x, the top pixel in bit 0, "
     "the last page padded",
     {},
     "MONO_VLSB"},
    {"framebuf-mono-hlsb",
     {2, A::Rows, O::MsbFirst, false, true},
     P::None,
     "MicroPython framebuf.FrameBuffer(buf, w, h, framebuf.MONO_HLSB)",
     "MicroPython extmod/modframebuf.c mono_horiz_getpixel(): rows padded to 8 pixels, the leftmost pixel "
     "in bit 7",
     {},
     "MONO_HLSB"},
    {"framebuf-mono-hmsb",
     {2, A::Rows, O::LsbFirst, false, true},
     P::None,
     "MicroPython framebuf.FrameBuffer(buf, w, h, framebuf.MONO_HMSB)",
     "MicroPython extmod/modframebuf.c mono_horiz_getpixel(): rows padded to 8 pixels, the leftmost pixel "
     "in bit 0",
     {},
     "MONO_HMSB"},
    {"framebuf-gs2-hmsb",
     {4, A::Packed, O::LsbFirst, true, true},
     P::None,
     "MicroPython framebuf.FrameBuffer(buf, w, h, framebuf.GS2_HMSB)",
     "MicroPython extmod/modframebuf.c gs2_hmsb_getpixel(): rows padded to 4 pixels, the leftmost pixel "
     "in bits 1-0, 0 black to 3 white",
     {},
     "GS2_HMSB"},
    {"framebuf-gs4-hmsb",
     {16, A::Packed, O::Natural, true, true},
     P::None,
     "MicroPython framebuf.FrameBuffer(buf, w, h, framebuf.GS4_HMSB)",
     "MicroPython extmod/modframebuf.c gs4_hmsb_getpixel(): rows padded to 2 pixels, the leftmost pixel "
     "in bits 7-4, 0 black to 15 white",
     {},
     "GS4_HMSB"},
    {"framebuf-gs8",
     {256, A::Packed, O::Natural, true, true},
     P::None,
     "MicroPython framebuf.FrameBuffer(buf, w, h, framebuf.GS8)",
     "MicroPython extmod/modframebuf.c gs8_getpixel(): a byte a pixel, 0 black to 255 white",
     {},
     "GS8"},
    // 4-gray e-paper: the drivers' 2-bit buffer and the two RAM writes they
    // make of it, both brightness (3 white), hence the inversion.
    {"gxepd2-4g",
     {4, A::Packed, O::Natural, true, true},
     P::InkOnLight,
     "GxEPD2_4G writeImage_4G(bitmap, 2, ...), drawImage_4G()",
     "GxEPD2_4G GxEPD2_290_T5::writeImage_4G() with bpp 2: (w + 3) / 4 bytes a row, the leftmost pixel in bits "
     "7-6 (mask 0xC0), 3 white, 2 light gray (from grey1 0x80), 1 dark gray, 0 black"},
    {"waveshare-4gray",
     {4, A::Packed, O::Natural, true},
     P::InkOnLight,
     "Waveshare EPD_2IN9_V2_4GrayDisplay(Image), EPD_3IN7_4Gray_Display(Image)",
     "Waveshare e-Paper EPD_2in9_V2.c EPD_2IN9_V2_4GrayDisplay(), EPD_3in7.c EPD_3IN7_4Gray_Display(): 4 pixels "
     "a byte, the leftmost in bits 7-6, 0xC0 white, 0x80 gray1, 0x40 gray2, 0x00 black"},
    // The panels' RAM bits differ: the 2.9-inch V2's are Granulon's own two
    // planes, the 3.7-inch's their inverse.
    {"waveshare-2in9-4gray-ram",
     {4, A::Rows, O::Natural, false},
     P::InkOnLight,
     "the RAM of Waveshare's 2.9-inch V2 in 4 grays",
     "Waveshare e-Paper EPD_2in9_V2.c EPD_2IN9_V2_4GrayDisplay(): what it writes, 8 pixels a byte from bit 7, "
     "first to RAM 0x24 (black and gray1 set), then to RAM 0x26 (black and gray2 set)"},
    {"waveshare-3in7-4gray-ram",
     {4, A::Rows, O::Natural, true},
     P::InkOnLight,
     "the RAM of Waveshare's 3.7-inch in 4 grays",
     "Waveshare e-Paper EPD_3in7.c EPD_3IN7_4Gray_Display(): what it writes, 8 pixels a byte from bit 7, first "
     "to RAM 0x24 (white and gray2 set), then to RAM 0x26 (white and gray1 set)"},
};

}  // namespace

std::span<const TTarget> Targets() { return kTargets; }

// Compares the whole name, case included, and takes the first match, so a second row of the same
// name would never be found. The result points into the table and must not be freed; it is nullptr
// when no row has the name.
const TTarget* FindTarget(std::string_view name) {
    const auto it =
        std::find_if(std::begin(kTargets), std::end(kTargets), [&](const TTarget& t) { return t.Name == name; });
    return it == std::end(kTargets) ? nullptr : &*it;
}

// The names in table order, with the separator between them only: none before the first or after
// the last.
std::string TargetNames(std::string_view separator) {
    std::string names;
    for (const TTarget& target : kTargets) {
        if (!names.empty()) names += separator;
        names += target.Name;
    }
    return names;
}

// There is no default case, so GCC's and Clang's -Wswitch can point out an enumerator that is
// missing here. None leaves the switch and shares the final return.
std::string_view PanelText(TPanel panel) {
    switch (panel) {
        case TPanel::LitOnDark: return "lit on dark";
        case TPanel::LitGrays: return "lit grays";
        case TPanel::InkOnLight: return "ink on light";
        case TPanel::None: break;
    }
    return "no panel";
}

// `invert` is the run's own option, the one given to TargetLayout, and not the Invert of the
// resulting layout. Several rows already carry an inversion of their own, so passing the resulting
// flag would give the wrong answer for them.
bool PanelShowsNegative(const TTarget& target, bool invert) {
    switch (target.Panel) {
        // These layouts set a bit for a black pixel, and a set bit lights up, so the picture is a
        // negative until the run inverts it.
        case TPanel::LitOnDark: return !invert;
        case TPanel::LitGrays:
        // Here the row's layout already shows black as dark and white as light, so it is the run's
        // inversion that makes the negative.
        case TPanel::InkOnLight: return invert;
        case TPanel::None: break;
    }
    return false;
}

// Swaps each gray for the one equally far from the other end of the scale, in place. The bytes
// must already be reduced to `levels`, because a value that is not one of those grays has no entry
// of its own in the table and becomes 0.
void NegativeGrays(std::span<std::uint8_t> gray, int levels) {
    const auto last = static_cast<unsigned>(levels - 1);
    std::array<std::uint8_t, 256> opposite{};
    // With 4 levels, last is 3: colour 0 takes the gray of colour 3, and colour 1 that of colour
    // 2. Building the table first leaves one lookup a byte, however long the picture is.
    for (unsigned c = 0; c <= last; ++c) opposite[GrayOfColour(c, levels)] = GrayOfColour(last - c, levels);
    for (std::uint8_t& g : gray) g = opposite[g];
}

// Turns the requested format into the one this target really writes. A target without files of its
// own takes the request as it is; otherwise the request's Name selects among the target's files,
// so that one --format value can lead to different files for different targets. The result is
// nullptr when the target has no file of that name, which the caller must test.
const TOutputFormatRow* TargetFormat(const TTarget& target, TOutputFormat requested) {
    const TOutputFormatRow& asked = OutputFormatRow(requested);
    if (target.Files.empty()) return &asked;
    for (const TOutputFormat format : target.Files)
        if (OutputFormatRow(format).Name == asked.Name) return &OutputFormatRow(format);
    return nullptr;
}

// Works on a copy, so the table's row keeps its own setting.
TLayout TargetLayout(const TTarget& target, bool invert) {
    TLayout layout = target.Layout;
    // Unequal flags mean inverted: a row that is inverted already, such as ssd1322, becomes
    // uninverted when the run asks for inversion too. PadOnes is left alone, so the padding bits
    // do not follow the flip.
    layout.Invert = layout.Invert != invert;
    return layout;
}

// Spells a layout as the options that would ask for it, naming only what departs from the default.
// Four levels, the rows arrangement and the natural bit order therefore add nothing. The ssd1325
// row gives "--levels 16 --lsb-first --packed --invert".
std::string LayoutOptionsText(const TLayout& layout) {
    std::string text;
    // Puts a blank before each option but the first, so the order of the calls below is the order
    // in the text.
    auto add = [&text](const char* option) {
        if (!text.empty()) text += ' ';
        text += option;
    };
    if (layout.Levels == 2) add("--bw");
    // Any count above 4 other than 16 is written as 256, which relies on the layout holding one of
    // the permitted level counts.
    if (layout.Levels > 4) add(layout.Levels == 16 ? "--levels 16" : "--levels 256");
    if (layout.BitOrder == TBitOrder::LsbFirst) add("--lsb-first");
    // Only pages put the first pixel in bit 0 by nature, so only there does MsbFirst change
    // anything worth naming. The adafruit-gfx row, MsbFirst in rows, gets no bit-order option.
    if (layout.BitOrder == TBitOrder::MsbFirst && layout.Arrangement == TArrangement::Pages) add("--msb-first");
    switch (layout.Arrangement) {
        case TArrangement::Pages: add("--pages"); break;
        case TArrangement::Packed: add("--packed"); break;
        case TArrangement::Tiles: add("--tiles"); break;
        case TArrangement::Rows: break;
    }
    if (layout.Invert) add("--invert");
    // Padding is told in words after a comma, not as an option: the gxepd2 row gives "--bw
    // --invert, rows padded with 1 bits". A layout with nothing before it starts with the words
    // themselves.
    if (layout.PadRows) {
        if (!text.empty()) text += ", ";
        const char* what = layout.Arrangement == TArrangement::Pages ? "pages" : "rows";
        text += what + std::string(layout.PadOnes ? " padded with 1 bits" : " padded with 0 bits");
    }
    // Reached with empty text by waveshare-2in9-4gray-ram, for one: 4 levels in plain rows,
    // neither inverted nor padded.
    return text.empty() ? "(the default layout)" : text;
}

// Takes the layout separately from the target, so that a caller can pass the one TargetLayout
// made, with the run's inversion in it, and not the row's own.
std::string TargetOptionsText(const TTarget& target, const TLayout& layout, bool gray) {
    std::string text = LayoutOptionsText(layout);
    // Gray is optional and must be tested before it is read. In the table the four 16-level OLED
    // rows set it, and none of them pads, so the option directly follows the layout's options.
    if (gray && target.Gray) text += " --gray " + std::string(ChoiceName(GrayChoices(), *target.Gray));
    return text;
}

}  // namespace granulon
