#pragma once
// Display targets: the layout a display controller or a display library
// expects, by name, so that a user names the display instead of translating
// its driver's conventions into layout switches (the commonest cause of a
// garbled or mirrored picture). One table, shared by every front end.
//
// Granulon's black (colour 1 in black and white) is the set bit a driver
// lights or draws; a target whose panel stores white as the set bit
// (gxepd2) inverts, and pads its rows with that white.
#include <span>
#include <string>
#include <string_view>

#include "Layout.h"

namespace granulon {

struct TTarget {
    std::string_view Name;
    TLayout Layout;             // FourShades: the mode the target implies
    std::string_view Matches;   // the driver or library function that takes these bytes
    std::string_view Source;    // the document or source code the layout follows
    // The MicroPython framebuf format constant that reads these bytes
    // ("MONO_HLSB"), which a Python module names; empty: none.
    std::string_view Framebuf = {};
};

std::span<const TTarget> Targets();

// nullptr for a name that is not in the table.
const TTarget* FindTarget(std::string_view name);

// "ssd1306, sh1106, ..." in the table's order, for messages (or with
// another separator, for a list of words).
std::string TargetNames(std::string_view separator = ", ");

// The target's layout, in inverse video when `invert` (colour c becomes
// (levels - 1) - c; padding bits keep the target's value).
TLayout TargetLayout(const TTarget& target, bool invert);

// What a layout amounts to in granulon-bin's own options, e.g. "--bw --pages"
// or "--bw --invert, rows padded with 1 bits"; "(the default layout)" when
// nothing is set.
std::string LayoutOptionsText(const TLayout& layout);

}  // namespace granulon
