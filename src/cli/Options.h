#pragma once
// granulon-bin's command line.
#include <optional>
#include <string>
#include <vector>

#include "ConversionSettings.h"
#include "Dithering.h"
#include "Layout.h"
#include "OutputFormats.h"

namespace granulon::cli {

struct TPictureSize {
    int Width = 0, Height = 0;
};

struct TOptions {
    TConversionSettings Settings;     // mode and thresholds; ImageLoaded is unused
    DitherMethod Dither = DitherMethod::None;
    TLayout Layout;                   // the layout options; FourShades follows the mode
    TOutputFormat Format = TOutputFormat::Bin;
    std::string ShapingOptions;       // the options that shape the bytes, as given, for the C header
    std::optional<TPictureSize> Decode;  // --decode: read .bin files of this size back into pictures
    std::string Output;               // -o: exact name of the one output, "-" standard output; empty: from the input
    std::string Preview;              // --preview: where the reduced picture goes (.png or else BMP); empty: none
    std::vector<std::string> Inputs;  // "-" (at most once): standard input
    unsigned Jobs = 0;                // -j: threads converting; 0: one per processor
    bool Help = false;
    bool Version = false;
};

struct TParseResult {
    TOptions Options;
    std::string Error;  // not empty: a usage error, to show with the usage text
};

// Parses argv (argv[0] is the program name). Help and version requests stop
// the other checks, so "granulon-bin --help" needs no input.
TParseResult ParseOptions(int argc, char** argv);

// The short usage text shown with a usage error, and the full one of --help.
std::string UsageText();
std::string HelpText();

}  // namespace granulon::cli
