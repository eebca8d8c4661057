/*
 * Turns a picture's bytes, or a set of frames, into the files of the output formats: raw bytes, C
 * headers, XBM, PBM, Python modules and LVGL's images. The table kFormats drives it: a row holds a
 * format's limits and its writers, and OutputFile() and FramesFile() look the row up and call the
 * writer. FormatConflict() and FormatLayout() read the same rows earlier, to turn down options a
 * format cannot hold and to settle how the pixels are packed. The writers here print or copy the
 * bytes in the order they come, so these must already be in the layout FormatLayout() gives.
 * Nothing is shared between calls but constant tables.
 */
#include "OutputFormats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <stdexcept>

#include "LvglImages.h"

namespace granulon {

namespace {

// C and C++ keywords a file could plausibly be named after; an array named
// after one would not compile.
constexpr std::array<std::string_view, 62> kKeywords = {
    "alignas",  "alignof", "and",      "asm",       "auto",     "bool",     "break",     "case",   "catch",
    "char",     "class",   "const",    "constexpr", "continue", "default",  "delete",    "do",     "double",
    "else",     "enum",    "explicit", "export",    "extern",   "false",    "float",     "for",    "friend",
    "goto",     "if",      "inline",   "int",       "long",     "mutable",  "namespace", "new",    "not",
    "operator", "or",      "private",  "protected", "public",   "register", "restrict",  "return", "short",
    "signed",   "sizeof",  "static",   "struct",    "switch",   "template", "this",      "throw",  "true",
    "try",      "typedef", "typename", "union",     "unsigned", "using",    "void",      "while"};

// toupper() is undefined for a negative value other than EOF, which a plain char above 127 can be;
// hence the cast to unsigned char first.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// One #define line, ended with a newline. The value is printed in decimal without a suffix, and a
// comment goes in as it is, so it must not hold a comment's end.
std::string Define(const std::string& name, std::uint64_t value, const char* comment = nullptr) {
    return "#define " + name + " " + std::to_string(value) + (comment ? std::string("  /* ") + comment + " */" : "") +
           "\n";
}

std::string SizeText(const TOutputDescription& d) { return std::to_string(d.Width) + " x " + std::to_string(d.Height); }

// What a picture's file holds: its pixels, or its distinct tiles.
std::string WhatItHolds(const TOutputDescription& d) {
    // Tests whether a count is there, not its value: a count of 0 still gives the tiles' wording.
    if (!d.DistinctTiles) return SizeText(d) + " pixels";
    return "the " + std::to_string(*d.DistinctTiles) + " distinct 8 x 8 tiles of " + SizeText(d) + " pixels";
}

// Tiles kept once are placed by the tile map, a file of its own.
const char* kDistinctTilesNote = "each distinct tile once, in the order it first appears; the tile map places them";

// With distinct tiles, _WIDTH and _HEIGHT stay the whole picture's size, not that of the tiles
// stored; _TILES is added to tell how many 8 x 8 tiles the array holds.
std::string CHeader(const TOutputDescription& d, std::span<const std::uint8_t> bytes) {
    std::vector<std::string> notes;
    if (d.DistinctTiles) notes.push_back(kDistinctTilesNote);
    // 13 / 2 is 6.5 characters a byte, just over what AppendHexBytes() writes: a full line of 12
    // bytes takes 6 * 12 + 4 = 76 characters, and 78 are reserved. It only saves reallocations;
    // the text may grow past it.
    std::string text = CHeaderStart(d, WhatItHolds(d), notes, bytes.size() * 13 / 2);
    text += Define(d.Name + "_WIDTH", static_cast<std::uint64_t>(d.Width));
    text += Define(d.Name + "_HEIGHT", static_cast<std::uint64_t>(d.Height));
    if (d.DistinctTiles) text += Define(d.Name + "_TILES", *d.DistinctTiles);
    text += "\n";
    // The array's length is left to its initialiser. That works for no bytes too, because
    // AppendHexBytes() then writes a single 0x00.
    text += "static const unsigned char " + d.Name + "[] PROGMEM = {\n";
    AppendHexBytes(text, bytes);
    text += "};\n\n" + CHeaderEnd(d);
    return text;
}

// The smallest unsigned C type that every value fits, for tables whose
// size matters on a small controller.
template <class T>
const char* SmallestType(std::span<const T> values) {
    // max_element() returns the end iterator for an empty span, which must not be read, so no
    // values count as 0 and give unsigned short. C promises 16 bits for a short and 32 for a long,
    // so 65535 still fits the short and 65536 takes the long.
    const auto most = values.empty() ? T{0} : *std::max_element(values.begin(), values.end());
    if (static_cast<std::uint64_t>(most) <= 0xFFFFu) return "unsigned short";
    return "unsigned long";
}

// Ten values a line with commas between them and none after the last. No values give no text at
// all, unlike AppendHexBytes(), which writes a stand-alone zero.
template <class T>
void AppendNumbers(std::string& text, std::span<const T> values) {
    constexpr std::size_t kPerLine = 10;
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += i % kPerLine == 0 ? "    " : " ";
        text += std::to_string(values[i]);
        if (i + 1 < values.size()) text += ',';
        if (i % kPerLine == kPerLine - 1 || i + 1 == values.size()) text += '\n';
    }
}

// Writes one of two shapes. Frames of equal size become a two-dimensional array indexed by frame;
// PackBits frames differ in length, so they become one flat array with a table of offsets into it.
// The notes at the top of the header tell its reader which one it is, so they must change along
// with the arrays below.
std::string FramesHeader(const TOutputDescription& d, const TFrameSet& frames) {
    const std::string& n = d.Name;
    const bool packed = frames.Compression() == TCompression::PackBits;
    std::vector<std::string> notes;
    if (packed) {
        notes.push_back("frames packed with PackBits (TIFF's run-length scheme): frame i is the bytes");
        notes.push_back("from " + n + "[" + n + "_OFFSETS[i]] up to " + n + "[" + n + "_OFFSETS[i + 1]], and");
        notes.push_back("unpacks to " + n + "_FRAME_BYTES bytes");
    } else {
        notes.push_back("frame i is " + n + "[i], " + n + "_FRAME_BYTES bytes");
    }
    if (frames.Animated()) notes.push_back(n + "_DELAYS_MS[i]: how long frame i shows, as stored (0: a still picture)");
    std::string text = CHeaderStart(d, std::to_string(frames.Count()) + " frames of " + SizeText(d) + " pixels", notes,
                                    // the hex (6 characters a byte, 4 a line of 12) and each frame's lines
                                    frames.Data().size() * 13 / 2 + frames.Count() * 32);
    text += Define(n + "_FRAMES", frames.Count());
    text += Define(n + "_WIDTH", static_cast<std::uint64_t>(d.Width));
    text += Define(n + "_HEIGHT", static_cast<std::uint64_t>(d.Height));
    if (packed) {
        text += Define(n + "_FRAME_BYTES", frames.FrameBytes(), "a frame unpacked");
        text += Define(n + "_PACKBITS", 1, "the frames are packed with PackBits") + "\n";
        text += "static const unsigned char " + n + "[] PROGMEM = {\n";
        AppendHexBytes(text, frames.Data());
        text += "};\n\n";
        // One entry more than there are frames: the last is the end of the last frame, so that
        // OFFSETS[i + 1] exists for every i. The offsets count from the start of the array, and
        // the type is the narrowest that holds the largest of them.
        text += std::string("static const ") + SmallestType(frames.Offsets()) + " " + n + "_OFFSETS[" + n +
                "_FRAMES + 1] PROGMEM = {\n";
        AppendNumbers(text, frames.Offsets());
        text += "};\n";
    } else {
        text += Define(n + "_FRAME_BYTES", frames.FrameBytes()) + "\n";
        text += "static const unsigned char " + n + "[" + n + "_FRAMES][" + n + "_FRAME_BYTES] PROGMEM = {\n";
        for (std::size_t i = 0; i < frames.Count(); ++i) {
            text += "  { /* frame " + std::to_string(i) + " */\n";
            // Frame i starts at i * FrameBytes() in the joined data; with frames of 512 bytes,
            // frame 2 is bytes 1024 to 1535. This holds for unpacked frames alone, which is why
            // the packed branch goes by offsets.
            AppendHexBytes(text, frames.Data().subspan(i * frames.FrameBytes(), frames.FrameBytes()));
            text += i + 1 < frames.Count() ? "  },\n" : "  }\n";
        }
        text += "};\n";
    }
    // The array is declared with _FRAMES entries, so there must be no more delays than frames or
    // the header does not compile.
    if (frames.Animated()) {
        text += std::string("\nstatic const ") + SmallestType(frames.DelaysMs()) + " " + n + "_DELAYS_MS[" + n +
                "_FRAMES] PROGMEM = {\n";
        AppendNumbers(text, frames.DelaysMs());
        text += "};\n";
    }
    text += '\n';
    text += CHeaderEnd(d);
    return text;
}

// Packed frames in a .bin: the offsets first, counted from the file's start.
std::vector<std::uint8_t> PackedFramesBin(const TFrameSet& frames) {
    // The table takes 4 bytes an offset, and each stored offset is moved on by its size. Offsets
    // 0, 10, 17 (two frames of 10 and 7 bytes) give start = 12 and are stored as 12, 22, 29; the
    // last is also the file's length.
    const std::uint64_t start = 4 * std::uint64_t{frames.Offsets().size()};
    // The sum is made in 64 bits, so it cannot wrap before it is compared. The end of the last
    // frame is the largest number stored; if the whole file's length fits 32 bits, so do all
    // offsets, and the narrowing in the loop below loses nothing.
    if (start + frames.Data().size() > 0xFFFFFFFFu)
        throw std::length_error("the packed frames pass 4 GiB, past the .bin's 32-bit offsets");
    std::vector<std::uint8_t> file;
    file.reserve(static_cast<std::size_t>(start + frames.Data().size()));  // under 4 GiB, checked above
    // Each offset is written low byte first, whatever the byte order of the machine: 300 becomes
    // 2C 01 00 00.
    for (const std::uint64_t offset : frames.Offsets())
        for (int shift = 0; shift < 32; shift += 8)
            file.push_back(static_cast<std::uint8_t>((start + offset) >> shift));
    file.insert(file.end(), frames.Data().begin(), frames.Data().end());
    return file;
}

// Follows the X11 form, with lower-case _width, _height and _bits, and so has neither the include
// guard nor the PROGMEM of the C header. XBM has the leftmost pixel in the lowest bit, which the
// format's row asks for with LsbFirst.
std::string Xbm(const TOutputDescription& d, std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(64 * 3 + bytes.size() * 6);
    text += "#define " + d.Name + "_width " + std::to_string(d.Width) + "\n";
    text += "#define " + d.Name + "_height " + std::to_string(d.Height) + "\n";
    text += "static unsigned char " + d.Name + "_bits[] = {\n";
    AppendHexBytes(text, bytes);
    text += "};\n";
    return text;
}

// A comment line of a Python module: ASCII only, so that a file name in any
// encoding neither ends the comment nor makes the module undecodable.
std::string PythonComment(const std::string& text) {
    std::string line = "# ";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Goes byte by byte, so a two-byte UTF-8 letter becomes two question marks, and a newline
        // one, which keeps the rest of the text inside the comment.
        line += u >= 0x20 && u < 0x7F ? c : '?';
    }
    return line + "\n";
}

// framebuf's constants as the module defines them, for CPython, which has
// no framebuf to import.
int FramebufNumber(std::string_view format) {
    static constexpr std::pair<std::string_view, int> kFormats[] = {{"MONO_VLSB", 0}, {"RGB565", 1},    {"GS4_HMSB", 2},
                                                                    {"MONO_HLSB", 3}, {"MONO_HMSB", 4}, {"GS2_HMSB", 5},
                                                                    {"GS8", 6}};
    for (const auto& [name, number] : kFormats)
        if (name == format) return number;
    // Reached when a target names a framebuf format that the table above lacks; a new target's
    // format has to be added there as well.
    throw std::invalid_argument("not a framebuf format");
}

// The start of a Python module: what it holds, the source, the options and,
// for a framebuf target, FORMAT: framebuf's constant on MicroPython, the
// same number on CPython.
std::string PythonStart(const TOutputDescription& d, const std::string& what, const std::vector<std::string>& notes) {
    std::string text = PythonComment(d.Name + ": " + what + ", written by granulon-bin");
    text += PythonComment("from " + d.Source);
    text += PythonComment("options: " + (d.Options.empty() ? std::string("(none)") : d.Options));
    for (const std::string& note : notes) text += PythonComment(note);
    // Only a framebuf target gets FORMAT. The module decides when it is imported: MicroPython
    // takes the constant from framebuf itself, and where the import fails the number from
    // FramebufNumber() stands in, so the module loads on both.
    if (!d.Framebuf.empty()) {
        text += PythonComment("framebuf.FrameBuffer(bytearray(DATA), WIDTH, HEIGHT, FORMAT) draws it");
        text += "\ntry:\n    import framebuf\n\n    FORMAT = framebuf." + std::string(d.Framebuf) +
                "\nexcept ImportError:  # CPython: framebuf's number for it\n    FORMAT = " +
                std::to_string(FramebufNumber(d.Framebuf)) + "\n";
    }
    return text + "\n";
}

// NAME = b"..." as one literal a line of 16 bytes, joined in parentheses.
void AppendPythonBytes(std::string& text, const char* name, std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    constexpr std::size_t kPerLine = 16;
    text += name;
    // An empty pair of parentheses would be a tuple in Python, not bytes, so no bytes are written
    // as an empty literal.
    if (bytes.empty()) {
        text += " = b\"\"\n";
        return;
    }
    text += " = (\n";
    // Four characters a byte (\xhh) and eight a line (four spaces, b, two quotes and the newline).
    // The division rounds down, so the last 8 covers a part-filled line.
    text.reserve(text.size() + bytes.size() * 4 + bytes.size() / kPerLine * 8 + 8);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % kPerLine == 0) text += "    b\"";
        text += "\\x";
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
        // Closes the literal after 16 bytes or at the last byte, whichever comes first. Python
        // joins literals that stand side by side inside parentheses, so no operator is needed
        // between the lines.
        if (i % kPerLine == kPerLine - 1 || i + 1 == bytes.size()) text += "\"\n";
    }
    text += ")\n";
}

// Every number has a comma after it, the last one too: with a single value, (5,) is a tuple while
// (5) would be a plain number that OFFSETS[i] could not index.
template <class T>
void AppendPythonNumbers(std::string& text, const char* name, std::span<const T> values) {
    text += std::string(name) + " = (";
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += i % 10 == 0 ? "\n    " : " ";
        text += std::to_string(values[i]) + ",";
    }
    text += "\n)\n";
}

// The Python counterpart of CHeader(): the same notes and sizes, with module-level names that need
// no prefix, since the module's own name keeps them apart.
std::string PythonModule(const TOutputDescription& d, std::span<const std::uint8_t> bytes) {
    std::vector<std::string> notes;
    if (d.DistinctTiles) notes.push_back(kDistinctTilesNote);
    std::string text = PythonStart(d, WhatItHolds(d), notes);
    text += "WIDTH = " + std::to_string(d.Width) + "\n";
    text += "HEIGHT = " + std::to_string(d.Height) + "\n";
    if (d.DistinctTiles) text += "TILES = " + std::to_string(*d.DistinctTiles) + "\n";
    AppendPythonBytes(text, "DATA", bytes);
    return text;
}

// The frames are one bytes object in both cases, where the C header has a two-dimensional array
// for unpacked ones. A reader slices DATA by FRAME_BYTES, or by OFFSETS when PACKBITS is there;
// these offsets count from the start of DATA, not of a file as in PackedFramesBin().
std::string PythonFramesModule(const TOutputDescription& d, const TFrameSet& frames) {
    const bool packed = frames.Compression() == TCompression::PackBits;
    std::vector<std::string> notes;
    if (packed)
        notes.push_back(
            "frames packed with PackBits: frame i is DATA[OFFSETS[i]:OFFSETS[i + 1]], "
            "FRAME_BYTES bytes unpacked");
    else notes.push_back("frame i is DATA[i * FRAME_BYTES:(i + 1) * FRAME_BYTES]");
    if (frames.Animated()) notes.push_back("DELAYS_MS[i]: how long frame i shows, as stored (0: a still picture)");
    std::string text = PythonStart(d, std::to_string(frames.Count()) + " frames of " + SizeText(d) + " pixels", notes);
    text += "FRAMES = " + std::to_string(frames.Count()) + "\n";
    text += "WIDTH = " + std::to_string(d.Width) + "\n";
    text += "HEIGHT = " + std::to_string(d.Height) + "\n";
    text += "FRAME_BYTES = " + std::to_string(frames.FrameBytes()) + "\n";
    if (packed) text += "PACKBITS = True\n";
    AppendPythonBytes(text, "DATA", frames.Data());
    if (packed) AppendPythonNumbers(text, "OFFSETS", frames.Offsets());
    if (frames.Animated()) AppendPythonNumbers(text, "DELAYS_MS", frames.DelaysMs());
    return text;
}

// The pixels follow the newline after the height directly, since P4 data is binary and a further
// blank would be read as pixels. The rows must be whole bytes with the first pixel in the high
// bit, as the format's row asks with MsbFirst.
std::vector<std::uint8_t> Pbm(const TOutputDescription& d, std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> file = Bytes("P4\n" + std::to_string(d.Width) + " " + std::to_string(d.Height) + "\n");
    file.insert(file.end(), bytes.begin(), bytes.end());
    return file;
}

}  // namespace

void AppendHexBytes(std::string& text, std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    constexpr std::size_t kPerLine = 12;
    if (bytes.empty()) {
        text += "    0x00  /* no pixels: C has no empty arrays */\n";
        return;
    }
    // Written in place at its final size: a header of many frames runs to
    // megabytes, which appending a character at a time made the cost of the
    // run. Each byte is "0xhh" with a comma after all but the last; a line
    // starts with four spaces and its other bytes with one; each line ends
    // with a newline: 6 characters a byte and 4 a line, less one comma.
    const std::size_t n = bytes.size(), lines = (n + kPerLine - 1) / kPerLine;
    // For 13 bytes, two lines: 6 * 13 + 4 * 2 - 1 = 85 characters, 76 in the first line and 9 in
    // the second. The loop below writes exactly as many, so any change to what it writes must
    // change this sum: too small and it writes past the string, too large and NULs stay at its
    // end. The sum needs at least one byte, hence the early return above.
    const std::size_t start = text.size();
    text.resize(start + 6 * n + 4 * lines - 1);
    char* out = text.data() + start;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % kPerLine == 0) {
            out[0] = out[1] = out[2] = out[3] = ' ';
            out += 4;
        } else {
            *out++ = ' ';
        }
        out[0] = '0';
        out[1] = 'x';
        out[2] = kDigits[bytes[i] >> 4];
        out[3] = kDigits[bytes[i] & 15];
        out += 4;
        if (i + 1 < n) *out++ = ',';
        if (i % kPerLine == kPerLine - 1 || i + 1 == n) *out++ = '\n';
    }
}

std::string CommentSafe(const std::string& text) {
    std::string safe;
    for (char c : text) {
        if (!safe.empty()) {
            const char last = safe.back();
            if ((last == '*' && c == '/') || (last == '/' && c == '*') || (last == '?' && c == '?')) safe += ' ';
        }
        safe += c;
    }
    return safe;
}

// Writes the opening comment, the include guard and the PROGMEM set-up; the caller adds its arrays
// and must finish with CHeaderEnd(), which holds the matching #endif. The name, source and options
// go through CommentSafe(), but `what` and the notes go in unchanged, so callers must keep comment
// marks out of them.
std::string CHeaderStart(const TOutputDescription& d, const std::string& what, const std::vector<std::string>& notes,
                         std::size_t reserve) {
    // CHeaderEnd() spells this guard again in the comment after #endif, so the two must be changed
    // together.
    const std::string guard = "GRANULON_" + Upper(d.Name) + "_H";
    std::string text;
    text.reserve(64 * 12 + reserve);
    text += "/* " + CommentSafe(d.Name) + ": " + what + ", written by granulon-bin\n";
    text += " * from " + CommentSafe(d.Source) + "\n";
    text += " * options: " + CommentSafe(d.Options.empty() ? "(none)" : d.Options);
    for (const std::string& note : notes) text += "\n * " + note;
    text += " */\n";
    text += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    // Without PROGMEM an AVR copies a const array into its RAM at start (2 KB
    // on the Uno) and drawBitmap(), which reads a const uint8_t[] through
    // pgm_read_byte(), reads it from the wrong memory. Arduino.h defines
    // PROGMEM on the boards that have one of their own (the ESP8266's).
    text +=
        "/* On a board with program memory (AVR) the arrays stay there, PROGMEM: read them\n"
        " * with pgm_read_byte() (pgm_read_word(), pgm_read_dword()), as Adafruit GFX does. */\n"
        "#if defined(__AVR__)\n#include <avr/pgmspace.h>\n"
        "#elif defined(ARDUINO)\n#include <Arduino.h>\n#endif\n"
        "#ifndef PROGMEM\n#define PROGMEM\n#endif\n\n";
    return text;
}

std::string CHeaderEnd(const TOutputDescription& d) { return "#endif /* GRANULON_" + Upper(d.Name) + "_H */\n"; }

// Levels are checked first: four levels in another arrangement for XBM are reported as
// BlackAndWhiteOnly, and OwnLayout shows up only once the levels fit. Formats that fix their rows
// accept just the default arrangement and bit order, since any other choice would be overridden by
// FormatLayout().
TFormatConflict FormatConflict(TOutputFormat format, const TLayout& options) {
    const TOutputFormatRow& row = OutputFormatRow(format);
    if (options.Levels > row.Levels) return TFormatConflict::BlackAndWhiteOnly;
    if ((row.OwnRows || row.PixelRows) &&
        (options.Arrangement != TArrangement::Rows || options.BitOrder != TBitOrder::Natural))
        return TFormatConflict::OwnLayout;
    return TFormatConflict::None;
}

// Replaces the run's arrangement and bit order without a word where the format sets its own, and
// brings the levels down to 2 for formats with OwnRows; FormatConflict() is what tells the user.
// Invert is kept in every case.
TLayout FormatLayout(TOutputFormat format, const TLayout& options) {
    const TOutputFormatRow& row = OutputFormatRow(format);
    // Whole pixels of the run's levels, the first in the high bits (one bit
    // a pixel is the rows' own order).
    if (row.PixelRows) return {options.Levels, TArrangement::Packed, TBitOrder::MsbFirst, options.Invert, true};
    if (!row.OwnRows) return options;
    return {2, TArrangement::Rows, *row.OwnRows, options.Invert, true};
}

// Makes a C name out of a file's base name. Each run of other characters, underscores included,
// becomes one underscore, and those at the start and end are dropped: "my-icon (2)" gives
// "my_icon_2".
std::string CIdentifier(std::string_view baseName) {
    std::string name;
    for (char c : baseName) {
        // isalnum() follows the locale and may accept letters above 127, so the second test keeps
        // the name ASCII.
        const bool alnum = std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128;
        if (alnum) name += c;
        else if (!name.empty() && name.back() != '_') name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    // A C name cannot start with a digit, so "2048" becomes "image_2048". An empty name becomes
    // "image_", whose underscore the next line takes off, leaving "image"; the prefix also means
    // that name.back() has something to read there.
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name.front()))) name = "image_" + name;
    if (name.back() == '_') name.pop_back();
    // Comes last, when the name has its final form: "int-" has become "int" by now and turns into
    // "image_int".
    if (std::find(kKeywords.begin(), kKeywords.end(), name) != kKeywords.end()) name = "image_" + name;
    return name;
}

std::vector<std::uint8_t> OutputFile(TOutputFormat format, const TOutputDescription& description,
                                     std::span<const std::uint8_t> bytes) {
    return OutputFormatRow(format).Write(description, bytes);
}

// A row without a frame writer has a null WriteFrames, as XBM, PBM and LVGL's .bin formats do;
// calling it would be undefined, so the caller gets std::invalid_argument instead.
std::vector<std::uint8_t> FramesFile(TOutputFormat format, const TOutputDescription& description,
                                     const TFrameSet& frames) {
    const TOutputFormatRow& row = OutputFormatRow(format);
    if (!row.WriteFrames) throw std::invalid_argument("this format takes no frames");
    return row.WriteFrames(description, frames);
}

namespace {

std::vector<std::uint8_t> RawBytes(const TOutputDescription&, std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// Only PackBits frames get the table of offsets in front. Frames of equal size are written end to
// end with nothing before them, and a reader finds frame i at i times the frame's size.
std::vector<std::uint8_t> FramesBin(const TOutputDescription&, const TFrameSet& frames) {
    if (frames.Compression() == TCompression::PackBits) return PackedFramesBin(frames);
    return {frames.Data().begin(), frames.Data().end()};
}

// The text writers build a std::string, while a row of the table takes functions that return
// bytes. This wrapper and those after it bridge the two; Pbm() returns bytes already and goes into
// the table directly.
std::vector<std::uint8_t> CHeaderFile(const TOutputDescription& d, std::span<const std::uint8_t> bytes) {
    return Bytes(CHeader(d, bytes));
}

std::vector<std::uint8_t> FramesHeaderFile(const TOutputDescription& d, const TFrameSet& frames) {
    return Bytes(FramesHeader(d, frames));
}

std::vector<std::uint8_t> PythonFile(const TOutputDescription& d, std::span<const std::uint8_t> bytes) {
    return Bytes(PythonModule(d, bytes));
}

std::vector<std::uint8_t> PythonFramesFile(const TOutputDescription& d, const TFrameSet& frames) {
    return Bytes(PythonFramesModule(d, frames));
}

std::vector<std::uint8_t> XbmFile(const TOutputDescription& d, std::span<const std::uint8_t> bytes) {
    return Bytes(Xbm(d, bytes));
}

using B = TBitOrder;

// A writer in the table is handed only the description and the pixels, with no place for the LVGL
// version or the kind of pixels. As template arguments they become part of the function, so
// LvglBin<V8, Alpha> has the plain writer's signature.
template <TLvglVersion V, TLvglPixels P>
std::vector<std::uint8_t> LvglBin(const TOutputDescription& d, std::span<const std::uint8_t> rows) {
    return LvglBinFile({V, P}, d, rows);
}

template <TLvglVersion V, TLvglPixels P>
std::vector<std::uint8_t> LvglC(const TOutputDescription& d, std::span<const std::uint8_t> rows) {
    return LvglCFile({V, P}, d, rows);
}

template <TLvglVersion V, TLvglPixels P>
std::vector<std::uint8_t> LvglFramesC(const TOutputDescription& d, const TFrameSet& frames) {
    return LvglFramesCFile({V, P}, d, frames);
}

constexpr auto V9 = TLvglVersion::V9, V8 = TLvglVersion::V8;
constexpr auto Indexed = TLvglPixels::Indexed, Alpha = TLvglPixels::AlphaOnly;

// In TOutputFormat's order.
const TOutputFormatRow kFormats[] = {
    {TOutputFormat::Bin, "bin", ".bin", "the raw bytes", std::nullopt, 256, true, false, RawBytes, FramesBin},
    {TOutputFormat::CHeader, "c", ".h", "a C header holding them", std::nullopt, 256, true, true, CHeaderFile,
     FramesHeaderFile},
    {TOutputFormat::Xbm, "xbm", ".xbm", "an X11 bitmap", B::LsbFirst, 2, false, true, XbmFile, nullptr},
    {TOutputFormat::Pbm, "pbm", ".pbm", "a netpbm P4 picture", B::MsbFirst, 2, false, false, Pbm, nullptr},
    // LVGL's files (LvglImages.h), each reached through its target.
    {TOutputFormat::LvglBin, "bin", ".bin", "LVGL v9's image file", std::nullopt, 256, false, false,
     LvglBin<V9, Indexed>, nullptr, true, true},
    {TOutputFormat::LvglC, "c", ".c", "LVGL v9's lv_image_dsc_t in C", std::nullopt, 256, false, true,
     LvglC<V9, Indexed>, LvglFramesC<V9, Indexed>, true, true},
    {TOutputFormat::LvglAlphaBin, "bin", ".bin", "LVGL v9's image file, alpha only", std::nullopt, 256, false, false,
     LvglBin<V9, Alpha>, nullptr, true, true},
    {TOutputFormat::LvglAlphaC, "c", ".c", "LVGL v9's lv_image_dsc_t in C, alpha only", std::nullopt, 256, false, true,
     LvglC<V9, Alpha>, LvglFramesC<V9, Alpha>, true, true},
    {TOutputFormat::Lvgl8Bin, "bin", ".bin", "LVGL v8's image file", std::nullopt, 256, false, false,
     LvglBin<V8, Indexed>, nullptr, true, true},
    {TOutputFormat::Lvgl8C, "c", ".c", "LVGL v8's lv_img_dsc_t in C", std::nullopt, 256, false, true,
     LvglC<V8, Indexed>, LvglFramesC<V8, Indexed>, true, true},
    {TOutputFormat::Lvgl8AlphaBin, "bin", ".bin", "LVGL v8's image file, alpha only", std::nullopt, 256, false, false,
     LvglBin<V8, Alpha>, nullptr, true, true},
    {TOutputFormat::Lvgl8AlphaC, "c", ".c", "LVGL v8's lv_img_dsc_t in C, alpha only", std::nullopt, 256, false, true,
     LvglC<V8, Alpha>, LvglFramesC<V8, Alpha>, true, true},
    {TOutputFormat::Python, "python", ".py", "a Python module holding them (MicroPython's framebuf too)", std::nullopt,
     256, false, true, PythonFile, PythonFramesFile},
};

}  // namespace

std::span<const TOutputFormatRow> OutputFormats() { return kFormats; }

// The enum's value is the index into the table, with no search and no check. A new format must
// therefore take the same place in TOutputFormat and in kFormats, or every format after it gets
// another's row.
const TOutputFormatRow& OutputFormatRow(TOutputFormat format) { return kFormats[static_cast<std::size_t>(format)]; }

// Looks up a name the user can give, matched exactly, with null for an unknown one. "bin" and "c"
// each name five rows, four of them LVGL's; skipping the TargetOnly rows makes them mean the raw
// bytes and the C header wherever they stand in the table.
const TOutputFormatRow* FindOutputFormat(std::string_view name) {
    for (const TOutputFormatRow& row : kFormats)
        if (row.Name == name && !row.TargetOnly) return &row;
    return nullptr;
}

}  // namespace granulon
