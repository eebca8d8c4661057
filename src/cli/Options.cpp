/*
 * Parses granulon-bin's command line into options and writes the texts that describe it, both from
 * the rows of OptionTable(). Parsing builds getopt's two tables from the rows, lets each option
 * met change the options through its row's Apply, then decides the kind of run, checks the
 * combination and completes it, in that order. The first error ends the parse and comes back as
 * text; nothing is printed here. The help and the summary walk the same rows group by group, while
 * their examples are fixed text that must be edited by hand when an option changes.
 */
#include "Options.h"

#include <algorithm>
#include <cstring>
#include <getopt.h>
#include <vector>

#include "OptionTable.h"
#include "ReaderTable.h"
#include "Texts.h"

namespace granulon::cli {

namespace {

// getopt's ids for options without a short name: past every character.
constexpr int kFirstLongId = 256;

// Maps a row to the number getopt_long returns for it: the letter itself, so that -x and its long
// form arrive as the same id, or 256 plus the row's index, so row 3 without a letter is 259. The
// ids hold only for the table's present order, and two rows must not share a letter.
int IdOf(std::size_t row) {
    const char letter = OptionTable()[row].Short;
    return letter != 0 ? letter : kFirstLongId + static_cast<int>(row);
}

// How a group of options is presented: the full help uses the title and the note, the one-screen
// summary only the short name.
struct TGroupText {
    TOptionGroup Group;
    const char* Title;  // the heading, ending in ':'
    // Appended as it stands, so it must end with its own line break; the title gets one added.
    const char* Note;   // lines after the group's options; nullptr: none
    // At most 9 characters, since the summary cuts its heading at 12 columns, two of them the
    // indent, and the names follow directly.
    const char* Short;  // the group in a word or two, for -h
};

// The order here is the order of the sections in both texts. A group without an entry would drop
// its options from the help and the summary, with no error.
constexpr TGroupText kGroups[] = {
    {TOptionGroup::Levels,
     "Levels:", "A gray (the average, or the luma) equal to a threshold takes the lighter level.\n", "levels"},
    {TOptionGroup::Geometry, "Size and orientation (before the levels):",
     "Crop, rotation, flip and fit apply in this order. A scaled side is rounded to\n"
     "the nearest pixel, at least 1; an odd band or overflow leaves its extra pixel\n"
     "on the right or at the bottom. A resampled pixel is the exact weighted mean\n"
     "of the 8-bit values it covers, rounded once, halves up: a flat colour stays\n"
     "exactly that colour.\n",
     "geometry"},
    {TOptionGroup::Layout,
     "Layout of the bytes (colour numbers: white 0, gray 192 1, gray 128 2, black 3;\n"
     "in black and white, white 0 and black 1):",
     "Without --pages, --packed or --tiles, rows go from the top, 8 pixels a byte,\n"
     "one plane (two in four shades, the colour's low bit first); the width must be\n"
     "a multiple of 8.\n",
     "layout"},
    {TOptionGroup::Output, "Output:", nullptr, "output"},
    {TOptionGroup::Fonts, "Fonts (the font is the input; every option above but -j applies):",
     "In black and white FreeType's monochrome rasteriser draws each glyph; in four\n"
     "shades its anti-aliased coverage goes through the thresholds (and --dither).\n"
     "In black and white, --format c writes an Adafruit GFX font; four shades, a\n"
     "layout option or --target write a Granulon font table (docs/formats.md).\n",
     "fonts"},
    {TOptionGroup::Running, "Running:", nullptr, "running"},
};

// Words wrapped to lines of at most 79 characters, each ended.
std::string Wrapped(std::string_view words) { return WrapWords(words, 79) + '\n'; }

// The rows' help is wrapped by hand to what this leaves of 80 columns, so a larger value means
// wrapping those texts again.
constexpr std::size_t kHelpColumn = 28;  // where an option's help text starts

// Gives "  -x, --name VALUE", without the letter or the value where the row has none. Long names
// are not lined up under each other: an option without a letter starts right after the indent.
std::string OptionColumn(const TOptionRow& row) {
    std::string column = "  ";
    if (row.Short != 0) column += std::string("-") + row.Short + ", ";
    column += std::string("--") + row.Long;
    if (row.Argument != nullptr) column += std::string(" ") + row.Argument;
    return column;
}

// The two blanks between option and text are part of the width test: a column of 26 characters
// still shares its line with the help, one of 27 does not. A column of 16 is padded with 12
// blanks.
std::string OptionLines(const TOptionRow& row) {
    std::string text = OptionColumn(row);
    // An option too wide for its column puts its help on the next line.
    if (text.size() + 2 > kHelpColumn) text += '\n' + std::string(kHelpColumn, ' ');
    else text += std::string(kHelpColumn - text.size(), ' ');
    // Indents after each line break inside the help; the text must therefore not end with one, or
    // a line of blanks would follow it.
    for (const char c : row.HelpText()) {
        text += c;
        if (c == '\n') text += std::string(kHelpColumn, ' ');
    }
    return text + '\n';
}

}  // namespace

TParseResult ParseOptions(int argc, char** argv) {
    TParseResult result;
    // Refers to result.Options, so whatever Apply changes lands directly in the result.
    TParseState state{result.Options, {}};
    const std::span<const TOptionRow> table = OptionTable();

    std::vector<option> longOptions;
    std::string shortOptions = ":";  // ':' first: a missing value apart from an unknown option
    for (std::size_t i = 0; i < table.size(); ++i) {
        const TOptionRow& row = table[i];
        // With a null flag pointer getopt_long returns the id instead of storing it somewhere.
        longOptions.push_back({row.Long, row.Argument ? required_argument : no_argument, nullptr, IdOf(i)});
        // A letter followed by ':' takes a value; a bare one is a flag.
        if (row.Short != 0) shortOptions += std::string(1, row.Short) + (row.Argument ? ":" : "");
    }
    // getopt_long finds the end of the table by this entry of zeros.
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // getopt keeps its position in globals: start afresh on every call, and
    // opterr = 0 keeps getopt's own messages off standard error.
    optind = 0;
    opterr = 0;
    std::string error;
    std::vector<std::string> shaping;  // the options that shape the bytes, as given
    int id;
    // The error is tested first, so getopt is not called again after a failure and only the first
    // mistake is reported.
    while (error.empty() && (id = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr)) != -1) {
        const TOptionRow* row = nullptr;
        // getopt's answers ':' and '?' match no row's id, which leaves row null and leads to the
        // error branches below.
        for (std::size_t i = 0; i < table.size(); ++i)
            if (IdOf(i) == id) row = &table[i];
        if (row != nullptr) {
            const std::string value = optarg ? optarg : "";
            // Recorded under the long name even when the letter was typed, in the order given, and
            // once for each time it is given.
            if (row->ShapesTheBytes) shaping.push_back(std::string("--") + row->Long + (optarg ? " " + value : ""));
            // Entered before Apply runs, so Apply already sees its own option as given.
            state.Given.insert(row->Id);
            // -h asks for one screen, --help for the whole reference.
            if (row->Id == TOptionId::Help && std::string_view(argv[optind - 1]).starts_with("--"))
                result.Options.FullHelp = true;
            error = row->Apply(state, value);
        } else if (id == ':') {
            // BSD's getopt_long (MinGW's) also answers ':' to a value
            // given to a flag, where glibc's answers '?'.
            error = std::strchr(argv[optind - 1], '=') != nullptr
                        ? Message("option %s takes no value", argv[optind - 1])
                        : Message("option %s needs a value", argv[optind - 1]);
        } else if (optopt >= kFirstLongId) {
            // optopt names an unknown short option, or the long option that
            // was given a value it does not take; an unknown long option is
            // only known by the argument getopt just passed.
            error = Message("option %s takes no value", argv[optind - 1]);
        } else if (optopt != 0) {
            // Only the letter is named, because it may have been typed in a cluster with others.
            error = Message("unknown option -%s", std::string(1, static_cast<char>(optopt)));
        } else {
            error = Message("unknown option %s", argv[optind - 1]);
        }
    }
    TOptions& options = result.Options;
    // Returns before Error is set, so a mistake met after one of these options is dropped as well,
    // and the inputs stay empty.
    if (options.Help || options.Version || options.ListTargets || options.Web) return result;
    if (error.empty()) {
        // By default getopt_long moves options ahead of the other arguments, so what is left from
        // optind on is the inputs, in the order typed.
        for (int i = optind; i < argc; ++i) options.Inputs.emplace_back(argv[i]);
        std::string& named = options.Request.Description.Options;
        // Joined by single blanks, as in "--first --second value".
        for (const std::string& option : shaping) named.append(named.empty() ? "" : " ").append(option);
        options.Run = DecideRunKind(options);
        // Needs the kind of run decided on the line before; the options are completed only if this
        // finds nothing wrong.
        error = CheckOptions(state);
        if (error.empty()) FinishOptions(state);
    }
    result.Error = error;
    return result;
}

// Takes a copy because getopt wants writable char pointers. These point into the strings, which
// must not change until the parse is over; the inputs are copied into the result. The null at the
// end is what argv has after its last argument, and is not counted.
TParseResult ParseOptions(std::vector<std::string> arguments) {
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return ParseOptions(static_cast<int>(arguments.size()), pointers.data());
}

std::string TargetsText() {
    // A library's target writes its own files, in the run's levels.
    auto options = [](const TTarget& target) {
        return target.Files.empty() ? TargetOptionsText(target, target.Layout)
                                    : std::string("its own files, any levels");
    };
    // Columns as wide as their widest entry, so that the table reads down.
    std::size_t nameWidth = 0, panelWidth = 0, optionsWidth = 0;
    // A first pass only measures; the second writes the lines with those widths.
    for (const TTarget& target : Targets()) {
        nameWidth = std::max(nameWidth, target.Name.size());
        panelWidth = std::max(panelWidth, PanelText(target.Panel).size());
        optionsWidth = std::max(optionsWidth, options(target).size());
    }
    std::string text = "Display targets (--target NAME): its panel, the options it sets, and what takes its bytes.\n";
    for (const TTarget& target : Targets()) {
        std::string line = "  " + std::string(target.Name);
        // Pads to where the next column starts: with a longest name of 12 characters, the panels
        // begin after 2 + 12 + 2 = 16. Since the widths are maxima, resize never cuts an entry.
        // The last column is left unpadded.
        line.resize(2 + nameWidth + 2, ' ');
        line += PanelText(target.Panel);
        line.resize(2 + nameWidth + 2 + panelWidth + 2, ' ');
        line += options(target);
        line.resize(2 + nameWidth + 2 + panelWidth + 2 + optionsWidth + 2, ' ');
        text += line + std::string(target.Matches) + '\n';
    }
    return text +
           "A one-bit target's black is the pixel lit (lit on dark: an OLED) or inked (ink on\n"
           "light: an LCD, e-paper); a gray OLED lights each pixel as bright as its gray (lit\n"
           "grays), showing the picture as it looks. --invert may be added. --preview with a\n"
           "target shows the panel as it will look, a negative included.\n";
}

std::string UsageText() {
    // Tr gets the usage lines as one text and the hint as another, so a change to one usage line
    // changes the whole text it is given.
    return std::string(Tr("usage: granulon-bin [OPTION]... INPUT...\n"
                          "       granulon-bin --decode WIDTHxHEIGHT [--bw] [layout options] [-o PICTURE] BIN...\n"
                          "       granulon-bin --font FONT [--font-size PX] [--chars RANGES] [OPTION]...\n")) +
           Tr("Try 'granulon-bin --help' for more information.\n");
}

// The fixed lines number 17, 14 before the groups and 3 after them, so the six groups may take 23
// lines together before the limit of 40 is passed.
std::string SummaryText() {
    std::string text =
        "Usage: granulon-bin [OPTION]... INPUT...\n"
        "Reduces pictures to gray levels and writes the bytes that displays take.\n"
        "\n"
        "Common jobs:\n"
        "  granulon-bin logo.png                                 four shades: logo.bin\n"
        "  granulon-bin --bw --dither atkinson photo.jpg         dithered, 2 levels\n"
        "  granulon-bin --target ssd1306 --format c logo.png     an SSD1306's bytes in C\n"
        "  granulon-bin --target lvgl --format c icon.png        an LVGL v9 image in C\n"
        "  granulon-bin --bw --size 128x64 --fit cover photo.jpg fitted to 128 x 64\n"
        "  granulon-bin --frames --format c anim.gif             every frame of a GIF\n"
        "  granulon-bin --decode 128x64 -o check.png logo.bin    a .bin read back\n"
        "  granulon-bin --font DejaVuSans.ttf --bw --format c    an Adafruit GFX font\n"
        "\n"
        "Options:\n";
    for (const TGroupText& group : kGroups) {
        // The names are wrapped without dashesJoin: each starts with '-', and joining would keep
        // them all on one line.
        std::string names;
        for (const TOptionRow& row : OptionTable())
            if (row.Group == group.Group) names.append(names.empty() ? "" : " ").append("--").append(row.Long);
        std::string heading = std::string("  ") + group.Short;
        // "  geometry" takes 10 columns and gets 2 blanks, "  levels" takes 8 and gets 4, so the
        // names line up.
        heading.resize(12, ' ');
        // Continued lines under the names.
        text += WrapWords(names, 79, false, heading, std::string(12, ' ')) + '\n';
    }
    return text +
           "\n"
           "granulon-bin --help explains every option, --list-targets names the displays,\n"
           "and man granulon-bin tells the rest.\n";
}

// The man page is made from this text by help2man, and the completion
// test compares its options with the table: one "Usage:" line, then the
// options, each line starting with the option and its value's name, two
// blanks before the text; continued text never starts with "-".
std::string HelpText() {
    // The list of extensions is inserted before wrapping, so the paragraph still fits its lines
    // when the list grows.
    std::string text = "Usage: granulon-bin [OPTION]... INPUT...\n\n" +
                       Wrapped(
                           "Reduces each picture to four shades of gray (or black and white) and writes its "
                           "bit planes to INPUT with the extension replaced by \".bin\": byte for byte what "
                           "Granulon's Make BIN File writes, unless an option changes the bytes. INPUT is a "
                           "picture (" +
                           PictureExtensionsText() +
                           ", in any case; - reads standard input); with "
                           "--decode, a .bin file to read back into a picture.");
    for (const TGroupText& group : kGroups) {
        std::string options;
        for (const TOptionRow& row : OptionTable())
            if (row.Group == group.Group) options += OptionLines(row);
        // A group without options leaves out its heading and its note too.
        if (options.empty()) continue;
        text += std::string("\n") + group.Title + '\n' + options;
        if (group.Note != nullptr) text += group.Note;
    }
    text +=
        "\n"
        "Examples:\n"
        "  granulon-bin logo.bmp\n"
        "      writes logo.bin in four shades with the default thresholds\n"
        "  granulon-bin --bw --threshold 100 -o splash.bin splash.png\n"
        "      black and white, averages of 100 and above white\n"
        "  granulon-bin --bw --dither floyd-steinberg --pages --format c photo.png\n"
        "      writes photo.h, a C array in the page order of SSD1306-type OLEDs\n"
        "  granulon-bin --bw --dither atkinson --size 128x64 --pages photo.png\n"
        "      fits photo.png onto a 128 x 64 OLED, white bands where it does not reach\n"
        "  granulon-bin --target ssd1306 --format c logo.png\n"
        "      writes logo.h, the bytes an SSD1306 OLED takes (see --list-targets)\n"
        "  granulon-bin --pages --decode 128x64 -o check.png photo.bin\n"
        "      reads a four-shade photo.bin written with --pages back into a picture\n"
        "  granulon-bin -j 4 sprites/*.bmp\n"
        "      converts every sprite on four threads, each beside its picture\n"
        "  granulon-bin --font DejaVuSans.ttf --font-size 16 --bw --format c\n"
        "      writes DejaVuSans-16px.h, an Adafruit GFX font of the printable ASCII set\n"
        "\n"
        "Exit status: 0 when every input was converted, 1 when any failed, 2 for a\n"
        "usage error. granulon-bin(1) tells how outputs replace files safely.\n";
    return text;
}

}  // namespace granulon::cli
