#pragma once
// Every option of granulon-bin, described once. getopt's table, the help
// text (and from it the man page), the C header's list of the options that
// shaped its bytes and the bash completion's value lists are all made from
// these rows, so an option is added by adding its row and its effect.
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Choices.h"
#include "Options.h"

namespace granulon::cli {

// The sections of the help text, in the order they are shown.
enum class TOptionGroup { Levels, Geometry, Layout, Output, Fonts, Running };

// Every option, for the checks that name one: a misspelt name does not
// build. One row each in OptionTable().
enum class TOptionId {
    Levels,
    Bw,
    Thresholds,
    Threshold,
    Dither,
    Gray,
    Crop,
    Rotate,
    Flip,
    Size,
    Fit,
    Background,
    Matte,
    Resample,
    NoOrient,
    LsbFirst,
    MsbFirst,
    Pages,
    Packed,
    Tiles,
    Invert,
    Target,
    Align,
    Format,
    Output,
    Preview,
    Frames,
    Sheet,
    Compress,
    UniqueTiles,
    MirrorTiles,
    Tilemap,
    Attrmap,
    Decode,
    Font,
    FontSize,
    Chars,
    Strict,
    Jobs,
    Verbose,
    Quiet,
    Help,
    Version,
    ListTargets,
    Web,
};

// What is parsed so far: the options, and which were given, for the checks
// that look at several options together.
struct TParseState {
    TOptions& Options;
    std::set<TOptionId> Given;
    bool WasGiven(TOptionId option) const { return Given.contains(option); }
};

// What an option's value may be: one of a choice table's names (Choices.h),
// which the help, the completion, the error message and the web page's
// selects all list; or only what bash completes after the option: words
// ("white black"), "<file>" for any file, "<file:bmp png>" for files with
// those extensions; or nothing to offer (something to type).
struct TOptionValues {
    std::vector<TChoiceText> (*Choices)() = nullptr;
    const char* Completion = nullptr;
    constexpr TOptionValues(std::nullptr_t) {}
    constexpr TOptionValues(const char* completion) : Completion(completion) {}
    constexpr TOptionValues(std::vector<TChoiceText> (*choices)()) : Choices(choices) {}
    // The words bash completes; empty for something to type.
    std::string CompletionWords() const;
};

struct TOptionRow {
    TOptionId Id;
    const char* Long;      // without the leading "--"
    char Short;            // 0: none
    const char* Argument;  // the value's name in the help; nullptr: the option takes no value
    TOptionGroup Group;
    // The help, wrapped to fit beside the option column of 80 columns: lines
    // separated by '\n', continued lines never starting with '-'. "{}"
    // stands for the choices, listed from their table (the help is then
    // wrapped whole).
    const char* Help;
    bool ShapesTheBytes;  // named in a C header's comment
    TOptionValues Values;
    // Takes the option's value (empty for a flag) into the options; returns
    // a usage error, or an empty string.
    std::string (*Apply)(TParseState& state, const std::string& value);
    // The help's lines, "{}" made the list of the choices.
    std::string HelpText() const;
};

std::span<const TOptionRow> OptionTable();
const TOptionRow& OptionRow(TOptionId option);
// The option as typed: "--dither", "-j".
std::string Dashed(TOptionId option);

// Words in lines of at most `width` characters, the first line starting with
// `first`, the others with `next`; with `dashesJoin`, a word starting with
// '-' stays on the line of the word before it. No line break at the end.
std::string WrapWords(std::string_view words, std::size_t width, bool dashesJoin = false, std::string_view first = {},
                      std::string_view next = {});

// What the run does, from the options once all are read.
TRunKind DecideRunKind(const TOptions& options);

// The checks between options once all are read (and the kind of run
// decided); a usage error or "".
std::string CheckOptions(const TParseState& state);

// What the options decide together, once checked: a target's layout and
// mode, and the C header's note of what the target sets.
void FinishOptions(TParseState& state);

}  // namespace granulon::cli
