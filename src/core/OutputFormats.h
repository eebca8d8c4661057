#pragma once
// The files granulon-bin writes around a layout's bytes: the raw BIN file, a
// C header holding the same bytes, a Python module holding them, and the two
// black-and-white picture formats other tools read (X11 XBM and netpbm's
// binary PBM).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Frames.h"
#include "Layout.h"

namespace granulon {

enum class TOutputFormat {
    Bin,
    CHeader,
    Xbm,
    Pbm,
    LvglBin,
    LvglC,
    LvglAlphaBin,
    LvglAlphaC,
    Lvgl8Bin,
    Lvgl8C,
    Lvgl8AlphaBin,
    Lvgl8AlphaC,
    Python
};

struct TOutputDescription;

// One row a format: a new format is one row of OutputFormats().
struct TOutputFormatRow {
    TOutputFormat Format;
    std::string_view Name;       // --format's value
    std::string_view Extension;  // the default output's: ".bin"
    std::string_view Help;       // what it is, for --format's help
    // Rows of the format's own bit order, padded to whole bytes, whatever
    // the layout options but --invert (XBM, PBM); nullopt: the options' layout.
    std::optional<TBitOrder> OwnRows;
    int Levels;       // the most levels it takes: 256, or 2 (black and white only)
    bool Fonts;       // takes a font (--font)
    bool NamesArray;  // names a C array after its file
    // The whole file around a layout's bytes.
    std::vector<std::uint8_t> (*Write)(const TOutputDescription& description, std::span<const std::uint8_t> bytes);
    // The one file of many frames (--frames); nullptr: the format takes no frames.
    std::vector<std::uint8_t> (*WriteFrames)(const TOutputDescription& description, const TFrameSet& frames);
    // A display library's own file, written when a target names it (Targets.h):
    // --format's value chooses among the target's files by Name, never
    // among these rows alone.
    bool TargetOnly = false;
    // Its own rows of whole pixels, log2(levels) bits each, the first in the
    // high bits, each row ending on a whole byte, in the run's levels (LVGL).
    bool PixelRows = false;
};

std::span<const TOutputFormatRow> OutputFormats();
const TOutputFormatRow& OutputFormatRow(TOutputFormat format);
// nullptr for a name that is not in the table (or only a target's).
const TOutputFormatRow* FindOutputFormat(std::string_view name);

// What a format's own layout refuses of the layout options (a usage error,
// which the front end words).
enum class TFormatConflict { None, BlackAndWhiteOnly, OwnLayout };
TFormatConflict FormatConflict(TOutputFormat format, const TLayout& options);

// The layout whose bytes OutputFile expects: the options themselves, or the
// format's own rows, padded to whole bytes, 1 = black unless inverted.
TLayout FormatLayout(TOutputFormat format, const TLayout& options);

// A C identifier from a file's base name: letters, digits and single
// underscores, starting with a letter; "image_" goes in front of a name
// that does not, and of a C or C++ keyword.
std::string CIdentifier(std::string_view baseName);

// The bytes as C initialisers, 12 a line, each line indented by four
// blanks and ended by a line break; a single 0x00 with a comment when there
// are none, since C has no empty arrays.
void AppendHexBytes(std::string& text, std::span<const std::uint8_t> bytes);

// Text for a block comment: it neither ends the comment nor, under -Wall,
// looks like a nested comment or a trigraph.
std::string CommentSafe(const std::string& text);

// An LZ4 raw block of the bytes; the layer that links liblz4 lends it
// (nullptr: not built in).
using TLz4Compressor = std::vector<std::uint8_t> (*)(std::span<const std::uint8_t> bytes);

struct TOutputDescription {
    std::string Name;     // C identifier of the array (C, XBM)
    std::string Source;   // the input's name, for the C header's comment
    std::string Options;  // the options as given, for the C header's comment
    int Width = 0, Height = 0;
    int Levels = 4;  // the gray levels the bytes hold
    // LVGL's files: the rows' alignment in bytes (--align) and the image's
    // compression (--compress rle or lz4), with the compressor LZ4 takes.
    int Align = 1;
    TCompression Compression = TCompression::None;
    TLz4Compressor Lz4 = nullptr;
    // The MicroPython framebuf format of the bytes (a target's, "MONO_HLSB"),
    // which a Python module names as FORMAT; empty: none.
    std::string_view Framebuf = {};
    // The tiles layout's distinct tiles, when the bytes hold each once
    // (--unique-tiles): a C header and a Python module name their count.
    std::optional<std::size_t> DistinctTiles = {};
};

// Every C header begins with a comment naming what it holds ("NAME: what,
// written by granulon-bin", the source, the options, then each note on a
// line of its own), the include guard GRANULON_NAME_H and the one guard that
// defines PROGMEM (avr-libc's on AVR, Arduino's on its other boards, empty
// elsewhere), which every array of the header carries; it ends by closing
// the include guard. `reserve`: the bytes the caller will add.
std::string CHeaderStart(const TOutputDescription& description, const std::string& what,
                         const std::vector<std::string>& notes = {}, std::size_t reserve = 0);
std::string CHeaderEnd(const TOutputDescription& description);

// The whole file around `bytes` (LayoutSize(FormatLayout(...)) bytes).
// For BIN that is the bytes themselves: a caller may write them directly.
std::vector<std::uint8_t> OutputFile(TOutputFormat format, const TOutputDescription& description,
                                     std::span<const std::uint8_t> bytes);

// The one file of many frames (--frames): for BIN the frames' bytes (packed
// ones after their offsets, Frames.h); for C a header defining NAME_FRAMES,
// NAME_WIDTH, NAME_HEIGHT, NAME_FRAME_BYTES (a frame unpacked), the array
// NAME[NAME_FRAMES][NAME_FRAME_BYTES] or, packed, NAME_PACKBITS, the bytes
// NAME[] and NAME_OFFSETS[NAME_FRAMES + 1]; and NAME_DELAYS_MS[NAME_FRAMES]
// when a frame came from an animation; for Python a module of the same
// names without NAME_ (FRAMES, WIDTH, HEIGHT, FRAME_BYTES, DATA, PACKBITS,
// OFFSETS, DELAYS_MS), frame i being DATA[i * FRAME_BYTES:(i + 1) *
// FRAME_BYTES] unpacked. XBM and PBM take no frames
// (std::invalid_argument); packed frames past the 32-bit offsets of a BIN
// raise std::length_error.
std::vector<std::uint8_t> FramesFile(TOutputFormat format, const TOutputDescription& description,
                                     const TFrameSet& frames);

}  // namespace granulon
