#pragma once
// The files granulon-bin writes around a layout's bytes: the raw BIN file, a
// C header holding the same bytes, and the two black-and-white picture
// formats other tools read (X11 XBM and netpbm's binary PBM).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Frames.h"
#include "Layout.h"

namespace granulon {

enum class TOutputFormat { Bin, CHeader, Xbm, Pbm };

// "bin", "c", "xbm", "pbm"; nullopt for anything else.
std::optional<TOutputFormat> ParseOutputFormat(std::string_view name);
const char* FormatName(TOutputFormat format);

// ".bin", ".h", ".xbm", ".pbm": the default output's extension.
const char* OutputExtension(TOutputFormat format);

// Why the format cannot take these layout options (a usage error), or
// nullptr. XBM and PBM fix their own layout and are black and white only;
// only --invert goes with them.
const char* FormatConflict(TOutputFormat format, const TLayout& options);

// The layout whose bytes OutputFile expects: the options themselves for BIN
// and C, the format's own rows for XBM (first pixel in bit 0) and PBM (in
// bit 7), padded to whole bytes, 1 = black unless inverted.
TLayout FormatLayout(TOutputFormat format, const TLayout& options);

// A C identifier from a file's base name: letters, digits and single
// underscores, starting with a letter; "image_" goes in front of a name
// that does not, and of a C or C++ keyword.
std::string CIdentifier(std::string_view baseName);

struct TOutputDescription {
    std::string Name;     // C identifier of the array (C, XBM)
    std::string Source;   // the input's name, for the C header's comment
    std::string Options;  // the options as given, for the C header's comment
    int Width = 0, Height = 0;
};

// The whole file around `bytes` (LayoutSize(FormatLayout(...)) bytes).
// For BIN that is the bytes themselves: a caller may write them directly.
std::vector<std::uint8_t> OutputFile(TOutputFormat format, const TOutputDescription& description,
                                     std::span<const std::uint8_t> bytes);

// The one file of many frames (--frames): for BIN the frames' bytes (packed
// ones after their offsets, Frames.h); for C a header defining NAME_FRAMES,
// NAME_WIDTH, NAME_HEIGHT, NAME_FRAME_BYTES (a frame unpacked), the array
// NAME[NAME_FRAMES][NAME_FRAME_BYTES] or, packed, NAME_PACKBITS, the bytes
// NAME[] and NAME_OFFSETS[NAME_FRAMES + 1]; and NAME_DELAYS_MS[NAME_FRAMES]
// when a frame came from an animation. XBM and PBM take no frames
// (std::invalid_argument); packed frames past the 32-bit offsets of a BIN
// raise std::length_error.
std::vector<std::uint8_t> FramesFile(TOutputFormat format, const TOutputDescription& description,
                                     const TFrameSet& frames);

}  // namespace granulon
