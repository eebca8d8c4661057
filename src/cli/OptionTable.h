#pragma once
// Every option of granulon-bin, described once. getopt's table, the help
// text (and from it the man page), the C header's list of the options that
// shaped its bytes and the bash completion's value lists are all made from
// these rows, so an option is added by adding its row and its effect.
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "Options.h"

namespace granulon::cli {

// The sections of the help text, in the order they are shown.
enum class TOptionGroup { Levels, Geometry, Layout, Output, Running };

// What is parsed so far: the options, and which were given (by long name),
// for the checks that look at several options together.
struct TParseState {
    TOptions& Options;
    std::set<std::string_view> Given;
    bool WasGiven(std::string_view longName) const { return Given.contains(longName); }
};

struct TOptionRow {
    const char* Long;        // without the leading "--"
    char Short;              // 0: none
    const char* Argument;    // the value's name in the help; nullptr: the option takes no value
    TOptionGroup Group;
    // The help, wrapped to fit beside the option column of 80 columns: lines
    // separated by '\n', continued lines never starting with '-'.
    const char* Help;
    bool ShapesTheBytes;     // named in a C header's comment
    // What bash completes after the option: the values themselves
    // ("none floyd-steinberg"), "<file>" for any file, "<file:bmp png>" for
    // files with those extensions; nullptr for something to type.
    const char* Completion;
    // Takes the option's value (empty for a flag) into the options; returns
    // a usage error, or an empty string.
    std::string (*Apply)(TParseState& state, const std::string& value);
};

std::span<const TOptionRow> OptionTable();

// The checks between options once all are read; a usage error or "".
std::string CheckOptions(const TParseState& state);

// What the options decide together, once checked: a target's layout and
// mode, and the C header's note of what the target sets.
void FinishOptions(TParseState& state);

}  // namespace granulon::cli
