#include "Options.h"

#include <algorithm>
#include <charconv>
#include <getopt.h>
#include <optional>

#include "BinConversion.h"

namespace granulon::cli {

namespace {

enum OptionId { kBw = 256, kThresholds, kThreshold, kPreview, kHelp, kVersion };

constexpr unsigned kMostJobs = 1024;

const option kLongOptions[] = {
    {"bw", no_argument, nullptr, kBw},
    {"thresholds", required_argument, nullptr, kThresholds},
    {"threshold", required_argument, nullptr, kThreshold},
    {"output", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"preview", required_argument, nullptr, kPreview},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// A whole number 0 to 255 written in decimal digits only.
std::optional<int> ParseThreshold(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > 255) return std::nullopt;
    return value;
}

std::optional<unsigned> ParseJobs(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 1 ||
        value > kMostJobs)
        return std::nullopt;
    return value;
}

}  // namespace

TParseResult ParseOptions(int argc, char** argv) {
    TParseResult result;
    TOptions& options = result.Options;
    options.Settings.FourShades = true;
    bool bwGiven = false, thresholdGiven = false, thresholdsGiven = false;
    auto fail = [&result](std::string message) {
        result.Error = std::move(message);
        return result;
    };

    // getopt keeps its position in globals: start afresh on every call. The
    // leading ':' reports a missing value apart from an unknown option, and
    // opterr = 0 keeps getopt's own messages off standard error.
    optind = 0;
    opterr = 0;
    std::string error;
    int id;
    while (error.empty() && (id = getopt_long(argc, argv, ":o:j:", kLongOptions, nullptr)) != -1) {
        const std::string arg = optarg ? optarg : "";
        switch (id) {
            case kBw:
                bwGiven = true;
                break;
            case kThreshold: {
                const auto value = ParseThreshold(arg);
                if (!value) error = "--threshold: '" + arg + "' is not a whole number from 0 to 255";
                else options.Settings.ThresholdBW = *value;
                thresholdGiven = true;
                break;
            }
            case kThresholds: {
                std::optional<int> values[3];
                std::string_view rest = arg;
                for (int i = 0; i < 3; ++i) {
                    const std::size_t comma = i < 2 ? rest.find(',') : std::string_view::npos;
                    if (i < 2 && comma == std::string_view::npos) break;
                    values[i] = ParseThreshold(rest.substr(0, comma));
                    if (!values[i]) break;
                    rest = i < 2 ? rest.substr(comma + 1) : std::string_view{};
                }
                if (!values[0] || !values[1] || !values[2]) {
                    error = "--thresholds: '" + arg +
                            "' is not three whole numbers from 0 to 255 separated by commas";
                } else {
                    options.Settings.Threshold32 = *values[0];
                    options.Settings.Threshold21 = *values[1];
                    options.Settings.Threshold10 = *values[2];
                }
                thresholdsGiven = true;
                break;
            }
            case 'o':
                if (arg.empty()) error = "-o: the output name is empty";
                options.Output = arg;
                break;
            case 'j': {
                const auto jobs = ParseJobs(arg);
                if (!jobs) error = "-j: '" + arg + "' is not a whole number from 1 to " + std::to_string(kMostJobs);
                else options.Jobs = *jobs;
                break;
            }
            case kPreview:
                if (arg.empty()) error = "--preview: the picture name is empty";
                options.Preview = arg;
                break;
            case kHelp:
                options.Help = true;
                break;
            case kVersion:
                options.Version = true;
                break;
            case ':':
                error = std::string("option ") + argv[optind - 1] + " needs a value";
                break;
            default:
                // optopt names an unknown short option, or the long option
                // that was given a value it does not take; an unknown long
                // option is only known by the argument getopt just passed.
                if (optopt >= kBw)
                    error = std::string("option ") + argv[optind - 1] + " takes no value";
                else if (optopt != 0)
                    error = std::string("unknown option -") + static_cast<char>(optopt);
                else
                    error = std::string("unknown option ") + argv[optind - 1];
                break;
        }
    }
    if (options.Help || options.Version) return result;
    if (!error.empty()) return fail(error);

    for (int i = optind; i < argc; ++i) options.Inputs.emplace_back(argv[i]);
    options.Settings.FourShades = !bwGiven;
    // The two modes keep separate thresholds, as in the program; a threshold
    // of the mode not chosen would silently do nothing, which in a build
    // script is almost certainly a mistake.
    if (bwGiven && thresholdsGiven) return fail("--thresholds is for four shades, not with --bw");
    if (!bwGiven && thresholdGiven) return fail("--threshold is for black and white: add --bw");
    if (options.Inputs.empty()) return fail("no input file");
    if (options.Inputs.size() > 1 && !options.Output.empty())
        return fail("-o needs exactly one input file");
    if (options.Inputs.size() > 1 && !options.Preview.empty())
        return fail("--preview needs exactly one input file");
    for (const std::string& input : options.Inputs)
        if (input.empty()) return fail("an input file name is empty");
    if (std::count(options.Inputs.begin(), options.Inputs.end(), kStandardInputName) > 1)
        return fail("standard input (-) can be read only once");
    if (options.Preview == kStandardInputName) return fail("--preview cannot go to standard output");
    return result;
}

std::string UsageText() {
    return "usage: granulon-bin [--bw] [--thresholds T32,T21,T10] [--threshold TBW] [-o OUTPUT]\n"
           "                    [--preview PICTURE.bmp] [-j N] INPUT...\n"
           "Try 'granulon-bin --help' for more information.\n";
}

// The man page is made from this text by help2man: one "Usage:" line, then
// the options, each line starting with the option and its value's name.
std::string HelpText() {
    return "Usage: granulon-bin [OPTION]... INPUT...\n"
           "\n"
           "Reduces each picture to four shades of gray (or black and white) and writes\n"
           "its bit planes to INPUT with the extension replaced by \".bin\", byte for byte\n"
           "what Granulon's Make BIN File writes.\n"
           "\n"
           "  --bw                      black and white instead of four shades\n"
           "  --thresholds T32,T21,T10  four-shade thresholds, each 0 to 255 (default 64,128,192)\n"
           "  --threshold TBW           black-and-white threshold, 0 to 255 (default 128)\n"
           "  -o, --output OUTPUT       write exactly OUTPUT (one INPUT only); - is standard output\n"
           "  --preview PICTURE.bmp     also write the reduced picture as a 24-bit BMP\n"
           "                            (one INPUT only; written even when the width is refused)\n"
           "  -j, --jobs N              convert on N threads (default: one per processor);\n"
           "                            messages, outputs and exit status are those of -j 1\n"
           "  --help                    show this help\n"
           "  --version                 show the version\n"
           "\n"
           "An average (blue + green + red) / 3 equal to a threshold takes the lighter level.\n"
           "The .bin format needs a width that is a multiple of 8; a picture without\n"
           "pixels (an icon, a metafile, a width or height of 0) is refused.\n"
           "INPUT - reads a picture from standard input (a bitmap starts with \"BM\") and,\n"
           "without -o, writes its .bin to standard output.\n"
           "\n"
           "Each output is written to a temporary file in its folder and moved over the\n"
           "old one only when complete, and the disk flushes are shared by groups of\n"
           "outputs: after exit status 0 every output is on disk; after a failure, a\n"
           "crash or a kill each output holds either its old or its whole new content.\n"
           "An output that is a symbolic link is replaced by the new file and the file\n"
           "it points to is left untouched, unless the link leads to a device, a FIFO or\n"
           "a standard stream of granulon-bin (/dev/stdout); those, and a device or FIFO\n"
           "named directly (/dev/null), are written into. A replaced file keeps its\n"
           "permissions, never setuid, setgid or sticky, and its owner and group where\n"
           "the user may set them.\n"
           "\n"
           "Exit status: 0 when every input was converted, 1 when any failed,\n"
           "2 for a usage error.\n";
}

}  // namespace granulon::cli
