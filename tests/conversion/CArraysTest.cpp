// The arrays of a C header read back: what granulon-bin writes, and the
// C around it that must not be taken for an array or break one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CArrays.h"
#include "Exceptions.h"

using namespace granulon;

namespace {

// Member order matters to the expected rows, which are filled by position: name and type are both
// strings, so swapping them would still compile. A row spells out the flags only to make one
// false; an unclosed array needs numbers written first, as in true, false.
struct Found {
    std::string name, type;
    std::vector<std::uint64_t> values;
    bool numbers = true, closed = true;
    bool operator==(const Found&) const = default;
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Found.
// The flags are printed only when false, which keeps ordinary failures short.
void PrintTo(const Found& f, std::ostream* os) {
    *os << f.type << " " << f.name << "[] = {" << ::testing::PrintToString(f.values) << "}"
        << (f.numbers ? "" : " not numbers") << (f.closed ? "" : " open");
}

// Keeps the order in which CArraysIn returns the arrays, so a row with several arrays must list
// them in that order.
std::vector<Found> Read(const std::string& text) {
    std::vector<Found> found;
    for (const TCArray& a : CArraysIn(text)) found.push_back({a.Name, a.Type, a.Values, a.Numbers, a.Closed});
    return found;
}

}  // namespace

// Nested braces are flattened: walk's two frames come back as 1, 2. An initializer without square
// brackets, like the GFXfont one, yields no array. Reading 1, 2 + 3 keeps 1 and 2 and clears the
// numbers flag, while a value past 64 bits becomes UINT64_MAX with the flag still set.
TEST(CArrays, ReadsTheArraysAndOnlyThem) {
    const struct {
        const char* what;
        std::string text;
        // Left empty when the text must yield no array at all.
        std::vector<Found> expected;
    } cases[] = {
        {"a picture as granulon-bin writes it",
         "/* logo: 8 x 2 pixels, written by granulon-bin\n * options: --bw { */\n#ifndef GRANULON_LOGO_H\n"
         "#if defined(__AVR__)\n#include <avr/pgmspace.h>\n#endif\n#ifndef PROGMEM\n#define PROGMEM\n#endif\n"
         "#define logo_WIDTH 8\n\nstatic const unsigned char logo[] PROGMEM = {\n    0x00, 0xff\n};\n\n#endif\n",
         {{"logo", "unsigned char", {0, 255}}}},
        {"frames, their offsets and delays",
         "static const unsigned char walk[walk_FRAMES][walk_FRAME_BYTES] PROGMEM = {\n  { /* frame 0 */\n    0x01\n  "
         "},\n"
         "  { /* frame 1 */\n    0x02\n  }\n};\nstatic const unsigned short walk_OFFSETS[walk_FRAMES + 1] PROGMEM = {\n"
         "    0, 1, 2\n};\nstatic const unsigned long walk_DELAYS_MS[2] = { 100, 70000 };\n",
         {{"walk", "unsigned char", {1, 2}},
          {"walk_OFFSETS", "unsigned short", {0, 1, 2}},
          {"walk_DELAYS_MS", "unsigned long", {100, 70000}}}},
        {"an older header without PROGMEM, a trailing comma, suffixes, octal and decimal",
         "const unsigned char old[] = { 0X1F, 255u, 010, 7UL, };",
         {{"old", "unsigned char", {31, 255, 8, 7}}}},
        {"braces, semicolons and equals signs in comments, strings and preprocessor lines",
         "// x[] = { 9 };\n#define A(x) { x = 1; } \\\n  [] = {\nchar s[] = \"= {\";\n"
         "/* y[] = { 8 }; */ uint8_t bits[2] = { 3, /* 4, */ 5 };",
         {{"bits", "uint8_t", {3, 5}}}},
        {"a structure and a value that is no number",
         "static const GFXfont f PROGMEM = { (uint8_t *)b, 0x20 };\n"
         "static const unsigned char g[] = { 1, 2 + 3 };\nunsigned char h[] = { 1,, 2 };\nunsigned char i[] = { 0x };",
         {{"g", "unsigned char", {1, 2}, false},
          {"h", "unsigned char", {1, 2}, false},
          {"i", "unsigned char", {}, false}}},
        {"a header cut short",
         "static const unsigned char cut[] = {\n  { 0x01, 0x02 },\n  { 0x03",
         {{"cut", "unsigned char", {1, 2, 3}, true, false}}},
        {"a number past 64 bits",
         "unsigned long big[] = { 99999999999999999999999 };",
         {{"big", "unsigned long", {UINT64_MAX}}}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        // The expectation below doesn't stop the loop, so the trace tells which row failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.text), c.expected);
    }
}

TEST(CArrays, TheBytesAreThoseOfTheArrayNamedAfterTheFileOrOfTheOnlyOne) {
    // Appends the length of the chosen name to the bytes, so one comparison checks both results.
    // For bb holding 2, 3 the outcome is 2, 3, 2.
    auto bytes = [](const std::string& text, const std::string& preferred) {
        std::string chosen;
        std::vector<std::uint8_t> read = CArrayBytes(CArraysIn(text), preferred, chosen);
        read.push_back(static_cast<std::uint8_t>(chosen.size()));
        return read;
    };
    // The two byte arrays have names of different lengths, which lets that last byte tell them
    // apart.
    const std::string two = "unsigned char a[] = {1}; unsigned short n[] = {300}; uint8_t bb[] = {2, 3};";
    EXPECT_EQ(bytes(two, "bb"), (std::vector<std::uint8_t>{2, 3, 2}));
    EXPECT_EQ(bytes(two, "a"), (std::vector<std::uint8_t>{1, 1}));
    // No array is called other, yet only is taken: the unsigned short array doesn't count as a
    // rival. The closing 4 is the length of its name.
    EXPECT_EQ(bytes("unsigned short n[] = {300}; unsigned char only[] = {7};", "other"),
              (std::vector<std::uint8_t>{7, 4}));
    // Every row asks for other, which no array is called. The rows with c still get past the
    // choice, c being the sole byte array, and are refused for its contents.
    const struct {
        std::string text;
        const char* message;
    } refusals[] = {
        {two, "the file holds 2 arrays of bytes (a, bb) and none is named other after the file: keep the one to read"},
        {"unsigned short n[] = {1};", "the file holds no array of bytes (unsigned char NAME[] = { ... })"},
        {"unsigned char c[] = {1, 2", "the array c ends before its closing brace"},
        {"unsigned char c[] = {1, x}", "the array c holds something other than whole numbers"},
        {"unsigned char c[] = {1, 256}", "the array c holds 256, which is not a byte (0 to 255)"},
    };
    for (const auto& r : refusals) {
        std::string chosen;
        try {
            CArrayBytes(CArraysIn(r.text), "other", chosen);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // rows run.
            ADD_FAILURE() << r.text;
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), r.message);
        }
    }
}
