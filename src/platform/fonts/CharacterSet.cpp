/*
 * Builds sorted lists of distinct code points, either from a typed list of ranges or from the
 * bytes of a UTF-8 text. Both parsers stop at the first fault and return its message as the
 * variant's string instead of throwing. On success both finish through Sorted, which gives the
 * order and uniqueness promised by TCodePoints. An empty result counts as a fault, so a list they
 * return holds at least one code point.
 */
#include "CharacterSet.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <utility>

#include "Texts.h"

namespace granulon {

namespace {

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A code point in decimal or 0x hexadecimal; nullopt when the text is no
// number, a value beyond 64 bits as 0x110000 so that it is reported as
// beyond Unicode.
std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    int base = 10;
    // A bare "0x" is too short to count as a prefix: it is read in base 10, stops at the x and is
    // refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Tested before the overflow, since from_chars steps past all the digits even when the value
    // does not fit: twenty nines are a number too large, twenty nines and a z are no number.
    if (end != text.data() + text.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) return std::uint64_t{kLastCodePoint} + 1;
    if (error != std::errc{}) return std::nullopt;
    return value;
}

TCodePoints Sorted(TCodePoints points) {
    if (!std::is_sorted(points.begin(), points.end())) std::sort(points.begin(), points.end());
    // unique drops only equal neighbours, so the points must be in order by now.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

}  // namespace

std::variant<TCodePoints, std::string> ParseCodePointRanges(std::string_view text) {
    TCodePoints points;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item =
            Trimmed(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // Also catches a trailing comma: after "65," the next item starts at the end of the text
        // and is empty.
        if (item.empty()) return Message("'%s' has an empty item", text);
        const std::size_t dash = item.find('-');
        const std::string_view firstText = Trimmed(item.substr(0, dash));
        // A single code point becomes a range of one, "65" being 65 to 65. In "1-2-3" the last
        // part is "2-3", which ParseNumber refuses.
        const std::string_view lastText = dash == std::string_view::npos ? firstText : Trimmed(item.substr(dash + 1));
        const auto first = ParseNumber(firstText);
        const auto last = ParseNumber(lastText);
        if (!first || !last)
            return Message("'%s' is not a code point or a range FIRST-LAST (decimal or 0x hexadecimal)", item);
        // Echoed as typed: a number beyond 64 bits has no value to show.
        for (const auto& [typed, value] : {std::pair{firstText, *first}, std::pair{lastText, *last}})
            if (value > kLastCodePoint)
                return Message("%s is beyond Unicode, whose last code point is 0x10FFFF", typed);
        if (*last < *first) return Message("the range '%s' runs backwards", item);
        // Both ends are at most 0x10FFFF here, which bounds the loop. 0xD7FF-0xE000 adds just its
        // two ends.
        for (std::uint64_t c = *first; c <= *last; ++c)
            if (!IsSurrogate(static_cast<char32_t>(c))) points.push_back(static_cast<char32_t>(c));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (points.empty()) return Message("'%s' holds no character (U+D800 to U+DFFF are none)", text);
    return Sorted(std::move(points));
}

std::variant<TCodePoints, std::string> CharactersOfText(std::span<const std::uint8_t> text) {
    TCodePoints points;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = i;
        const std::uint8_t lead = text[i++];
        char32_t c;
        int more;
        char32_t least;
        if (lead < 0x80) {
            c = lead, more = 0, least = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // C0 and C1 are not accepted as leads, as they could only begin overlong forms of
            // ASCII. least is the smallest value that needs this many bytes.
            c = lead & 0x1Fu, more = 1, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            c = lead & 0x0Fu, more = 2, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            c = lead & 0x07u, more = 3, least = 0x10000;
        } else {
            return Message("byte %s is not UTF-8", at);
        }
        for (int k = 0; k < more; ++k) {
            if (i >= text.size() || (text[i] & 0xC0) != 0x80)
                return Message("the character at byte %s is not whole UTF-8", at);
            // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            c = (c << 6) | (text[i++] & 0x3Fu);
        }
        // Refuses what the lead byte alone cannot rule out: E0 80 80 is overlong, ED A0 80 is the
        // surrogate 0xD800 and F4 90 80 80 is 0x110000.
        if (c < least || c > kLastCodePoint || IsSurrogate(c))
            return Message("the character at byte %s is not UTF-8", at);
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        // U+FEFF is dropped wherever it stands, not only at the start.
        if (!control && c != 0xFEFF) points.push_back(c);
    }
    if (points.empty()) return std::string(Tr("the text holds no character"));
    return Sorted(std::move(points));
}

TCodePoints PrintableAscii() {
    TCodePoints points;
    for (char32_t c = 32; c <= 126; ++c) points.push_back(c);
    return points;
}

std::string DescribeCodePoint(char32_t codePoint) {
    char text[32];
    // The apostrophe is given by number alone, since it would blur with the quotes around it.
    if (codePoint >= 0x20 && codePoint < 0x7F && codePoint != '\'')
        std::snprintf(text, sizeof text, "U+%04X '%c'", static_cast<unsigned>(codePoint), static_cast<char>(codePoint));
    else std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
    return text;
}

}  // namespace granulon
