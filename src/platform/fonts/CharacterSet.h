#pragma once
// Which characters a font conversion takes (--chars): ranges of code points
// written on the command line, or the characters of a UTF-8 text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace granulon {

inline constexpr char32_t kLastCodePoint = 0x10FFFF;

// Code points in ascending order, each once: surrogates (U+D800 to U+DFFF)
// are no characters and are left out of ranges.
using TCodePoints = std::vector<char32_t>;

// "32-126", "0x20-0x7E,0xA0-0xFF", "65": ranges and single code points,
// decimal or 0x hexadecimal, separated by commas. Either the code points or
// why the text is no such list (without the option's name).
std::variant<TCodePoints, std::string> ParseCodePointRanges(std::string_view text);

// The characters of a UTF-8 text (a byte order mark, line breaks and other
// control characters are not characters to draw). Either the code points or
// why the text is not UTF-8, naming the byte offset.
std::variant<TCodePoints, std::string> CharactersOfText(std::span<const std::uint8_t> text);

// The printable ASCII characters, 32 to 126: the default.
TCodePoints PrintableAscii();

// "U+0041 'A'", the code point and, when printable ASCII, the character.
std::string DescribeCodePoint(char32_t codePoint);

}  // namespace granulon
