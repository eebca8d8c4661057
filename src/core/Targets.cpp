#include "Targets.h"

#include <algorithm>
#include <array>

namespace granulon {

namespace {

using A = TArrangement;
using O = TBitOrder;
using P = TPanel;

// Black and white pages of 8 rows, the top pixel in bit 0, set = lit.
constexpr TLayout kPages{2, A::Pages};

using F = TOutputFormat;
constexpr TOutputFormat kLvgl[] = {F::LvglBin, F::LvglC};
constexpr TOutputFormat kLvglAlpha[] = {F::LvglAlphaBin, F::LvglAlphaC};
constexpr TOutputFormat kLvgl8[] = {F::Lvgl8Bin, F::Lvgl8C};
constexpr TOutputFormat kLvgl8Alpha[] = {F::Lvgl8AlphaBin, F::Lvgl8AlphaC};

// An LVGL target's layout is its files' (PixelRows), its levels the run's.
constexpr TLayout kLvglRows{4};

constexpr std::array<TTarget, 14> kTargets{{
    {"ssd1306", kPages, P::LitOnDark, "luma.oled ssd1306.display()",
     "SSD1306 datasheet (Solomon Systech), 8.7 Graphic Display Data RAM and 10.1.3 horizontal addressing"},
    {"sh1106", kPages, P::LitOnDark, "luma.oled sh1106.display()",
     "SH1106 datasheet (Sino Wealth), Display Data RAM: 132 x 64 bits in 8 pages; luma writes each "
     "page of a 128-pixel panel from column 2"},
    {"ssd1309", kPages, P::LitOnDark, "luma.oled ssd1309.display()",
     "SSD1309 datasheet (Solomon Systech), Graphic Display Data RAM, laid out as the SSD1306's"},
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
}};

}  // namespace

std::span<const TTarget> Targets() { return kTargets; }

const TTarget* FindTarget(std::string_view name) {
    const auto it = std::find_if(kTargets.begin(), kTargets.end(), [&](const TTarget& t) { return t.Name == name; });
    return it == kTargets.end() ? nullptr : &*it;
}

std::string TargetNames(std::string_view separator) {
    std::string names;
    for (const TTarget& target : kTargets) {
        if (!names.empty()) names += separator;
        names += target.Name;
    }
    return names;
}

std::string_view PanelText(TPanel panel) {
    switch (panel) {
        case TPanel::LitOnDark: return "lit on dark";
        case TPanel::InkOnLight: return "ink on light";
        case TPanel::None: break;
    }
    return "no panel";
}

bool PanelShowsNegative(const TTarget& target, bool invert) {
    if (target.Panel == TPanel::None) return false;
    return (target.Panel == TPanel::LitOnDark) != invert;
}

void NegativeGrays(std::span<std::uint8_t> gray, int levels) {
    const auto last = static_cast<unsigned>(levels - 1);
    std::array<std::uint8_t, 256> opposite{};
    for (unsigned c = 0; c <= last; ++c) opposite[GrayOfColour(c, levels)] = GrayOfColour(last - c, levels);
    for (std::uint8_t& g : gray) g = opposite[g];
}

const TOutputFormatRow* TargetFormat(const TTarget& target, TOutputFormat requested) {
    const TOutputFormatRow& asked = OutputFormatRow(requested);
    if (target.Files.empty()) return &asked;
    for (const TOutputFormat format : target.Files)
        if (OutputFormatRow(format).Name == asked.Name) return &OutputFormatRow(format);
    return nullptr;
}

TLayout TargetLayout(const TTarget& target, bool invert) {
    TLayout layout = target.Layout;
    layout.Invert = layout.Invert != invert;
    return layout;
}

std::string LayoutOptionsText(const TLayout& layout) {
    std::string text;
    auto add = [&text](const char* option) {
        if (!text.empty()) text += ' ';
        text += option;
    };
    if (layout.Levels == 2) add("--bw");
    if (layout.Levels > 4) add(layout.Levels == 16 ? "--levels 16" : "--levels 256");
    if (layout.BitOrder == TBitOrder::LsbFirst) add("--lsb-first");
    if (layout.BitOrder == TBitOrder::MsbFirst && layout.Arrangement == TArrangement::Pages) add("--msb-first");
    switch (layout.Arrangement) {
        case TArrangement::Pages: add("--pages"); break;
        case TArrangement::Packed: add("--packed"); break;
        case TArrangement::Tiles: add("--tiles"); break;
        case TArrangement::Rows: break;
    }
    if (layout.Invert) add("--invert");
    if (layout.PadRows) {
        if (!text.empty()) text += ", ";
        text += layout.PadOnes ? "rows padded with 1 bits" : "rows padded with 0 bits";
    }
    return text.empty() ? "(the default layout)" : text;
}

}  // namespace granulon
