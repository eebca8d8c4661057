/*
 * Holds the command line's options as one table and the rules that bind them together. Each row
 * carries an option's names, help, value choices and a small function that reads the typed value
 * into the shared parse state and returns an error message, empty when all is well. Once the
 * values are in, DecideRunKind tells what kind of run they ask for, CheckOptions looks for options
 * that contradict each other without changing the state, and FinishOptions fills in what a target
 * and the defaults settle. That order matters: the checks read the run kind from the options, and
 * FinishOptions relies on the checks having passed.
 */
#include "OptionTable.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>

#include "CharacterSet.h"
#include "CheckedSize.h"
#include "FontRenderer.h"
#include "GrayPictureWriter.h"
#include "Lz4Block.h"
#include "LvglImages.h"
#include "PictureSources.h"
#include "Refusals.h"
#include "Texts.h"

namespace granulon::cli {

namespace {

// The bound is both tested by ParseJobs and printed in the refusals of -j, so the two stay in step
// when it changes.
constexpr unsigned kMostJobs = 1024;
// Tested and printed by the row of --align. That row's help text spells out 1024 by itself and has
// to be changed along with this.
constexpr int kMostAlign = 1024;

// A whole number 0 to 255 written in decimal digits only.
std::optional<int> ParseThreshold(std::string_view text) {
    // The first character is tested because from_chars takes a leading minus for a signed type:
    // without the test "-0" would pass as 0. A plus sign or a blank is refused here too.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // All of the text has to be used up: "12a" stops at the a and is refused. "256" reads well but
    // is out of range, and a number too long for an int comes back as an error. The result is the
    // same nullopt in each case; callers ask LargerThan when they want to tell them apart.
    if (error != std::errc{} || end != text.data() + text.size() || value > 255) return std::nullopt;
    return value;
}

// A whole number from `least` on, in decimal digits only.
std::optional<int> ParseWhole(std::string_view digits, int least) {
    int value = 0;
    // As in ParseThreshold, a leading minus has to be stopped before from_chars accepts it.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number beyond an int fails here just as a stray letter does, so a caller that wants to say
    // "too large" examines the text again with NumberAbove.
    if (error != std::errc{} || end != digits.data() + digits.size() || value < least) return std::nullopt;
    return value;
}

// WIDTHxHEIGHT, each side a whole number from 1 on; with `oneSide`, either
// side may be left out (Wx, xH) and is then 0.
std::optional<TPictureSize> ParseSize(std::string_view text, bool oneSide = false) {
    // The split is at the first x: "296x128" gives "296" and "128". In "1x2x3" the second part is
    // "2x3", which ParseWhole refuses because it does not end in digits.
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const std::string_view w = text.substr(0, x), h = text.substr(x + 1);
    // True when exactly one side is missing. A lone "x" has both sides empty, so it falls through
    // to the two-sided reading below and is refused there.
    if (oneSide && w.empty() != h.empty()) {
        const auto side = ParseWhole(w.empty() ? h : w, 1);
        if (!side) return std::nullopt;
        // The 0 can stand for the side left out because a typed 0 never gets this far: ParseWhole
        // is asked for 1 or more. "400x" becomes 400 by 0, "x300" becomes 0 by 300.
        return w.empty() ? TPictureSize{0, *side} : TPictureSize{*side, 0};
    }
    const auto width = ParseWhole(w, 1);
    const auto height = ParseWhole(h, 1);
    if (!width || !height) return std::nullopt;
    return TPictureSize{*width, *height};
}

// Serves two kinds of refusal: a single number that does not fit an int, and a well-formed size
// that PictureSizeAllowed turns down. The value is therefore either one number or the whole size
// as typed.
std::string LargerThanTheLargest(const std::string& option, std::string_view value) {
    return Message("%s: %s is larger than the largest picture taken (%s pixels a side, %s in all)", option, value,
                   kMaxBitmapSide, kMaxBitmapPixels);
}

// The first of the numbers separated by `separator` that is written in
// decimal digits only and is larger than `most`, as typed: such a value is
// a whole number, refused as too large rather than as no number.
std::optional<std::string_view> NumberAbove(std::string_view text, std::uint64_t most, char separator = ',') {
    // Goes through the items one by one and passes over those that are not numbers or are small
    // enough. With "64,300,999" and a bound of 255 it returns "300". A separator of '\0' makes the
    // whole text one item, which is how the options taking a single value call it.
    while (true) {
        // find gives npos when no separator is left; the min turns that into the end of the text,
        // which the test further down uses to stop.
        const std::size_t end = std::min(text.find(separator), text.size());
        const std::string_view item = text.substr(0, end);
        std::uint64_t value = 0;
        const auto [stop, error] = std::from_chars(item.data(), item.data() + item.size(), value);
        // On overflow from_chars still moves its end pointer past all the digits, so a number of
        // thirty digits counts as digits here although it could not be stored.
        const bool digits =
            !item.empty() && item.front() >= '0' && item.front() <= '9' && stop == item.data() + item.size();
        // An overflowing number leaves the value at 0, so comparing it with the bound would miss
        // it; the error code has to be tested as well.
        if (digits && (error == std::errc::result_out_of_range || value > most)) return item;
        if (end == text.size()) return std::nullopt;
        // The separator goes too. After a trailing separator the rest is empty, is read as one
        // empty item that is no number, and ends the loop.
        text.remove_prefix(end + 1);
    }
}

// A whole number beyond any picture's side (beyond an int) in a size or a crop.
std::optional<std::string_view> TooLargeNumber(std::string_view text, char separator) {
    // Callers ask this after their own parsing has failed. It separates "99999999999x10", whose
    // first number is named as too large, from "abcx10", which gets the message about the form of
    // the value.
    return NumberAbove(text, std::numeric_limits<int>::max(), separator);
}

// option: NUMBER is larger than most, when the value holds such a number.
std::string LargerThan(std::string_view option, std::string_view value, std::uint64_t most, char separator = ',') {
    // An empty result means that size is not what is wrong with the value. Callers therefore try
    // this message first and fall back to their general one.
    const auto number = NumberAbove(value, most, separator);
    return number ? Message("%s: %s is larger than %s", option, *number, most) : std::string();
}

// --thresholds at `levels`: levels - 1 values. Four shades take three in
// any order, as they always have (the lightest test first); past four they
// ascend, so that every level is reached.
std::variant<std::vector<std::int32_t>, std::string> ThresholdsOf(std::string_view text, int levels) {
    // Returns either the values or the message that refuses them. CheckOptions calls it for the
    // message and FinishOptions calls it again for the values, both with the run's level count.
    std::vector<std::int32_t> values;
    bool numbers = true;
    for (std::string_view rest = text;;) {
        const std::size_t comma = rest.find(',');
        // When there is no comma, substr with npos takes the whole rest, so the last item needs no
        // special case. An empty item, as in "64,,192", is no number and ends the reading.
        const auto value = ParseThreshold(rest.substr(0, comma));
        if (!value) {
            numbers = false;
            break;
        }
        values.push_back(*value);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // At four levels a wrong count is reported together with wrong numbers, since "three whole
    // numbers" covers both. At other level counts a list of good numbers goes on to the message
    // below, which names the count expected.
    if (!numbers || (levels == 4 && values.size() != 3)) {
        // "64,300,192" is made of whole numbers, so it is told that 300 is larger than 255 rather
        // than that it is no list of numbers.
        if (std::string large = LargerThan("--thresholds", text, 255); !large.empty()) return large;
        if (levels == 4)
            return Message("--thresholds: '%s' is not three whole numbers from 0 to 255 separated by commas", text);
        return Message("--thresholds: '%s' is not whole numbers from 0 to 255 separated by commas", text);
    }
    // One threshold lies between each pair of neighbouring levels: 16 levels take 15, and --levels
    // 2 takes a single one, which is why the message below has a singular form.
    const auto count = static_cast<std::size_t>(levels - 1);
    if (values.size() != count)
        return Plural("--thresholds: %s levels take %s threshold, not %s",
                      "--thresholds: %s levels take %s thresholds, not %s", static_cast<unsigned long>(count), levels,
                      count, values.size());
    // Equal neighbours are refused as well as falling ones: in "16,32,32" no gray could lie
    // between the last two, and the level there would never be used. Up to four levels the order
    // is left as typed.
    if (levels > 4)
        for (std::size_t i = 1; i < values.size(); ++i)
            if (values[i] <= values[i - 1])
                return Message(
                    "--thresholds: at %s levels each threshold is larger than the one before, but %s follows %s",
                    levels, values[i], values[i - 1]);
    return values;
}

// X,Y,WIDTH,HEIGHT: whole numbers, the sides from 1 on.
std::optional<TCrop> ParseCrop(std::string_view text) {
    // Filled in the order typed: left, top, width, height. The text is shortened after each
    // number, so each pass looks at the front of what remains.
    int values[4];
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(',');
        // A comma has to follow each of the first three numbers and must not follow the fourth.
        // "0,0,10" fails at the third number for lack of a comma, "0,0,10,10,5" at the fourth for
        // having one. It also makes the remove_prefix below valid, as the comma was found.
        if ((i < 3) != (comma != std::string_view::npos)) return std::nullopt;
        // The corner may be at 0, but a width or height of 0 would keep nothing, so the last two
        // numbers start at 1.
        const auto value = ParseWhole(text.substr(0, comma), i < 2 ? 0 : 1);
        if (!value) return std::nullopt;
        values[i] = *value;
        if (i < 3) text.remove_prefix(comma + 1);
    }
    return TCrop{values[0], values[1], values[2], values[3]};
}

// Reads into an unsigned, for which from_chars does not accept a minus sign, so "-1" fails without
// a test of the first character. Both 0 and numbers above kMostJobs are refused.
std::optional<unsigned> ParseJobs(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 1 || value > kMostJobs)
        return std::nullopt;
    return value;
}

// A value that is none of the option's choices.
std::string NotAChoice(const char* option, const std::string& value, const std::vector<TChoiceText>& choices) {
    // Takes the option's bare name and adds the dashes: one for a single letter, two for a word.
    // LargerThan and ChooseGray differ in this: they are handed the name with its dashes already
    // on.
    const std::string dashed = std::string(option[1] == 0 ? "-" : "--") + option;
    if (choices.size() == 1) return Message("%s: '%s' is not %s", dashed, value, choices.front().Name);
    if (choices.size() == 2)
        return Message("%s: '%s' is not %s or %s", dashed, value, choices.front().Name, choices.back().Name);
    // Reached with three choices or more; one and two have sentences of their own above, so that
    // the message reads as a phrase rather than a list.
    return Message("%s: '%s' is not one of %s", dashed, value, JoinChoiceNames(choices));
}

// A gray: white, black or a whole number from 0 to 255.
std::string ChooseGray(const char* option, const std::string& value, std::uint8_t& gray) {
    // The branches mix int and optional<int>, so the whole expression is an optional: the two
    // names always give a value, and anything else is left to ParseThreshold, which may give none.
    const auto chosen = value == "white" ? 255 : value == "black" ? 0 : ParseThreshold(value);
    if (!chosen) {
        if (std::string large = LargerThan(option, value, 255, '\0'); !large.empty()) return large;
        return Message("%s: '%s' is not white, black or a whole number from 0 to 255", option, value);
    }
    // The cast loses nothing, as the names and ParseThreshold both stay within 0 to 255. On a
    // refusal the gray keeps the value it had.
    gray = static_cast<std::uint8_t>(*chosen);
    return {};
}

// Sets the field that a named choice stands for. On an unknown name the field is left as it was
// and the message lists the names that the same table offers, so a new entry in the table is
// accepted and listed at once.
template <class E>
std::string Choose(TChoices<E> choices, const char* option, const std::string& value, E& chosen) {
    const std::optional<E> found = ChoiceByName(choices, value);
    if (!found) return NotAChoice(option, value, ChoiceTexts(choices));
    chosen = *found;
    return {};
}

// Turns a table of choices into a function without arguments, whose address can stand in a row.
// The help, the completion words and the refusals can thus draw on one table whatever type its
// values have.
template <class E, TChoices<E> (*Table)()>
std::vector<TChoiceText> Texts() {
    return ChoiceTexts(Table());
}

using S = TParseState;
using V = const std::string&;
constexpr auto kLevels = TOptionGroup::Levels;
constexpr auto kGeometry = TOptionGroup::Geometry;
// This group is more than a heading in the help: TargetConflict and LibraryTargetConflict refuse
// each row of it that shapes the bytes and takes no argument, except --invert. A new flag placed
// here is refused beside --target without further code.
constexpr auto kLayout = TOptionGroup::Layout;
constexpr auto kOutput = TOptionGroup::Output;
constexpr auto kFonts = TOptionGroup::Fonts;
constexpr auto kRunning = TOptionGroup::Running;

// Each row gives the id, the long name, the short letter or 0, the argument's name or nullptr for
// a flag, the group, the help, whether the option shapes the bytes, the source of its possible
// values, and the function that applies it. OptionRow finds rows by id, so an id used by the
// checks needs a row here. The functions capture nothing: what they learn goes into the state
// passed to them.
const TOptionRow kRows[] = {
    // Levels
    {TOptionId::Levels, "levels", 0, "N", kLevels, "the gray levels: {}", true, Texts<int, LevelChoices>,
     [](S& s, V value) {
         // The number is kept twice: Options.Levels is what --levels itself said, for comparing
         // with --bw and with a target, and the count in the request is what the run uses.
         std::string error = Choose(LevelChoices(), "levels", value, s.Options.Levels);
         s.Options.Request.Levels.Count = s.Options.Levels;
         return error;
     }},
    {TOptionId::Bw, "bw", 0, nullptr, kLevels, "black and white instead of four shades (--levels 2)", true, nullptr,
     [](S& s, V) -> std::string {
         // Options.Levels is left alone on purpose of comparison: CheckOptions can then see that
         // "--bw --levels 4" names two different modes, while "--bw --levels 2" agrees.
         s.Options.Request.Levels.Count = 2;
         return {};
     }},
    {TOptionId::Thresholds, "thresholds", 0, "T32,T21,T10", kLevels,
     "levels - 1 thresholds, each 0 to 255: four shades\n"
     "take three (default 64,128,192); 16 levels fifteen,\n"
     "ascending (default 16,32,...,240); 256 levels 255,\n"
     "ascending (default: the gray itself)",
     true, nullptr,
     [](S& s, V value) -> std::string {
         // Read once the level count is known (ThresholdsOf).
         s.Options.Thresholds = value;
         return {};
     }},
    {TOptionId::Threshold, "threshold", 0, "TBW", kLevels, "black-and-white threshold, 0 to 255 (default 128)", true,
     nullptr,
     [](S& s, V value) -> std::string {
         const auto threshold = ParseThreshold(value);
         if (!threshold) {
             // "300" is answered with "300 is larger than 255"; "3x" or an empty value finds no
             // such number and gets the general message below.
             if (std::string large = LargerThan("--threshold", value, 255, '\0'); !large.empty()) return large;
             return Message("--threshold: '%s' is not a whole number from 0 to 255", value);
         }
         s.Options.Threshold = *threshold;
         return {};
     }},
    {TOptionId::Dither, "dither", 0, "METHOD", kLevels, "{}; the chosen thresholds still decide each level", true,
     Texts<DitherMethod, DitherChoices>,
     [](S& s, V value) { return Choose(DitherChoices(), "dither", value, s.Options.Request.Dither); }},
    {TOptionId::Gray, "gray", 0, "RULE", kLevels, "the gray the thresholds compare: {}", true,
     Texts<TGrayRule, GrayChoices>,
     [](S& s, V value) { return Choose(GrayChoices(), "gray", value, s.Options.Request.Gray); }},

    // Size and orientation
    {TOptionId::Crop, "crop", 0, "X,Y,W,H", kGeometry,
     "keep the W x H rectangle whose top left corner is at\n"
     "X,Y, in the picture's pixels (after a JPEG's EXIF\n"
     "orientation); a picture it overflows is refused",
     true, nullptr,
     [](S& s, V value) -> std::string {
         const auto crop = ParseCrop(value);
         // The text is searched for an oversized number when the crop could not be read. In
         // "0,0,99999999999,10" it finds the third number and the message names that alone, not
         // the whole crop.
         if (const auto large = crop ? std::nullopt : TooLargeNumber(value, ','))
             return LargerThanTheLargest("--crop", *large);
         if (!crop)
             return Message("--crop: '%s' is not X,Y,W,H: four whole numbers, the width and height from 1 on", value);
         s.Options.Request.Geometry.Crop = crop;
         return {};
     }},
    {TOptionId::Rotate, "rotate", 0, "DEGREES", kGeometry, "turn the picture clockwise by {}", true,
     Texts<int, RotateChoices>,
     [](S& s, V value) { return Choose(RotateChoices(), "rotate", value, s.Options.Request.Geometry.Rotate); }},
    {TOptionId::Flip, "flip", 0, "h|v", kGeometry, "mirror after the rotation: {}", true, Texts<TFlip, FlipChoices>,
     [](S& s, V value) { return Choose(FlipChoices(), "flip", value, s.Options.Request.Geometry.Flip); }},
    {TOptionId::Size, "size", 0, "WxH", kGeometry,
     "fit the picture onto a W x H canvas, the panel; Wx\n"
     "or xH: that width or height, the other side in the\n"
     "picture's aspect",
     true, nullptr,
     [](S& s, V value) -> std::string {
         // Here one side may be missing, unlike in --sheet and --decode, which call ParseSize
         // without the second argument and need both.
         const auto size = ParseSize(value, true);
         if (const auto large = size ? std::nullopt : TooLargeNumber(value, 'x'))
             return LargerThanTheLargest("--size", *large);
         if (!size) return Message("--size: '%s' is not a size WxH, Wx or xH of whole numbers from 1 on", value);
         // The numbers fit an int by now, but the size they make may still be too large, so here
         // the whole value is named rather than one number. For "400x" the question is asked with
         // a height of 0.
         if (!PictureSizeAllowed(size->Width, size->Height)) return LargerThanTheLargest("--size", value);
         // A 0 in either field marks the side that follows from the picture's aspect.
         s.Options.Request.Geometry.Width = size->Width;
         s.Options.Request.Geometry.Height = size->Height;
         return {};
     }},
    {TOptionId::Fit, "fit", 0, "MODE", kGeometry, "{}", true, Texts<TFit, FitChoices>,
     [](S& s, V value) { return Choose(FitChoices(), "fit", value, s.Options.Request.Geometry.Fit); }},
    {TOptionId::Background, "background", 0, "GRAY", kGeometry,
     "the gray of the bands: white (default), black or\n"
     "0 to 255 (--matte is the gray under transparent\n"
     "pixels)",
     true, "white black",
     [](S& s, V value) { return ChooseGray("--background", value, s.Options.Request.Geometry.Background); }},
    {TOptionId::Matte, "matte", 0, "GRAY", kGeometry,
     "the gray transparent pixels of a PNG, GIF or WebP\n"
     "are laid over: white (default), black or 0 to 255\n"
     "(black for a white icon on a transparent background)",
     true, "white black", [](S& s, V value) { return ChooseGray("--matte", value, s.Options.Request.Read.Matte); }},
    {TOptionId::Resample, "resample", 0, "KERNEL", kGeometry, "{}", true, Texts<TResample, ResampleChoices>,
     [](S& s, V value) { return Choose(ResampleChoices(), "resample", value, s.Options.Request.Geometry.Resample); }},

    // Size and orientation
    {TOptionId::NoOrient, "no-orient", 0, nullptr, kGeometry,
     "keep a JPEG photograph as stored, not turned upright\n"
     "by its EXIF orientation",
     true, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Request.Read.Orient = false;
         return {};
     }},

    // Layout of the bytes
    {TOptionId::LsbFirst, "lsb-first", 0, nullptr, kLayout, "first pixel of each byte in bit 0 (bits 1-0 packed)", true,
     nullptr,
     [](S& s, V) -> std::string {
         // This and --msb-first write the same field, so the later one would win silently.
         // CheckOptions asks which options were given, not what the field holds, and refuses the
         // pair.
         s.Options.Request.Layout.BitOrder = TBitOrder::LsbFirst;
         return {};
     }},
    {TOptionId::MsbFirst, "msb-first", 0, nullptr, kLayout,
     "first pixel of each byte in bit 7 (the default for\n"
     "rows and packed pixels; pages put the top pixel in\n"
     "bit 0 unless this is given)",
     true, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Request.Layout.BitOrder = TBitOrder::MsbFirst;
         return {};
     }},
    {TOptionId::Pages, "pages", 0, nullptr, kLayout,
     "each byte holds 8 pixels of one column, pages of 8\n"
     "rows from the top, W bytes a page; the height must\n"
     "be a multiple of 8 (SSD1306-type controllers)",
     true, nullptr,
     [](S& s, V) -> std::string {
         // --pages, --packed and --tiles share this one field, so after two of them only the last
         // can be seen in it. The checks for two layouts therefore go by the options given.
         s.Options.Request.Layout.Arrangement = TArrangement::Pages;
         return {};
     }},
    {TOptionId::Packed, "packed", 0, nullptr, kLayout,
     "four shades as one plane of 2-bit pixels, four a\n"
     "byte; the width must be a multiple of 4",
     true, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Request.Layout.Arrangement = TArrangement::Packed;
         return {};
     }},
    {TOptionId::Tiles, "tiles", 0, nullptr, kLayout,
     "8 x 8 tiles left to right, then top to bottom, each\n"
     "row of a tile one byte of each plane in turn (the\n"
     "Game Boy's 2-bit tiles); width and height multiples\n"
     "of 8",
     true, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Request.Layout.Arrangement = TArrangement::Tiles;
         return {};
     }},
    {TOptionId::Invert, "invert", 0, nullptr, kLayout, "colour c becomes (levels - 1) - c", true, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Request.Layout.Invert = true;
         return {};
     }},
    {TOptionId::Target, "target", 0, "NAME", kLayout,
     "the layout, mode and polarity that a display\n"
     "controller or library expects (--list-targets);\n"
     "only --invert may be added; an LVGL target takes\n"
     "the run's levels and writes LVGL's own files",
     true, TargetChoiceTexts,
     [](S& s, V value) -> std::string {
         // A null pointer means no target, both when the option is absent and when the name is
         // unknown; in the second case the message returned ends the matter. The target's layout
         // is not copied into the request here but in FinishOptions, so that the checks can still
         // tell what was typed.
         s.Options.Target = FindTarget(value);
         return s.Options.Target ? "" : NotAChoice("target", value, TargetChoiceTexts());
     }},
    {TOptionId::Align, "align", 0, "N", kLayout,
     "an LVGL v9 image's rows each a multiple of N bytes,\n"
     "padded with 0 (1 to 1024; default 1, no padding)",
     true, nullptr,
     [](S& s, V value) -> std::string {
         const auto align = ParseWhole(value, 1);
         // Two ways lead to "too large": 2000 is read and exceeds the bound, and a number beyond
         // an int is not read at all. LargerThan recognises both from the text; "0" and "8b" get
         // the message about the range.
         if (!align || *align > kMostAlign) {
             if (std::string large = LargerThan("--align", value, kMostAlign, '\0'); !large.empty()) return large;
             return Message("--align: '%s' is not a whole number from 1 to %s", value, kMostAlign);
         }
         s.Options.Request.Description.Align = *align;
         return {};
     }},

    // Output
    {TOptionId::Format, "format", 0, "FORMAT", kOutput,
     "{} (xbm and pbm: black and white, their own layout, only --invert applies, any width)", false, FormatChoiceTexts,
     [](S& s, V value) -> std::string {
         const TOutputFormatRow* format = FindOutputFormat(value);
         if (!format) return NotAChoice("format", value, FormatChoiceTexts());
         s.Options.Request.Format = format->Format;
         return {};
     }},
    {TOptionId::Output, "output", 'o', "OUTPUT", kOutput,
     "write exactly OUTPUT (one INPUT only, or --frames);\n"
     "- is standard output; default: INPUT with .bin, .h,\n"
     ".c (an LVGL target's), .xbm or .pbm",
     false, "<file>",
     [](S& s, V value) -> std::string {
         // The name is stored before it is tested, which does no harm because an empty one is
         // refused by the message returned. Elsewhere an empty Output means that -o was not given,
         // so an empty name could not be told from a missing option.
         s.Options.Output = value;
         return value.empty() ? Tr("-o: the output name is empty") : "";
     }},
    {TOptionId::Preview, "preview", 0, "PICTURE", kOutput,
     "also write the reduced (dithered) picture, as PNG\n"
     "when PICTURE ends in .png, else as a 24-bit BMP (one\n"
     "INPUT only; written even when the size is refused);\n"
     "with --frames, every frame side by side, 16 a row",
     false, "<file:bmp png>",
     [](S& s, V value) -> std::string {
         s.Options.Preview = value;
         return value.empty() ? Tr("--preview: the picture name is empty") : "";
     }},
    {TOptionId::Frames, "frames", 0, nullptr, kOutput,
     "every INPUT, and every frame of an animated GIF or\n"
     "WebP, one frame of one output: -o OUTPUT, or the\n"
     "first INPUT with .bin or .h; the frames one after\n"
     "another, all of one size (a C header also defines\n"
     "NAME_FRAMES, NAME_FRAME_BYTES and, for animations,\n"
     "NAME_DELAYS_MS)",
     true, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Frames = true;
         return {};
     }},
    {TOptionId::Sheet, "sheet", 0, "WxH", kOutput,
     "cut each picture into cells of W x H pixels, each a\n"
     "frame, left to right, top to bottom (implies\n"
     "--frames)",
     true, nullptr,
     [](S& s, V value) -> std::string {
         const auto size = ParseSize(value);
         if (const auto large = size ? std::nullopt : TooLargeNumber(value, 'x'))
             return LargerThanTheLargest("--sheet", *large);
         if (!size) return Message("--sheet: '%s' is not a size WxH of whole numbers from 1 on", value);
         if (!PictureSizeAllowed(size->Width, size->Height)) return LargerThanTheLargest("--sheet", value);
         s.Options.Request.Sheet = TSheetCell{size->Width, size->Height};
         // Sets the same flag as --frames, so the run becomes one of frames. The checks look at
         // which option was given to name --sheet in their messages when --frames was not typed.
         s.Options.Frames = true;
         return {};
     }},
    {TOptionId::Compress, "compress", 0, "SCHEME", kOutput,
     "{} (packbits implies --frames; rle and lz4 are for --target lvgl and lvgl-alpha)", true,
     Texts<TCompression, CompressionChoices>,
     [](S& s, V value) -> std::
                           string {
                               std::string error =
                                   Choose(CompressionChoices(), "compress", value, s.Options.Request.Compression);
                               // PackBits compresses frames, so choosing it makes a run of frames.
                               // The field is tested after Choose; an unknown scheme has left it
                               // unchanged and its message is returned below.
                               if (s.Options.Request.Compression == TCompression::PackBits) s.Options.Frames = true;
                               return error;
                           }},
    {TOptionId::UniqueTiles, "unique-tiles", 0, nullptr, kOutput,
     "the tiles layout's tiles, each distinct one once, in\n"
     "the order they first appear (rgbgfx -u); --tilemap\n"
     "places them",
     true, nullptr,
     [](S& s, V) -> std::
                     string {
                         // Set only if nothing stronger is there: --mirror-tiles includes what
                         // this option does, and must not be weakened when --unique-tiles comes
                         // after it. The result is the same in either order.
                         if (s.Options.Request.TileMatch == TTileMatch::None)
                             s.Options.Request.TileMatch = TTileMatch::Same;
                         return {};
                     }},
    {TOptionId::MirrorTiles, "mirror-tiles", 0, nullptr, kOutput,
     "as --unique-tiles, and a tile that is an earlier one\n"
     "flipped left-right, upside down or both reuses it\n"
     "(rgbgfx -m); needs --attrmap, which keeps the flips",
     true, nullptr,
     [](S& s, V) -> std::
                     string {
                         s.Options.Request.TileMatch = TTileMatch::Mirrored;
                         return {};
                     }},
    {TOptionId::Tilemap, "tilemap", 0, "FILE", kOutput,
     "with the tiles layout, also write FILE: one byte a\n"
     "tile of the picture, left to right, then top to\n"
     "bottom, the number of its tile in the output\n"
     "(rgbgfx -t); binary whatever the format; at most 256\n"
     "tiles; one INPUT only",
     false, "<file>",
     [](S& s, V value) -> std::
                           string {
                               s.Options.Tilemap = value;
                               // The request learns only that a map is wanted; where it goes stays
                               // with the options. --attrmap does the same with its own name and
                               // flag.
                               s.Options.Request.TileMap = true;
                               return value.empty() ? Tr("--tilemap: the file's name is empty") : "";
                           }},
    {TOptionId::Attrmap, "attrmap", 0, "FILE", kOutput,
     "with the tiles layout, also write FILE: the Game Boy\n"
     "Color's BG attribute byte of each tile in the tile\n"
     "map's order: bit 5 set when it shows mirrored left\n"
     "to right, bit 6 upside down, the others 0; one\n"
     "INPUT only (rgbgfx -a)",
     false, "<file>",
     [](S& s, V value) -> std::
                           string {
                               s.Options.Attrmap = value;
                               s.Options.Request.TileAttributes = true;
                               return value.empty() ? Tr("--attrmap: the file's name is empty") : "";
                           }},
    {TOptionId::Decode, "decode", 0, "WIDTHxHEIGHT", kOutput,
     "read each INPUT as a .bin of a WIDTHxHEIGHT picture\n"
     "(or the C header of one, .h: its array named after\n"
     "the file, or its only array of bytes) written with\n"
     "the same --bw and layout options, and\n"
     "write the picture it holds in gray levels to -o\n"
     "PICTURE or to INPUT with .png (.png, .pgm or .bmp\n"
     "by extension); the file size must match exactly;\n"
     "with --frames (and --compress), a .bin of frames,\n"
     "shown side by side, 16 a row; with an LVGL target,\n"
     "its image file, the size from its header (auto, or\n"
     "a WIDTHxHEIGHT it must match)",
     false, nullptr,
     [](S& s, V value) -> std::
                           string {
                               // An empty size, with a width of 0, stands for "auto". It cannot be
                               // confused with a typed size, whose sides start at 1, and
                               // CheckOptions recognises it by that width to demand an LVGL
                               // target.
                               if (value == "auto") {
                                   s.Options.Decode = TPictureSize{};  // from an LVGL image's header
                                   return {};
                               }
                               const auto size = ParseSize(value);
                               if (const auto large = size ? std::nullopt : TooLargeNumber(value, 'x'))
                                   return LargerThanTheLargest("--decode", *large);
                               if (!size)
                                   return Message(
                                       "--decode: '%s' is not a size WIDTHxHEIGHT of whole numbers from 1 on", value);
                               if (!PictureSizeAllowed(size->Width, size->Height))
                                   return LargerThanTheLargest("--decode", value);
                               s.Options.Decode = size;
                               return {};
                           }},

    // Fonts
    {TOptionId::Font, "font", 0, "FONT", kFonts,
     "convert this TrueType, OpenType, BDF or PCF font\n"
     "(through FreeType) instead of pictures; default\n"
     "output: FONT's name with -PXpx and .bin or .h, here",
     false, "<file:ttf otf otb ttc bdf pcf gz>",
     [](S& s, V value) -> std::
                           string {
                               s.Options.Font = value;
                               return value.empty() ? Tr("--font: the font's name is empty") : "";
                           }},
    {TOptionId::FontSize, "font-size", 0, "PX", kFonts,
     "pixels per em, 1 to 1024; a bitmap font's sizes are\n"
     "its strikes (default: its only one)",
     true, nullptr,
     [](S& s, V value) -> std::
                           string {
                               // Read straight into an int; the condition below takes the value
                               // only if all of it was digits and it lies from 1 to
                               // kMaxFontPixelSize. "12px" stops at the p and is refused, and a
                               // number above the bound is named by LargerThan.
                               int size = 0;
                               const auto [end, error] =
                                   std::from_chars(value.data(), value.data() + value.size(), size);
                               if (value.empty() || value.front() == '-' || error != std::errc{} ||
                                   end != value.data() + value.size() || size < 1 || size > kMaxFontPixelSize) {
                                   if (std::string large = LargerThan("--font-size", value, kMaxFontPixelSize, '\0');
                                       !large.empty())
                                       return large;
                                   return Message("--font-size: '%s' is not a whole number from 1 to %s", value,
                                                  kMaxFontPixelSize);
                               }
                               s.Options.FontSize = size;
                               return {};
                           }},
    {TOptionId::Chars, "chars", 0, "RANGES", kFonts,
     "the characters: code points and ranges, decimal or\n"
     "0x hexadecimal (32-126,0xA0-0xFF), or @FILE for the\n"
     "characters of a UTF-8 text (default 32-126)",
     true, nullptr,
     [](S& s, V value) -> std::
                           string {
                               // The characters stay as typed. For @FILE only the presence of a
                               // name is checked here; the file itself is not opened.
                               s.Options.Characters = value;
                               if (value.starts_with('@'))
                                   return value.size() == 1 ? Tr("--chars @FILE: the file's name is empty") : "";
                               // The ranges are parsed here for their error alone and the result
                               // is dropped, so that a mistake in them is reported with the other
                               // option errors.
                               const auto parsed = ParseCodePointRanges(value);
                               if (const auto* error = std::get_if<std::string>(&parsed))
                                   return Message("--chars: %s", *error);
                               return {};
                           }},
    {TOptionId::Strict, "strict", 0, nullptr, kFonts,
     "a character the font has no glyph for fails the run\n"
     "(else it is reported and kept as an empty glyph)",
     false, nullptr,
     [](S& s, V) -> std::
                     string {
                         s.Options.Strict = true;
                         return {};
                     }},

    // Running
    {TOptionId::Jobs, "jobs", 'j', "N", kRunning,
     "convert on N threads (default: one per processor); threads\n"
     "no other input takes share a big picture's rows;\n"
     "messages, outputs and exit status are those of -j 1",
     false, nullptr,
     [](S& s, V value) -> std::
                           string {
                               // "0" and "four" are answered with the allowed range, "5000" with
                               // the bound it exceeds. Without -j the field keeps its default.
                               const auto jobs = ParseJobs(value);
                               if (!jobs) {
                                   if (std::string large = LargerThan("-j", value, kMostJobs, '\0'); !large.empty())
                                       return large;
                                   return Message("-j: '%s' is not a whole number from 1 to %s", value, kMostJobs);
                               }
                               s.Options.Jobs = *jobs;
                               return {};
                           }},
    {TOptionId::Verbose, "verbose", 0, nullptr, kRunning,
     "say everything a summary shortens: every character\n"
     "a font has no glyph for",
     false, nullptr,
     [](S& s, V) -> std::
                     string {
                         s.Options.Verbose = true;
                         return {};
                     }},
    {TOptionId::Quiet, "quiet", 0, nullptr, kRunning,
     "no notes, only errors: the notes say what may\n"
     "surprise (an animation's first frame converted\n"
     "alone, a negative on a lit panel, a font's missing\n"
     "glyphs)",
     false, nullptr,
     [](S& s, V) -> std::
                     string {
                         s.Options.Quiet = true;
                         return {};
                     }},
    {TOptionId::Help, "help", 'h', nullptr, kRunning,
     "show this whole reference; -h: one screen of the\ncommon jobs and the option names", false, nullptr,
     [](S& s, V) -> std::string {
         // The long and the short form share this row, so the flag does not say which of the two
         // was typed.
         s.Options.Help = true;
         return {};
     }},
    {TOptionId::Version, "version", 0, nullptr, kRunning, "show the version", false, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Version = true;
         return {};
     }},
    {TOptionId::ListTargets, "list-targets", 0, nullptr, kRunning, "show the display targets of --target", false,
     nullptr,
     [](S& s, V) -> std::
                     string {
                         s.Options.ListTargets = true;
                         return {};
                     }},
    {TOptionId::Web, "web", 0, nullptr, kRunning,
     "show where the web page is installed: the same\n"
     "conversion in a browser, offline, with live preview",
     false, nullptr,
     [](S& s, V) -> std::
                     string {
                         s.Options.Web = true;
                         return {};
                     }},
};

// The levels the run takes: a display's target sets them once all options
// are read; a library's target (its own files) takes the options' levels.
int RunLevels(const TOptions& options) {
    // A target without files of its own is a display's, and its levels win. Asking here is
    // necessary because the checks run before FinishOptions copies those levels into the request:
    // until then the request's count may still be the default or that of --levels.
    if (options.Target && options.Target->Files.empty()) return options.Target->Layout.Levels;
    return options.Request.Levels.Count;
}

// The font is the one input: pictures, --decode and the picture formats
// have no part in it, and the monochrome rasteriser leaves nothing to
// thresholds in black and white.
std::string CheckFontOptions(const TParseState& state) {
    using enum TOptionId;
    // Reads options.Run, so the kind of run has to be stored there before the checks. Returns an
    // empty string when nothing is wrong.
    const TOptions& options = state.Options;
    if (options.Run != TRunKind::Font) {
        // Outside a font run these three would have no effect, so each is refused by name instead
        // of being ignored.
        for (const TOptionId option : {FontSize, Chars, Strict})
            if (state.WasGiven(option)) return Message("--%s is for --font", OptionRow(option).Long);
        return {};
    }
    if (!options.Inputs.empty())
        return Message("--font converts the font: no INPUT besides it (%s)", options.Inputs.front());
    if (options.Decode) return Tr("--decode reads .bin files, not fonts: not with --font");
    // DecideRunKind lets a font win over --frames, --sheet and --compress packbits, so without
    // this loop those options would be dropped in silence. The others act on a picture's pixels or
    // tiles, which a font run does not have.
    for (const TOptionId option : {Frames, Sheet, Compress, Matte, UniqueTiles, MirrorTiles, Tilemap, Attrmap})
        if (state.WasGiven(option)) return Message("--%s is for pictures: not with --font", OptionRow(option).Long);
    const TOutputFormatRow& format = OutputFormatRow(options.Request.Format);
    if (!format.Fonts)
        return Message("--font writes a font table or a GFX font: --format bin or c, not %s", format.Name);
    // At other level counts --dither passes this point, because the glyphs then have grays to
    // reduce; --threshold outside black and white is refused later by CheckOptions.
    if (RunLevels(options) == 2)
        for (const TOptionId option : {Threshold, Dither})
            if (state.WasGiven(option))
                return Message(
                    "--%s is not for a black-and-white font: FreeType's monochrome rasteriser draws each "
                    "pixel",
                    OptionRow(option).Long);
    return {};
}

// A picture's tiles kept once and their maps: the tiles layout's, of one
// picture (a map of frames or of glyphs would be a map of what?), each map
// a file of its own, and --mirror-tiles' flips kept somewhere.
std::string CheckTileOptions(const TParseState& state) {
    using enum TOptionId;
    const TOptions& options = state.Options;
    // Each of the four is refused under its own name, the first one given in this order. The run,
    // then the layout, is tested for each.
    for (const TOptionId option : {UniqueTiles, MirrorTiles, Tilemap, Attrmap}) {
        if (!state.WasGiven(option)) continue;
        const std::string named = OptionRow(option).Long;
        if (options.Run == TRunKind::Frames) {
            // A run of frames may come from --frames, from --sheet or from --compress packbits.
            // The name shown is that of an option the user typed; when the first two were not, the
            // compression is what remains.
            const TOptionId frames = state.WasGiven(Frames) ? Frames : state.WasGiven(Sheet) ? Sheet : Compress;
            return Message("--%s is for one picture's tiles: not with %s", named, Dashed(frames));
        }
        // With a target the layout has to be read from the target, since the request still holds
        // the one from the options until FinishOptions replaces it. The test after it covers the
        // run without a target.
        if (options.Target && options.Target->Layout.Arrangement != TArrangement::Tiles)
            return Message("--%s is for the tiles layout: --target %s is not tiles", named, options.Target->Name);
        if (!options.Target && options.Request.Layout.Arrangement != TArrangement::Tiles)
            return Message("--%s is for the tiles layout: add --tiles (or --target gameboy)", named);
    }
    if (state.WasGiven(MirrorTiles) && options.Attrmap.empty())
        return Tr("--mirror-tiles reuses flipped tiles: add --attrmap FILE, which keeps their flips");
    for (const TOptionId option : {Tilemap, Attrmap}) {
        if (!state.WasGiven(option)) continue;
        // Each map has a single name, so a second input would have nowhere to put its own map.
        if (options.Inputs.size() != 1) return Message("--%s needs exactly one input file", OptionRow(option).Long);
        const std::string& name = option == Tilemap ? options.Tilemap : options.Attrmap;
        // Both maps are separate binary files beside the output, and the name "-" is not taken for
        // either of them, although -o accepts it.
        if (name == kStandardInputName) return Message("--%s cannot go to standard output", OptionRow(option).Long);
    }
    return {};
}

}  // namespace

// The view is of a constant array that lives as long as the program, so callers may keep
// references to its rows.
std::span<const TOptionRow> OptionTable() { return kRows; }

// Searches by id, so the order of the rows is free to follow the help. The row found is
// dereferenced as it is: the id must have a row in the table.
const TOptionRow& OptionRow(TOptionId option) {
    return *std::find_if(std::begin(kRows), std::end(kRows), [&](const TOptionRow& row) { return row.Id == option; });
}

// Prefers the short letter where there is one: Output gives "-o" and Jobs "-j", while Frames,
// without a letter, gives "--frames".
std::string Dashed(TOptionId option) {
    const TOptionRow& row = OptionRow(option);
    return row.Short != 0 ? std::string("-") + row.Short : std::string("--") + row.Long;
}

namespace {

constexpr std::size_t kHelpWidth = 52;  // beside the option column of the help's 80

// The choices as the help lists them: "a (default), b or c", or, when they
// say something of themselves, "a (default): what; b: what".
std::string ChoiceList(const std::vector<TChoiceText>& choices) {
    // One choice with a description is enough to switch the whole list to semicolons, since commas
    // and "or" between entries would run into the descriptions.
    const bool described =
        std::any_of(choices.begin(), choices.end(), [](const TChoiceText& c) { return !c.Help.empty(); });
    std::string list;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // Without descriptions, three names come out as "a, b or c": a comma before the second,
        // "or" before the last. With two names the second is also the last, giving "a or b".
        if (i > 0) list += described ? "; " : i + 1 == choices.size() ? " or " : ", ";
        list += choices[i].Name;
        if (choices[i].Default) list += " (default)";
        if (!choices[i].Help.empty()) list.append(": ").append(choices[i].Help);
    }
    return list;
}

}  // namespace

// Fills lines greedily up to the width. `first` starts the first line and `next` each later one,
// and both count towards the width. The result has no line break at its end, and with no words at
// all it is just `first`.
std::string WrapWords(std::string_view words, std::size_t width, bool dashesJoin, std::string_view first,
                      std::string_view next) {
    std::vector<std::string> pieces;
    while (!words.empty()) {
        const std::size_t blank = words.find(' ');
        const std::string_view word = words.substr(0, blank);
        if (!word.empty()) {
            // A word with a leading dash is glued to the piece before it and can no longer be
            // parted from it: "fit or --size" becomes "fit" and "or --size". The very first word
            // has nothing before it and may still start with a dash.
            if (dashesJoin && word.front() == '-' && !pieces.empty()) pieces.back().append(" ").append(word);
            else pieces.emplace_back(word);
        }
        // Words are cut at single blanks, so a run of blanks gives empty words, which are skipped
        // above; the blanks thus shrink to one.
        words = blank == std::string_view::npos ? std::string_view{} : words.substr(blank + 1);
    }
    std::string text, line(first);
    bool started = false;  // the line holds a word
    for (const std::string& piece : pieces) {
        // The 1 is the blank before the piece. At a width of 10, "fit" followed by "or --size"
        // would need 13 and breaks. A piece longer than the width goes on a line of its own uncut,
        // because a line that holds no word yet is never ended.
        if (started && line.size() + 1 + piece.size() > width) {
            text.append(line).append("\n");
            line = next;
            started = false;
        }
        line.append(started ? " " : "").append(piece);
        started = true;
    }
    return text + line;
}

std::string TOptionValues::CompletionWords() const {
    if (Choices) return JoinChoiceNames(Choices(), " ");
    return Completion ? Completion : "";
}

std::string TOptionRow::HelpText() const {
    const std::string_view help = Help;
    // Text without the slot, or without choices to fill it, is returned as written, with the line
    // breaks placed by hand. Text with the slot is wrapped by WrapWords, which cuts at blanks
    // alone, so it should hold no line breaks of its own. Only the first slot is filled.
    const std::size_t slot = help.find("{}");
    if (slot == std::string_view::npos || !Values.Choices) return Help;
    // A word starting with '-' never starts a line, which help2man would take
    // for an option.
    return WrapWords(
        std::string(help.substr(0, slot)) + ChoiceList(Values.Choices()) + std::string(help.substr(slot + 2)),
        kHelpWidth, true);
}

namespace {

// A library's target writes its own files in the run's levels: a layout
// option beside it (but --invert), a format it has no file of, or what its
// files do not hold contradicts it.
std::string LibraryTargetConflict(const TParseState& state, const TTarget& target) {
    using enum TOptionId;
    const TOptions& options = state.Options;
    const std::string named = "--target " + std::string(target.Name);
    // --align and --target belong to the same group but take an argument, so they escape this
    // loop; --align has its own test further down, as some library targets do take it.
    for (const TOptionRow& row : OptionTable())
        if (row.Group == TOptionGroup::Layout && row.ShapesTheBytes && row.Argument == nullptr && row.Id != Invert &&
            state.WasGiven(row.Id))
            return Message("%s sets the layout: --%s is not for it (only --invert may be added)", named, row.Long);
    // Null when the target has no file in the chosen format. FinishOptions repeats this call and
    // uses the result without a test, which is valid only because the run is refused here.
    const TOutputFormatRow* file = TargetFormat(target, options.Request.Format);
    if (!file) {
        // The target's formats are put into the shape of choices just to have JoinChoiceNames list
        // them; the descriptions stay empty.
        std::vector<TChoiceText> names;
        for (const TOutputFormat format : target.Files) names.push_back({OutputFormatRow(format).Name, {}});
        return Message("%s writes --format %s: not %s", named, JoinChoiceNames(names, " or "),
                       OutputFormatRow(options.Request.Format).Name);
    }
    if (options.Run == TRunKind::Font) return Message("%s writes pictures: not with --font", named);
    if (options.Frames && options.Decode) return Message("%s: --decode reads one picture a file, not --frames", named);
    // A format without a function for frames leaves this member null, so the table of formats
    // decides which files may hold them.
    if (options.Frames && !file->WriteFrames)
        return Message("%s writes frames to a C file of descriptors (--format c): not --format %s", named, file->Name);
    const auto kind = LvglFileKind(file->Format);
    // False as well when the format is no LVGL file at all, so the two options below are refused
    // in that case too.
    const bool v9 = kind && kind->Version == TLvglVersion::V9;
    if (!v9 && state.WasGiven(Align)) return Message("--align is for LVGL v9's stride: %s has none", named);
    if (!v9 && state.WasGiven(Compress))
        return Message("--compress is for LVGL v9's images: %s has no compressed images", named);
    // The compressor depends on how the program was built, so the same command line may pass in
    // one build and be refused in another. Asking now gives a clear message before anything is
    // converted.
    if (options.Request.Compression == TCompression::Lz4 && !Lz4Compressor())
        return Tr("--compress lz4: this granulon-bin is built without LZ4");
    return {};
}

// A target sets the layout and the mode: a layout option beside it (but
// --invert, inverse video), the other mode, a format with a layout of its
// own, or a --decode size it cannot take contradicts it.
std::string TargetConflict(const TParseState& state, const TTarget& target) {
    using enum TOptionId;
    const TOptions& options = state.Options;
    const std::string named = "--target " + std::string(target.Name);
    // A library's target takes the run's levels, so the comparisons of levels and thresholds below
    // would be wrong for it. It has its own set of checks.
    if (!target.Files.empty()) return LibraryTargetConflict(state, target);
    // The first option of this kind in table order is the one named. Going through the table means
    // that the list of layout flags is not repeated here.
    for (const TOptionRow& row : OptionTable())
        if (row.Group == TOptionGroup::Layout && row.ShapesTheBytes && row.Argument == nullptr && row.Id != Invert &&
            state.WasGiven(row.Id))
            return Message("%s sets the layout: --%s is not for it (only --invert may be added)", named, row.Long);
    // Only a typed --levels is compared. The default count may differ from the target's and is no
    // contradiction; FinishOptions replaces it.
    if (state.WasGiven(Levels) && options.Levels != target.Layout.Levels)
        return Message("%s is %s levels: --levels %s is not for it", named, target.Layout.Levels, options.Levels);
    if (target.Layout.Levels == 4) {
        if (state.WasGiven(Bw)) return Message("%s is four shades: --bw is not for it", named);
        if (state.WasGiven(Threshold)) return Message("%s is four shades: --threshold is for black and white", named);
    } else if (target.Layout.Levels == 2) {
        // A black-and-white target has one threshold, which --threshold sets, so the list for more
        // shades is turned away with a pointer to it.
        if (state.WasGiven(Thresholds))
            return Message("%s is black and white: --thresholds is for four shades (use --threshold)", named);
    } else {
        // 16 and 256 levels take --thresholds, one fewer than the levels.
        if (state.WasGiven(Bw)) return Message("%s is %s levels: --bw is not for it", named, target.Layout.Levels);
        if (state.WasGiven(Threshold))
            return Message("%s is %s levels: --threshold is for black and white", named, target.Layout.Levels);
    }
    const TOutputFormatRow& format = OutputFormatRow(options.Request.Format);
    // Such a format fixes the arrangement of its rows itself, which leaves no room for the
    // target's layout.
    if (format.OwnRows) return Message("--format %s has its own layout: not with --target", format.Name);
    // The request does not hold the target's layout yet, so it is made here, with the run's
    // --invert, just to ask whether the size fits. The reason for a refusal is given after the
    // target's name.
    if (options.Decode) {
        const TLayout layout = TargetLayout(target, options.Request.Layout.Invert);
        if (const auto refusal = LayoutSizeRefusal(layout, options.Decode->Width, options.Decode->Height))
            return Message("--decode %sx%s: %s takes no such size: %s", options.Decode->Width, options.Decode->Height,
                           named, SizeRefusalText(*refusal));
    }
    return {};
}

}  // namespace

// The order of the tests is the precedence: a font wins over --decode, and --decode over plain
// frames. Combinations that make no sense still get a kind here and are refused by CheckOptions,
// which needs the answer stored in options.Run.
TRunKind DecideRunKind(const TOptions& options) {
    if (!options.Font.empty()) return TRunKind::Font;
    if (options.Decode) return options.Frames ? TRunKind::DecodeFrames : TRunKind::Decode;
    return options.Frames ? TRunKind::Frames : TRunKind::Pictures;
}

// Returns the message of the first contradiction found, or an empty string. The order of the tests
// therefore decides which message the user sees when several apply: a target's conflicts come
// before the general ones, and those of the tile options nearly last.
std::string CheckOptions(const TParseState& state) {
    using enum TOptionId;
    const TOptions& options = state.Options;
    const TConversionRequest& request = options.Request;
    const TOutputFormatRow& format = OutputFormatRow(request.Format);
    // A one-bit target implies --bw; a library's target takes the run's levels.
    const bool bw =
        state.WasGiven(Bw) || (options.Target && options.Target->Files.empty() && options.Target->Layout.Levels == 2);
    // Taken from RunLevels rather than the request, so that a display target's own level count is
    // the one tested below.
    const int levels = RunLevels(options);
    const bool libraryTarget = options.Target && !options.Target->Files.empty();
    if (state.WasGiven(Align) && !libraryTarget) return Tr("--align is for --target lvgl and lvgl-alpha");
    // The scheme is read from the request, and its name is looked up again in the table of
    // choices, so the message shows the spelling that the option accepts.
    if ((request.Compression == TCompression::Rle || request.Compression == TCompression::Lz4) && !libraryTarget)
        return Message("--compress %s is for --target lvgl and lvgl-alpha",
                       ChoiceName(CompressionChoices(), request.Compression));
    // The reverse of the test above: PackBits packs frames, which an LVGL file does not store that
    // way.
    if (request.Compression == TCompression::PackBits && libraryTarget)
        return Message("--compress packbits is for frames: --target %s takes rle or lz4", options.Target->Name);
    if (options.Decode) {
        // The .bin holds levels already: nothing that chooses them applies.
        if (state.WasGiven(Format) && request.Format != TOutputFormat::Bin)
            return Message("--decode reads .bin files: --format %s is not for it", format.Name);
        // Each option that would choose or change pixels is refused by name, as its effect would
        // be lost: decoding shows what the file holds.
        if (state.WasGiven(Dither)) return Tr("--dither is not for --decode: the .bin holds the levels already");
        for (const TOptionId option : {Thresholds, Threshold})
            if (state.WasGiven(option))
                return Message("%s is not for --decode: the .bin holds the levels already", Dashed(option));
        for (const TOptionId option : {Gray, Crop, Rotate, Flip, Size, Fit, Background, Matte, Resample})
            if (state.WasGiven(option))
                return Message("--%s is not for --decode: the .bin holds the picture as it is", OptionRow(option).Long);
        if (!options.Preview.empty()) return Tr("--preview is not for --decode: -o names the picture");
        if (state.WasGiven(Sheet)) return Tr("--sheet is not for --decode: the .bin holds the frames already cut");
        if (state.WasGiven(NoOrient)) return Tr("--no-orient is not for --decode: a .bin has no orientation");
        for (const TOptionId option : {UniqueTiles, MirrorTiles, Tilemap, Attrmap})
            if (state.WasGiven(option))
                return Message("--%s is not for --decode: it reads every tile as it is", OptionRow(option).Long);
        // The picture's format comes from the extension of the output name, so a name such as
        // "out.txt" is refused. An empty name is left to the default, and "-" has no extension to
        // judge by.
        if (!options.Output.empty() && options.Output != kStandardInputName && !GrayPictureFormatOf(options.Output))
            return Message("--decode writes a .png, .pgm or .bmp picture, not %s", options.Output);
    }
    if (options.Target)
        if (std::string conflict = TargetConflict(state, *options.Target); !conflict.empty()) return conflict;
    // A width of 0 is the mark that "--decode auto" leaves. Raw bytes carry no size, so it needs a
    // target whose files have a header to read it from.
    if (options.Decode && options.Decode->Width == 0 && !(options.Target && !options.Target->Files.empty()))
        return Tr(
            "--decode auto reads an LVGL image's size from its header: add --target lvgl (or lvgl-alpha, lvgl8, "
            "lvgl8-alpha)");
    // Without a canvas nothing is fitted: these would silently do nothing.
    if (!state.WasGiven(Size))
        for (const TOptionId option : {Fit, Background, Resample})
            if (state.WasGiven(option))
                return Message("--%s is for --size: without a size nothing is fitted", OptionRow(option).Long);
    // The two modes keep separate thresholds, as in the program; a threshold
    // of the mode not chosen would silently do nothing, which in a build
    // script is almost certainly a mistake.
    if (const std::string font = CheckFontOptions(state); !font.empty()) return font;
    // Compares with Options.Levels, which holds the number typed; the request's count may have
    // been overwritten by whichever option came last. "--bw --levels 2" says the same thing twice
    // and is accepted.
    if (state.WasGiven(Bw) && state.WasGiven(Levels) && options.Levels != 2)
        return Message("--bw is --levels 2: not with --levels %s", options.Levels);
    // --levels 2 alone does not set `bw`, so --thresholds is then not refused here but read below,
    // where a single value is expected.
    if (bw && state.WasGiven(Thresholds)) return Tr("--thresholds is for four shades, not with --bw");
    if (levels != 2 && state.WasGiven(Threshold)) return Tr("--threshold is for black and white: add --bw");
    // The list can be judged only now, when the level count is settled. Just the message is used;
    // FinishOptions parses the same text again with the same count and counts on success.
    if (state.WasGiven(Thresholds))
        if (const auto thresholds = ThresholdsOf(options.Thresholds, levels);
            const auto* error = std::get_if<std::string>(&thresholds))
            return *error;
    // A font run has no inputs, since CheckFontOptions has already refused any given beside the
    // font.
    if (options.Inputs.empty() && options.Run != TRunKind::Font) return Tr("no input file");
    // --frames makes one output of all the inputs; a font is one input.
    const bool oneOutput =
        options.Inputs.size() == 1 || options.Run == TRunKind::Frames || options.Run == TRunKind::Font;
    // One name cannot serve several outputs: with two pictures converted apart, the second would
    // overwrite the first.
    if (!oneOutput && !options.Output.empty()) return Tr("-o needs exactly one input file (or --frames)");
    if (!oneOutput && !options.Preview.empty()) return Tr("--preview needs exactly one input file (or --frames)");
    if (options.Frames && !format.WriteFrames) {
        // options.Frames does not tell who set it, so the option to name is found among those
        // typed, as in CheckTileOptions.
        const TOptionId named = state.WasGiven(Frames) ? Frames : state.WasGiven(Sheet) ? Sheet : Compress;
        return Message("%s writes frames to bin, c or python files: not --format %s", Dashed(named), format.Name);
    }
    // Tested for each input, so that an empty argument, perhaps from an unset variable in a
    // script, is reported as such and not as a file that cannot be opened.
    for (const std::string& input : options.Inputs)
        if (input.empty()) return Tr("an input file name is empty");
    // The stream is used up by the first reading, so a second "-" would find nothing left. One "-"
    // among named files is accepted.
    if (std::count(options.Inputs.begin(), options.Inputs.end(), kStandardInputName) > 1)
        return Tr("standard input (-) can be read only once");
    if (options.Preview == kStandardInputName) return Tr("--preview cannot go to standard output");
    if (state.WasGiven(Quiet) && state.WasGiven(Verbose))
        return Tr("--quiet and --verbose contradict each other: choose one");
    // The field keeps just the later of the two, so the contradiction can be seen only from which
    // options were given.
    if (state.WasGiven(LsbFirst) && state.WasGiven(MsbFirst))
        return Tr("--lsb-first and --msb-first contradict each other: choose one");
    if (state.WasGiven(Packed) && state.WasGiven(Bw)) return Tr("--packed is for four shades, not with --bw");
    // Bit planes are for 2 and 4 levels: past them pixels are packed.
    for (const TOptionId planes : {Pages, Tiles})
        if (state.WasGiven(planes) && levels > 4)
            return Message("--%s holds bit planes, for 2 and 4 levels: %s levels are packed pixels",
                           OptionRow(planes).Long, levels);
    if (state.WasGiven(Packed) && state.WasGiven(Pages)) return Tr("--packed and --pages are two layouts: choose one");
    // --pages with --packed was refused just above; this covers the two pairs that include
    // --tiles, so no two of the three layouts can be combined.
    for (const TOptionId other : {Pages, Packed})
        if (state.WasGiven(Tiles) && state.WasGiven(other))
            return Message("--tiles and --%s are two layouts: choose one", OptionRow(other).Long);
    // Comes after the tests for two layouts, so that "--tiles --pages --unique-tiles" is told
    // about the two layouts and not that the tiles layout is missing.
    if (std::string tiles = CheckTileOptions(state); !tiles.empty()) return tiles;
    // --format xbm and pbm: one bit a pixel, rows in their own order.
    switch (FormatConflict(request.Format, RequestedLayout(request))) {
        // Every other test has passed by now, so this is the answer that lets the run go on to
        // FinishOptions.
        case TFormatConflict::None: break;
        case TFormatConflict::BlackAndWhiteOnly:
            return Message("--format %s is black and white only: add --bw", format.Name);
        case TFormatConflict::OwnLayout:
            return Message("--format %s has its own layout: only --invert applies to it", format.Name);
    }
    return {};
}

// To be called once, after CheckOptions has returned an empty message: it uses results that were
// tested there without testing them again, and for a display target it appends to the description
// of the options, which a second call would lengthen again.
void FinishOptions(TParseState& state) {
    TOptions& options = state.Options;
    TConversionRequest& request = options.Request;
    if (options.Target && !options.Target->Files.empty()) {
        // The file's own rows in the run's levels (FormatLayout).
        request.Format = TargetFormat(*options.Target, request.Format)->Format;
        // The description of the output gets its own copy of the scheme together with the
        // compressor. The compressor is set whatever the scheme; that it exists for lz4 was
        // checked in LibraryTargetConflict.
        request.Description.Compression = request.Compression;
        request.Description.Lz4 = Lz4Compressor();
    } else if (options.Target) {
        // The whole layout is replaced by the target's and only the inversion is carried over, as
        // it is the one layout flag allowed beside a target.
        request.Layout = TargetLayout(*options.Target, request.Layout.Invert);
        // Has to be set before the thresholds are chosen below, which go by this count: a target
        // of 16 levels needs fifteen of them even though --levels was not given.
        request.Levels.Count = options.Target->Layout.Levels;
        request.Description.Framebuf = options.Target->Framebuf;
        // A target may bring its own rule for turning colours to gray, but a typed --gray wins
        // over it. The same flag goes to TargetOptionsText, so that the description is made
        // knowing whose rule applies.
        const bool targetGray = options.Target->Gray && !state.WasGiven(TOptionId::Gray);
        if (targetGray) request.Gray = *options.Target->Gray;
        request.Description.Options +=
            " (that is " + TargetOptionsText(*options.Target, request.Layout, targetGray) + ")";
    }
    const int levels = request.Levels.Count;
    // The defaults for the count go in first and are replaced below when the user gave values. Of
    // the two options, --threshold counts for black and white alone. std::get would throw if the
    // list were refused, which cannot happen here because CheckOptions read the same text at the
    // same level count.
    request.Levels.Thresholds = DefaultLevels(levels).Thresholds;
    if (state.WasGiven(TOptionId::Thresholds))
        request.Levels.Thresholds = std::get<std::vector<std::int32_t>>(ThresholdsOf(options.Thresholds, levels));
    else if (levels == 2 && state.WasGiven(TOptionId::Threshold)) request.Levels.Thresholds = {options.Threshold};
}

}  // namespace granulon::cli
