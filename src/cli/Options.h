#pragma once
// granulon-bin's command line.
#include <optional>
#include <string>
#include <vector>

#include "ConversionRequest.h"
#include "Targets.h"

namespace granulon::cli {

struct TPictureSize {
    int Width = 0, Height = 0;
};

// What a run does, decided once when the options are read: each kind is
// checked and converted in one place.
enum class TRunKind {
    Pictures,      // each input to its output
    Frames,        // every input's frames into one output (--frames, --sheet, --compress)
    Decode,        // each .bin back into a picture (--decode)
    DecodeFrames,  // each .bin of frames back into a sheet of them (--decode --frames)
    Font,          // the font's glyphs (--font)
};

struct TOptions {
    TOptions() { Request.Levels = DefaultLevels(4); }  // four shades unless --bw, as the program starts
    // What every input's conversion asks for; per input, Batch adds the names
    // of the C array and its source and whether a preview is kept.
    TConversionRequest Request;
    const TTarget* Target = nullptr;  // --target: sets Request's layout and mode once all options are read
    // --thresholds as typed and --threshold: read into Request.Levels once
    // the level count is known, whatever the options' order.
    std::string Thresholds;
    int Threshold = 128;
    int Levels = 4;                      // --levels as given; --bw or a target may set Request's count too
    std::optional<TPictureSize> Decode;  // --decode: read .bin files of this size back into pictures
    std::string Output;                  // -o: exact name of the one output, "-" standard output; empty: from the input
    std::string Preview;                 // --preview: where the reduced picture goes (.png or else BMP); empty: none
    std::string Tilemap, Attrmap;        // --tilemap, --attrmap: where a picture's tile maps go; empty: none
    std::vector<std::string> Inputs;     // "-" (at most once): standard input
    // --font: the one font converted instead of pictures ("-": standard
    // input), with its size (0: a bitmap font's only one), the characters as
    // given (empty: 32-126) and whether a missing glyph fails the run.
    std::string Font;
    int FontSize = 0;
    std::string Characters;
    bool Strict = false;
    // --frames (or --sheet, --compress): every input's frames into the one
    // output; with --decode, the .bin files hold frames.
    bool Frames = false;
    TRunKind Run = TRunKind::Pictures;
    unsigned Jobs = 0;     // -j: threads converting; 0: one per processor
    bool Verbose = false;  // --verbose: every item of a summary (a font's missing glyphs)
    bool Quiet = false;    // --quiet: no notes, errors only
    bool Help = false;
    bool FullHelp = false;  // --help rather than -h
    bool Version = false;
    bool ListTargets = false;
    bool Web = false;  // --web: show where the web page is
};

struct TParseResult {
    TOptions Options;
    std::string Error;  // not empty: a usage error, to show with the usage text
};

// Parses argv (argv[0] is the program name). Help, version and web page
// requests stop the other checks, so "granulon-bin --help" needs no input.
TParseResult ParseOptions(int argc, char** argv);
// The same for arguments held as strings (the first the program's name).
TParseResult ParseOptions(std::vector<std::string> arguments);

// The short usage text shown with a usage error, and the full one of --help.
std::string UsageText();
std::string HelpText();
// -h: one screen (at most 40 lines): the usage, the common jobs, and the
// options' names by group.
std::string SummaryText();
// --list-targets: each target's name, the options it sets, what takes its bytes.
std::string TargetsText();

}  // namespace granulon::cli
