#pragma once
// The arrays of a C header read back, so that --decode takes the header
// granulon-bin wrote as well as its .bin: every array initialised with a
// list of whole numbers, its name, its element type and its values. Only
// what a header of ours holds is understood (comments, preprocessor lines,
// static const TYPE NAME[...] PROGMEM = { numbers }); anything else in an
// initialiser makes that array no list of numbers, never a failure.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace granulon {

struct TCArray {
    std::string Name;
    std::string Type;  // the element type's words: "unsigned char", "unsigned short"
    std::vector<std::uint64_t> Values;
    bool Numbers = true;  // every element a whole number (decimal, 0x hexadecimal or octal)
    bool Closed = true;   // the initialiser ends with its closing brace before the text does
    bool Bytes() const;   // unsigned char or uint8_t
};

// Every array the text initialises with braces, in order.
std::vector<TCArray> CArraysIn(std::string_view text);

// The bytes to read back from a C header: those of the byte array named
// `preferred` (granulon-bin names it after the file), else of the only byte
// array. Raises Exception saying why when there is none, several, one cut
// short or one holding a value past 255; `chosen` is the array's name.
std::vector<std::uint8_t> CArrayBytes(const std::vector<TCArray>& arrays, std::string_view preferred,
                                      std::string& chosen);

}  // namespace granulon
