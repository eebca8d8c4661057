#pragma once
// Display targets: the layout a display controller or a display library
// expects, by name, so that a user names the display instead of translating
// its driver's conventions into layout switches (the commonest cause of a
// garbled or mirrored picture). One table, shared by every front end.
//
// Granulon's black (colour 1 in black and white) is the set bit a driver
// lights or draws; a target whose panel stores white as the set bit
// (gxepd2) inverts, and pads its rows with that white.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Layout.h"
#include "OutputFormats.h"
#include "Reduction.h"

namespace granulon {

// What the target's panel shows of Granulon's black, the set bit: light on
// a dark panel (a one-bit OLED lights it), or ink on a light one (an LCD,
// e-paper, the Game Boy's shades of dark on light). A gray OLED lights each
// pixel as bright as its gray, white the brightest (LitGrays), so it shows
// the picture as it looks. A library's format is no panel.
enum class TPanel { LitOnDark, LitGrays, InkOnLight, None };

struct TTarget {
    std::string_view Name;
    TLayout Layout;  // Levels: the mode the target implies (a library's files: the run's)
    TPanel Panel;
    std::string_view Matches;  // the driver or library function that takes these bytes
    std::string_view Source;   // the document or source code the layout follows
    // A library's own files, which --format's value chooses among by name,
    // the first the default; their rows lay the pixels out (PixelRows) in
    // whatever levels the run asks. Empty: the general formats, in the
    // target's layout and mode.
    std::span<const TOutputFormat> Files = {};
    // The MicroPython framebuf format constant that reads these bytes
    // ("MONO_HLSB"), which a Python module names; empty: none.
    std::string_view Framebuf = {};
    // The rule by which the driver makes a colour a gray, which the run
    // takes unless --gray is given, so that a coloured picture gives the
    // driver's bytes too; none: the run's.
    std::optional<TGrayRule> Gray = {};
};

// The file a target writes for --format's choice (a row of the general
// formats): the target's own file of that name, the format itself for a
// target without files, nullptr when the target has none of that name.
const TOutputFormatRow* TargetFormat(const TTarget& target, TOutputFormat requested);

std::span<const TTarget> Targets();

// nullptr for a name that is not in the table.
const TTarget* FindTarget(std::string_view name);

// "ssd1306, sh1106, ..." in the table's order, for messages (or with
// another separator, for a list of words).
std::string TargetNames(std::string_view separator = ", ");

// The target's layout, in inverse video when `invert` (colour c becomes
// (levels - 1) - c; padding bits keep the target's value).
TLayout TargetLayout(const TTarget& target, bool invert);

// How --list-targets names the panel: "lit on dark", "lit grays", "ink on
// light", "no panel".
std::string_view PanelText(TPanel panel);

// Whether the panel shows the reduced picture as its negative: a one-bit
// OLED lights Granulon's black, so a picture's light parts stay dark unless
// --invert (`invert`); a gray OLED, which lights brightness, and an ink
// panel show a negative only with --invert.
bool PanelShowsNegative(const TTarget& target, bool invert);

// A reduced picture's grays in the opposite colours (colour c becomes
// (levels - 1) - c): what a panel that shows its negative shows.
void NegativeGrays(std::span<std::uint8_t> gray, int levels);

// What a layout amounts to in granulon-bin's own options, e.g. "--bw --pages"
// or "--bw --invert, rows padded with 1 bits"; "(the default layout)" when
// nothing is set.
std::string LayoutOptionsText(const TLayout& layout);

// What a target sets: its layout (`layout`, the target's own or in inverse
// video) as LayoutOptionsText says it, then the gray rule it sets, when
// `gray` (e.g. "--levels 16 --packed --invert --gray rec601").
std::string TargetOptionsText(const TTarget& target, const TLayout& layout, bool gray = true);

}  // namespace granulon
