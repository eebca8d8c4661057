#include "Options.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <getopt.h>
#include <optional>

#include "BinConversion.h"
#include "CheckedSize.h"
#include "GrayPictureWriter.h"

namespace granulon::cli {

namespace {

enum OptionId {
    kBw = 256,
    kThresholds,
    kThreshold,
    kPreview,
    kLsbFirst,
    kMsbFirst,
    kPages,
    kPacked,
    kInvert,
    kFormat,
    kDither,
    kDecode,
    kHelp,
    kVersion
};

constexpr unsigned kMostJobs = 1024;

const option kLongOptions[] = {
    {"bw", no_argument, nullptr, kBw},
    {"thresholds", required_argument, nullptr, kThresholds},
    {"threshold", required_argument, nullptr, kThreshold},
    {"output", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"preview", required_argument, nullptr, kPreview},
    {"lsb-first", no_argument, nullptr, kLsbFirst},
    {"msb-first", no_argument, nullptr, kMsbFirst},
    {"pages", no_argument, nullptr, kPages},
    {"packed", no_argument, nullptr, kPacked},
    {"invert", no_argument, nullptr, kInvert},
    {"format", required_argument, nullptr, kFormat},
    {"dither", required_argument, nullptr, kDither},
    {"decode", required_argument, nullptr, kDecode},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The options named in a C header's comment: those that decide its bytes
// (the format is the header itself).
bool ShapesTheBytes(int id) {
    switch (id) {
        case kBw: case kThresholds: case kThreshold: case kDither:
        case kLsbFirst: case kMsbFirst: case kPages: case kPacked: case kInvert:
            return true;
        default:
            return false;
    }
}

// A whole number 0 to 255 written in decimal digits only.
std::optional<int> ParseThreshold(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > 255) return std::nullopt;
    return value;
}

// WIDTHxHEIGHT, each side a whole number from 1 on, within the bitmap limits.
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

std::string WithoutFullStop(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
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
    bool lsbGiven = false, msbGiven = false, pagesGiven = false, packedGiven = false;
    bool formatGiven = false, ditherGiven = false;
    std::string formatName;
    std::vector<std::string> shaping;  // the options that shape the bytes, as given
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
    int longIndex = -1;
    while (error.empty() && (id = getopt_long(argc, argv, ":o:j:", kLongOptions, &longIndex)) != -1) {
        const std::string arg = optarg ? optarg : "";
        if (ShapesTheBytes(id))
            shaping.push_back(std::string("--") + kLongOptions[longIndex].name + (optarg ? " " + arg : ""));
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
            case kLsbFirst:
                lsbGiven = true;
                options.Layout.BitOrder = TBitOrder::LsbFirst;
                break;
            case kMsbFirst:
                msbGiven = true;
                options.Layout.BitOrder = TBitOrder::MsbFirst;
                break;
            case kPages:
                pagesGiven = true;
                options.Layout.Arrangement = TArrangement::Pages;
                break;
            case kPacked:
                packedGiven = true;
                options.Layout.Arrangement = TArrangement::Packed;
                break;
            case kInvert:
                options.Layout.Invert = true;
                break;
            case kFormat: {
                const auto format = ParseOutputFormat(arg);
                if (!format) error = "--format: '" + arg + "' is not one of bin, c, xbm, pbm";
                else options.Format = *format;
                formatGiven = true;
                formatName = arg;
                break;
            }
            case kDither: {
                const auto method = DitherMethodByName(arg);
                if (!method) error = "--dither: '" + arg + "' is not one of none, floyd-steinberg, atkinson, bayer";
                else options.Dither = *method;
                ditherGiven = true;
                break;
            }
            case kDecode: {
                const auto size = ParseSize(arg);
                if (!size) error = "--decode: '" + arg + "' is not a size WIDTHxHEIGHT of whole numbers from 1 on";
                else if (!PictureSizeAllowed(size->Width, size->Height))
                    error = "--decode: " + arg + " is larger than the largest picture taken (" +
                            std::to_string(kMaxBitmapSide) + " pixels a side, " +
                            std::to_string(kMaxBitmapPixels) + " in all)";
                else options.Decode = size;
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
                // BSD's getopt_long (MinGW's) also answers ':' to a value
                // given to a flag, where glibc's answers '?'.
                error = std::string("option ") + argv[optind - 1] +
                        (std::strchr(argv[optind - 1], '=') != nullptr ? " takes no value" : " needs a value");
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
    options.Layout.FourShades = !bwGiven;
    for (const std::string& option : shaping)
        options.ShapingOptions += (options.ShapingOptions.empty() ? "" : " ") + option;
    if (options.Decode) {
        // The .bin holds levels already: nothing that chooses them applies.
        if (formatGiven && options.Format != TOutputFormat::Bin)
            return fail("--decode reads .bin files: --format " + formatName + " is not for it");
        if (ditherGiven) return fail("--dither is not for --decode: the .bin holds the levels already");
        if (thresholdsGiven || thresholdGiven)
            return fail(std::string(thresholdsGiven ? "--thresholds" : "--threshold") +
                        " is not for --decode: the .bin holds the levels already");
        if (!options.Preview.empty()) return fail("--preview is not for --decode: -o names the picture");
        if (!options.Output.empty() && options.Output != kStandardInputName && !GrayPictureFormatOf(options.Output))
            return fail("--decode writes a .png, .pgm or .bmp picture, not " + options.Output);
    }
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
    if (lsbGiven && msbGiven) return fail("--lsb-first and --msb-first contradict each other: choose one");
    if (packedGiven && bwGiven) return fail("--packed is for four shades, not with --bw");
    if (packedGiven && pagesGiven) return fail("--packed and --pages are two layouts: choose one");
    if (const char* conflict = FormatConflict(options.Format, options.Layout)) return fail(WithoutFullStop(conflict));
    return result;
}

std::string UsageText() {
    return "usage: granulon-bin [--bw] [--thresholds T32,T21,T10] [--threshold TBW] [--dither METHOD]\n"
           "                    [--lsb-first|--msb-first] [--pages|--packed] [--invert]\n"
           "                    [--format bin|c|xbm|pbm] [-o OUTPUT] [--preview PICTURE] [-j N] INPUT...\n"
           "       granulon-bin --decode WIDTHxHEIGHT [--bw] [layout options] [-o PICTURE] BIN...\n"
           "Try 'granulon-bin --help' for more information.\n";
}

// The man page is made from this text by help2man, and the bash completion
// reads its options: one "Usage:" line, then the options, each line starting
// with the option and its value's name, two blanks before the text;
// continued text never starts with "-".
std::string HelpText() {
    return "Usage: granulon-bin [OPTION]... INPUT...\n"
           "\n"
           "Reduces each picture to four shades of gray (or black and white) and writes\n"
           "its bit planes to INPUT with the extension replaced by \".bin\". Without the\n"
           "options that change the bytes (dithering, layout, format) these are byte for\n"
           "byte what Granulon's Make BIN File writes. With --decode, reads such files\n"
           "back into pictures.\n"
           "\n"
           "INPUT is a picture: .bmp, .png, .pbm, .pgm, .ppm or .pnm in any case (.ico,\n"
           ".wmf and .emf are checked and refused, having no pixels). Transparent PNG\n"
           "pixels are laid over white; 16-bit samples and any netpbm maxval are scaled\n"
           "to 0..255.\n"
           "\n"
           "Levels:\n"
           "  --bw                      black and white instead of four shades\n"
           "  --thresholds T32,T21,T10  four-shade thresholds, each 0 to 255 (default 64,128,192)\n"
           "  --threshold TBW           black-and-white threshold, 0 to 255 (default 128)\n"
           "  --dither METHOD           none (default), floyd-steinberg, atkinson or bayer;\n"
           "                            the chosen thresholds still decide each level\n"
           "\n"
           "Layout of the bytes (colour numbers: white 0, gray 192 1, gray 128 2, black 3;\n"
           "in black and white, white 0 and black 1):\n"
           "  --lsb-first               first pixel of each byte in bit 0 (bits 1-0 packed)\n"
           "  --msb-first               first pixel of each byte in bit 7 (the default for\n"
           "                            rows and packed pixels; pages put the top pixel in\n"
           "                            bit 0 unless this is given)\n"
           "  --pages                   each byte holds 8 pixels of one column, pages of 8\n"
           "                            rows from the top, W bytes a page; the height must\n"
           "                            be a multiple of 8 (SSD1306-type controllers)\n"
           "  --packed                  four shades as one plane of 2-bit pixels, four a\n"
           "                            byte; the width must be a multiple of 4\n"
           "  --invert                  colour c becomes (levels - 1) - c\n"
           "Without --pages or --packed, rows go from the top, 8 pixels a byte, one plane\n"
           "(two in four shades, the colour's low bit first); the width must be a\n"
           "multiple of 8.\n"
           "\n"
           "Output:\n"
           "  --format FORMAT           bin (default): the raw bytes; c: a C header holding\n"
           "                            them; xbm: an X11 bitmap; pbm: a netpbm P4 picture\n"
           "                            (xbm and pbm: black and white, their own layout,\n"
           "                            only --invert applies, any width)\n"
           "  -o, --output OUTPUT       write exactly OUTPUT (one INPUT only); - is standard\n"
           "                            output; default: INPUT with .bin, .h, .xbm or .pbm\n"
           "  --preview PICTURE         also write the reduced (dithered) picture, as PNG\n"
           "                            when PICTURE ends in .png, else as a 24-bit BMP (one\n"
           "                            INPUT only; written even when the size is refused)\n"
           "  --decode WIDTHxHEIGHT     read each INPUT as a .bin of a WIDTHxHEIGHT picture\n"
           "                            written with the same --bw and layout options, and\n"
           "                            write the picture it holds in gray levels to -o\n"
           "                            PICTURE or to INPUT with .png (.png, .pgm or .bmp\n"
           "                            by extension); the file size must match exactly\n"
           "\n"
           "Running:\n"
           "  -j, --jobs N              convert on N threads (default: one per processor);\n"
           "                            messages, outputs and exit status are those of -j 1\n"
           "  --help                    show this help\n"
           "  --version                 show the version\n"
           "\n"
           "An average (blue + green + red) / 3 equal to a threshold takes the lighter level.\n"
           "A size the layout cannot take is refused and its output is not written (a\n"
           "preview still is); a picture without pixels (an icon, a metafile, a width or\n"
           "height of 0) is refused and nothing is written for it.\n"
           "INPUT - reads a picture from standard input (by its content: \"BM\" a bitmap,\n"
           "the PNG signature, \"P1\" to \"P6\" netpbm) and, without -o, writes its\n"
           "output to standard output.\n"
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
