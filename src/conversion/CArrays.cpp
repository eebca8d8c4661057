/*
 * Finds the initialised arrays in C source text and turns one of them into bytes, without being a
 * full C parser. Tokens cuts the text up, CArraysIn collects a declaration until "= {" and then
 * the numbers in the braces, and CArrayBytes picks an array. Faults found while collecting are
 * only noted in Closed and Numbers; CArrayBytes raises them for the array it picks, so odd content
 * in another array does no harm.
 */
#include "CArrays.h"

#include <cctype>
#include <limits>

#include "Exceptions.h"
#include "Texts.h"

namespace granulon {

namespace {

enum class TTokenKind { Word, Number, Other };

// Text is a view, either of the text given to Tokens or of a literal, so tokens must not outlive
// that text.
struct TToken {
    TTokenKind Kind;
    std::string_view Text;
};

// The cast is needed because isalpha is undefined for negative values, which a plain char above
// 127 can have.
bool WordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool WordPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The text as C tokens, without comments, preprocessor lines, strings and
// characters, none of which an array of numbers holds.
std::vector<TToken> Tokens(std::string_view text) {
    std::vector<TToken> tokens;
    std::size_t i = 0;
    // True while only white space or comments have been met on the line, since a '#' starts a
    // preprocessor line only there.
    bool lineStart = true;
    auto skipTo = [&](std::string_view end) {
        // When the end mark is missing, i goes to the end of the text, so an unclosed comment
        // swallows the rest and the loop still ends.
        const std::size_t at = text.find(end, i);
        i = at == std::string_view::npos ? text.size() : at + end.size();
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++i;
        } else if (text.substr(i, 2) == "/*") {
            i += 2;
            skipTo("*/");
        } else if (text.substr(i, 2) == "//") {
            // skipTo also consumes the line break, so the branch for '\n' never sees it and
            // lineStart has to be set here.
            skipTo("\n");
            lineStart = true;
        } else if (c == '#' && lineStart) {
            // To the end of the line, and of the lines a backslash continues.
            while (i < text.size() && text[i] != '\n') i += text[i] == '\\' && i + 1 < text.size() ? 2 : 1;
        } else if (c == '"' || c == '\'') {
            // A backslash takes the next character with it, so \" does not end the string. The
            // search also stops at the line's end, so a stray quote cannot swallow the lines after
            // it.
            for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i)
                if (text[i] == '\\') ++i;
            ++i;
            // One token stands in for the whole literal, so a string inside an initialiser clears
            // Numbers instead of vanishing unnoticed.
            tokens.push_back({TTokenKind::Other, "\""});
            lineStart = false;
        } else if (WordStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0) {
            // Numbers are cut by the same rule as words, which keeps 0x1Fu in one piece. A point
            // is not part of it: 1.5 becomes three tokens, and CArraysIn then clears Numbers.
            const std::size_t start = i;
            while (i < text.size() && WordPart(text[i])) ++i;
            tokens.push_back({WordStart(c) ? TTokenKind::Word : TTokenKind::Number, text.substr(start, i - start)});
            lineStart = false;
        } else {
            tokens.push_back({TTokenKind::Other, text.substr(i, 1)});
            ++i;
            lineStart = false;
        }
    }
    return tokens;
}

// A C integer literal: decimal, 0x hexadecimal or 0 octal, with u and l
// suffixes; a value past 64 bits is the largest.
bool ParseNumber(std::string_view text, std::uint64_t& value) {
    while (!text.empty() && (text.back() == 'u' || text.back() == 'U' || text.back() == 'l' || text.back() == 'L'))
        text.remove_suffix(1);
    // 0x1F is read as 1F in base 16, giving 31, and 010 as 10 in base 8, giving 8. A lone 0 stays
    // decimal, because stripping its zero would leave nothing to read.
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    value = 0;
    for (const char c : text) {
        const int lower = std::tolower(static_cast<unsigned char>(c));
        // A character that is no hexadecimal digit gets the value base, which the next test
        // refuses just as it refuses the 8 in 08.
        const unsigned digit = std::isdigit(lower) != 0       ? static_cast<unsigned>(lower - '0')
                               : lower >= 'a' && lower <= 'f' ? static_cast<unsigned>(lower - 'a' + 10)
                                                              : base;
        if (digit >= base) return false;
        // Tested before multiplying, since the product would wrap around. Once at the largest
        // value it stays there for the remaining digits.
        value = value > (std::numeric_limits<std::uint64_t>::max() - digit) / base
                    ? std::numeric_limits<std::uint64_t>::max()
                    : value * base + digit;
    }
    return true;
}

// The declaration before "= {": the array's name is the word before its
// first '['; its type, the words before the name but the qualifiers.
bool Declared(const std::vector<TToken>& declaration, TCArray& array) {
    // For "static const unsigned char logo[12]" the name is logo and the type "unsigned char". The
    // length in the brackets is not read, so it is never compared with the number of elements.
    std::size_t bracket = 0;
    while (bracket < declaration.size() && declaration[bracket].Text != "[") ++bracket;
    if (bracket == 0 || bracket == declaration.size() || declaration[bracket - 1].Kind != TTokenKind::Word)
        return false;
    array.Name = std::string(declaration[bracket - 1].Text);
    for (std::size_t k = 0; k + 1 < bracket; ++k) {
        const std::string_view word = declaration[k].Text;
        if (declaration[k].Kind != TTokenKind::Word || word == "static" || word == "const" || word == "extern" ||
            word == "volatile" || word == "PROGMEM")
            continue;
        array.Type.append(array.Type.empty() ? "" : " ").append(word);
    }
    return true;
}

}  // namespace

// Type has its qualifiers removed and its words joined by single spaces, so the source's spacing
// does not matter here.
bool TCArray::Bytes() const { return Type == "unsigned char" || Type == "uint8_t"; }

std::vector<TCArray> CArraysIn(std::string_view text) {
    const std::vector<TToken> tokens = Tokens(text);
    std::vector<TCArray> arrays;
    std::vector<TToken> declaration;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TToken& token = tokens[i];
        // Each of these ends what was collected, so a declaration never carries words over from an
        // earlier statement or from the line that opens a block.
        if (token.Text == ";" || token.Text == "{" || token.Text == "}") {
            declaration.clear();
            if (token.Text != "{") continue;
        }
        if (token.Text != "=" || i + 1 == tokens.size() || tokens[i + 1].Text != "{") {
            if (token.Text != "{") declaration.push_back(token);
            continue;
        }
        TCArray array;
        // Even when this is no array, the loop below still runs through the braces, so that their
        // contents are not mistaken for declarations.
        const bool isArray = Declared(declaration, array);
        declaration.clear();
        // The initialiser, nested braces (frames) read as one list.
        int depth = 0;
        array.Closed = false;
        // The first step lands on the opening brace, which brings depth to 1, and tokens[i - 1] is
        // then the "=". For { {1, 2}, {3, 4} } the values come out as 1, 2, 3, 4, and only the
        // last brace brings depth back to 0.
        for (++i; i < tokens.size(); ++i) {
            const std::string_view t = tokens[i].Text, before = tokens[i - 1].Text;
            if (t == "{") {
                ++depth;
            } else if (t == "}") {
                if (--depth == 0) {
                    array.Closed = true;
                    break;
                }
            } else if (t == ",") {
                // An element left out: "{ , 1 }" or "1, , 2".
                if (before == "," || before == "{") array.Numbers = false;
            } else if (tokens[i].Kind == TTokenKind::Number && (before == "," || before == "{")) {
                std::uint64_t value = 0;
                if (ParseNumber(t, value)) array.Values.push_back(value);
                else array.Numbers = false;
            } else {
                // Reached by signs, names and operators, and by a number that does not follow a
                // comma or an opening brace, as in "1 2".
                array.Numbers = false;
            }
        }
        // An array cut off by the end of the text is kept too, with Closed false, so that
        // CArrayBytes can name it in its message.
        if (isArray) arrays.push_back(std::move(array));
    }
    return arrays;
}

std::vector<std::uint8_t> CArrayBytes(const std::vector<TCArray>& arrays, std::string_view preferred,
                                      std::string& chosen) {
    const TCArray* found = nullptr;
    std::string names;
    std::size_t count = 0;
    for (const TCArray& array : arrays) {
        if (!array.Bytes()) continue;
        // The preferred name wins however many other byte arrays came before it, hence the count
        // set back to 1. Without a match, a single byte array is taken whatever its name, and two
        // or more are refused.
        if (array.Name == preferred) {
            found = &array;
            count = 1;
            break;
        }
        names.append(names.empty() ? "" : ", ").append(array.Name);
        found = &array;
        ++count;
    }
    if (count == 0) throw Exception(Tr("the file holds no array of bytes (unsigned char NAME[] = { ... })"));
    if (count > 1)
        throw Exception(
            Message("the file holds %s arrays of bytes (%s) and none is named %s after the file: "
                    "keep the one to read",
                    count, names, preferred));
    const TCArray& array = *found;
    chosen = array.Name;
    if (!array.Closed) throw Exception(Message("the array %s ends before its closing brace", array.Name));
    if (!array.Numbers) throw Exception(Message("the array %s holds something other than whole numbers", array.Name));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(array.Values.size());
    for (const std::uint64_t value : array.Values) {
        // Values past 64 bits were held at the largest one by ParseNumber, so they are refused
        // here too and cannot wrap into a valid byte.
        if (value > 255)
            throw Exception(Message("the array %s holds %s, which is not a byte (0 to 255)", array.Name, value));
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

}  // namespace granulon
