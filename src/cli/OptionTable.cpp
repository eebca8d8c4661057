#include "OptionTable.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "CheckedSize.h"
#include "GrayPictureWriter.h"

namespace granulon::cli {

namespace {

constexpr unsigned kMostJobs = 1024;

// A whole number 0 to 255 written in decimal digits only.
std::optional<int> ParseThreshold(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > 255) return std::nullopt;
    return value;
}

// WIDTHxHEIGHT, each side a whole number from 1 on.
std::optional<TPictureSize> ParseSize(std::string_view text) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto side = [](std::string_view digits) -> std::optional<int> {
        int value = 0;
        if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc{} || end != digits.data() + digits.size() || value < 1) return std::nullopt;
        return value;
    };
    const auto width = side(text.substr(0, x));
    const auto height = side(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return TPictureSize{*width, *height};
}

std::optional<unsigned> ParseJobs(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 1 ||
        value > kMostJobs)
        return std::nullopt;
    return value;
}

// The target names as words, for the completion.
const char* TargetWords() {
    static const std::string words = TargetNames(" ");
    return words.c_str();
}

std::string WithoutFullStop(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

using S = TParseState;
using V = const std::string&;
constexpr auto kLevels = TOptionGroup::Levels;
constexpr auto kLayout = TOptionGroup::Layout;
constexpr auto kOutput = TOptionGroup::Output;
constexpr auto kRunning = TOptionGroup::Running;

const TOptionRow kRows[] = {
    // Levels
    {"bw", 0, nullptr, kLevels, "black and white instead of four shades", true, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Request.Settings.FourShades = false;
         return {};
     }},
    {"thresholds", 0, "T32,T21,T10", kLevels, "four-shade thresholds, each 0 to 255 (default 64,128,192)", true,
     nullptr,
     [](S& s, V value) -> std::string {
         std::optional<int> values[3];
         std::string_view rest = value;
         for (int i = 0; i < 3; ++i) {
             const std::size_t comma = i < 2 ? rest.find(',') : std::string_view::npos;
             if (i < 2 && comma == std::string_view::npos) break;
             values[i] = ParseThreshold(rest.substr(0, comma));
             if (!values[i]) break;
             rest = i < 2 ? rest.substr(comma + 1) : std::string_view{};
         }
         if (!values[0] || !values[1] || !values[2])
             return "--thresholds: '" + value + "' is not three whole numbers from 0 to 255 separated by commas";
         TConversionSettings& settings = s.Options.Request.Settings;
         settings.Threshold32 = *values[0];
         settings.Threshold21 = *values[1];
         settings.Threshold10 = *values[2];
         return {};
     }},
    {"threshold", 0, "TBW", kLevels, "black-and-white threshold, 0 to 255 (default 128)", true, nullptr,
     [](S& s, V value) -> std::string {
         const auto threshold = ParseThreshold(value);
         if (!threshold) return "--threshold: '" + value + "' is not a whole number from 0 to 255";
         s.Options.Request.Settings.ThresholdBW = *threshold;
         return {};
     }},
    {"dither", 0, "METHOD", kLevels,
     "none (default), floyd-steinberg, atkinson or bayer;\n"
     "the chosen thresholds still decide each level",
     true, "none floyd-steinberg atkinson bayer",
     [](S& s, V value) -> std::string {
         const auto method = DitherMethodByName(value);
         if (!method) return "--dither: '" + value + "' is not one of none, floyd-steinberg, atkinson, bayer";
         s.Options.Request.Dither = *method;
         return {};
     }},

    // Layout of the bytes
    {"lsb-first", 0, nullptr, kLayout, "first pixel of each byte in bit 0 (bits 1-0 packed)", true, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Request.Layout.BitOrder = TBitOrder::LsbFirst;
         return {};
     }},
    {"msb-first", 0, nullptr, kLayout,
     "first pixel of each byte in bit 7 (the default for\n"
     "rows and packed pixels; pages put the top pixel in\n"
     "bit 0 unless this is given)",
     true, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Request.Layout.BitOrder = TBitOrder::MsbFirst;
         return {};
     }},
    {"pages", 0, nullptr, kLayout,
     "each byte holds 8 pixels of one column, pages of 8\n"
     "rows from the top, W bytes a page; the height must\n"
     "be a multiple of 8 (SSD1306-type controllers)",
     true, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Request.Layout.Arrangement = TArrangement::Pages;
         return {};
     }},
    {"packed", 0, nullptr, kLayout,
     "four shades as one plane of 2-bit pixels, four a\n"
     "byte; the width must be a multiple of 4",
     true, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Request.Layout.Arrangement = TArrangement::Packed;
         return {};
     }},
    {"tiles", 0, nullptr, kLayout,
     "8 x 8 tiles left to right, then top to bottom, each\n"
     "row of a tile one byte of each plane in turn (the\n"
     "Game Boy's 2-bit tiles); width and height multiples\n"
     "of 8",
     true, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Request.Layout.Arrangement = TArrangement::Tiles;
         return {};
     }},
    {"invert", 0, nullptr, kLayout, "colour c becomes (levels - 1) - c", true, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Request.Layout.Invert = true;
         return {};
     }},
    {"target", 0, "NAME", kLayout,
     "the layout, mode and polarity that a display\n"
     "controller or library expects (--list-targets);\n"
     "only --invert may be added",
     true, TargetWords(),
     [](S& s, V value) -> std::string {
         s.Options.Target = FindTarget(value);
         if (!s.Options.Target) return "--target: '" + value + "' is not one of " + TargetNames();
         return {};
     }},

    // Output
    {"format", 0, "FORMAT", kOutput,
     "bin (default): the raw bytes; c: a C header holding\n"
     "them; xbm: an X11 bitmap; pbm: a netpbm P4 picture\n"
     "(xbm and pbm: black and white, their own layout,\n"
     "only --invert applies, any width)",
     false, "bin c xbm pbm",
     [](S& s, V value) -> std::string {
         const auto format = ParseOutputFormat(value);
         if (!format) return "--format: '" + value + "' is not one of bin, c, xbm, pbm";
         s.Options.Request.Format = *format;
         return {};
     }},
    {"output", 'o', "OUTPUT", kOutput,
     "write exactly OUTPUT (one INPUT only); - is standard\n"
     "output; default: INPUT with .bin, .h, .xbm or .pbm",
     false, "<file>",
     [](S& s, V value) -> std::string {
         s.Options.Output = value;
         return value.empty() ? "-o: the output name is empty" : "";
     }},
    {"preview", 0, "PICTURE", kOutput,
     "also write the reduced (dithered) picture, as PNG\n"
     "when PICTURE ends in .png, else as a 24-bit BMP (one\n"
     "INPUT only; written even when the size is refused)",
     false, "<file:bmp png>",
     [](S& s, V value) -> std::string {
         s.Options.Preview = value;
         return value.empty() ? "--preview: the picture name is empty" : "";
     }},
    {"decode", 0, "WIDTHxHEIGHT", kOutput,
     "read each INPUT as a .bin of a WIDTHxHEIGHT picture\n"
     "written with the same --bw and layout options, and\n"
     "write the picture it holds in gray levels to -o\n"
     "PICTURE or to INPUT with .png (.png, .pgm or .bmp\n"
     "by extension); the file size must match exactly",
     false, nullptr,
     [](S& s, V value) -> std::string {
         const auto size = ParseSize(value);
         if (!size) return "--decode: '" + value + "' is not a size WIDTHxHEIGHT of whole numbers from 1 on";
         if (!PictureSizeAllowed(size->Width, size->Height))
             return "--decode: " + value + " is larger than the largest picture taken (" +
                    std::to_string(kMaxBitmapSide) + " pixels a side, " + std::to_string(kMaxBitmapPixels) +
                    " in all)";
         s.Options.Decode = size;
         return {};
     }},

    // Running
    {"jobs", 'j', "N", kRunning,
     "convert on N threads (default: one per processor);\n"
     "messages, outputs and exit status are those of -j 1",
     false, nullptr,
     [](S& s, V value) -> std::string {
         const auto jobs = ParseJobs(value);
         if (!jobs) return "-j: '" + value + "' is not a whole number from 1 to " + std::to_string(kMostJobs);
         s.Options.Jobs = *jobs;
         return {};
     }},
    {"help", 0, nullptr, kRunning, "show this help", false, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Help = true;
         return {};
     }},
    {"version", 0, nullptr, kRunning, "show the version", false, nullptr,
     [](S& s, V) -> std::string {
         s.Options.Version = true;
         return {};
     }},
    {"list-targets", 0, nullptr, kRunning, "show the display targets of --target", false, nullptr,
     [](S& s, V) -> std::string {
         s.Options.ListTargets = true;
         return {};
     }},
};

}  // namespace

std::span<const TOptionRow> OptionTable() { return kRows; }

namespace {

// A target sets the layout and the mode: a layout option beside it (but
// --invert, inverse video), the other mode, a format with a layout of its
// own, or a --decode size it cannot take contradicts it.
std::string TargetConflict(const TParseState& state, const TTarget& target) {
    const TOptions& options = state.Options;
    const std::string named = "--target " + std::string(target.Name);
    for (const TOptionRow& row : OptionTable())
        if (row.Group == TOptionGroup::Layout && row.ShapesTheBytes && row.Argument == nullptr &&
            std::string_view(row.Long) != "invert" && state.WasGiven(row.Long))
            return named + " sets the layout: --" + row.Long + " is not for it (only --invert may be added)";
    if (target.Layout.FourShades) {
        if (state.WasGiven("bw")) return named + " is four shades: --bw is not for it";
        if (state.WasGiven("threshold")) return named + " is four shades: --threshold is for black and white";
    } else if (state.WasGiven("thresholds")) {
        return named + " is black and white: --thresholds is for four shades (use --threshold)";
    }
    const TOutputFormat format = options.Request.Format;
    if (format == TOutputFormat::Xbm || format == TOutputFormat::Pbm)
        return std::string("--format ") + FormatName(format) + " has its own layout: not with --target";
    if (options.Decode) {
        const TLayout layout = TargetLayout(target, options.Request.Layout.Invert);
        if (const char* refusal = LayoutSizeRefusal(layout, options.Decode->Width, options.Decode->Height))
            return "--decode " + std::to_string(options.Decode->Width) + "x" + std::to_string(options.Decode->Height) +
                   ": " + named + " takes no such size: " + WithoutFullStop(refusal);
    }
    return {};
}

}  // namespace

std::string CheckOptions(const TParseState& state) {
    const TOptions& options = state.Options;
    const TConversionRequest& request = options.Request;
    // A one-bit target implies --bw.
    const bool bw = state.WasGiven("bw") || (options.Target && !options.Target->Layout.FourShades);
    if (options.Decode) {
        // The .bin holds levels already: nothing that chooses them applies.
        if (state.WasGiven("format") && request.Format != TOutputFormat::Bin)
            return std::string("--decode reads .bin files: --format ") + FormatName(request.Format) +
                   " is not for it";
        if (state.WasGiven("dither")) return "--dither is not for --decode: the .bin holds the levels already";
        if (state.WasGiven("thresholds") || state.WasGiven("threshold"))
            return std::string(state.WasGiven("thresholds") ? "--thresholds" : "--threshold") +
                   " is not for --decode: the .bin holds the levels already";
        if (!options.Preview.empty()) return "--preview is not for --decode: -o names the picture";
        if (!options.Output.empty() && options.Output != kStandardInputName && !GrayPictureFormatOf(options.Output))
            return "--decode writes a .png, .pgm or .bmp picture, not " + options.Output;
    }
    if (options.Target)
        if (std::string conflict = TargetConflict(state, *options.Target); !conflict.empty()) return conflict;
    // The two modes keep separate thresholds, as in the program; a threshold
    // of the mode not chosen would silently do nothing, which in a build
    // script is almost certainly a mistake.
    if (bw && state.WasGiven("thresholds")) return "--thresholds is for four shades, not with --bw";
    if (!bw && state.WasGiven("threshold")) return "--threshold is for black and white: add --bw";
    if (options.Inputs.empty()) return "no input file";
    if (options.Inputs.size() > 1 && !options.Output.empty()) return "-o needs exactly one input file";
    if (options.Inputs.size() > 1 && !options.Preview.empty()) return "--preview needs exactly one input file";
    for (const std::string& input : options.Inputs)
        if (input.empty()) return "an input file name is empty";
    if (std::count(options.Inputs.begin(), options.Inputs.end(), kStandardInputName) > 1)
        return "standard input (-) can be read only once";
    if (options.Preview == kStandardInputName) return "--preview cannot go to standard output";
    if (state.WasGiven("lsb-first") && state.WasGiven("msb-first"))
        return "--lsb-first and --msb-first contradict each other: choose one";
    if (state.WasGiven("packed") && bw) return "--packed is for four shades, not with --bw";
    if (state.WasGiven("packed") && state.WasGiven("pages")) return "--packed and --pages are two layouts: choose one";
    for (const char* other : {"pages", "packed"})
        if (state.WasGiven("tiles") && state.WasGiven(other))
            return std::string("--tiles and --") + other + " are two layouts: choose one";
    if (const char* conflict = FormatConflict(request.Format, RequestedLayout(request)))
        return WithoutFullStop(conflict);
    return {};
}

void FinishOptions(TParseState& state) {
    TOptions& options = state.Options;
    if (!options.Target) return;
    TConversionRequest& request = options.Request;
    request.Layout = TargetLayout(*options.Target, request.Layout.Invert);
    request.Settings.FourShades = options.Target->Layout.FourShades;
    request.Description.Options += " (that is " + LayoutOptionsText(request.Layout) + ")";
}

}  // namespace granulon::cli
