/*
 * Decides whether a font name needs looking up, and finds its file by running fc-match.
 * FontToLookUp is the test a caller makes first; LookUpFont then takes one of two paths, by file
 * name or by family. A default result means fc-match gave no output to read, while Asked with an
 * empty File means it answered without a match.
 */
#include "FontLookup.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "Files.h"
#include "Picture.h"

namespace granulon {

namespace {

bool SameWords(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The views point into text, which must outlive them. Empty lines are dropped.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        if (end > 0) lines.push_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

bool FontFileName(const std::string& name) {
    const std::string extension = LowerGraphicExtension(name);
    for (const char* font : {"ttf", "otf", "otb", "ttc", "bdf", "pcf", "gz"})
        if (extension == font) return true;
    return false;
}

}  // namespace

bool FontToLookUp(const std::string& name) {
    if (name.empty() || name == "-" || NameStart(name) != 0) return false;
    std::error_code error;
    // The error_code overload does not throw; a failed check counts as no such file, so the name
    // is looked up.
    return !std::filesystem::exists(std::filesystem::path(name), error);
}

TFontLookup LookUpFont(const std::string& name) {
    if (FontFileName(name)) {
        // Every font file, most alike first; the first of this name.
        const auto files = ProgramOutput("fc-match", {"--all", "--format=%{file}\\n"});
        if (!files) return {};
        // The part after the folder must equal the name exactly, case included, unlike the family
        // comparison below.
        for (const std::string_view file : Lines(*files))
            if (file.substr(NameStart(std::string(file))) == name) return {true, std::string(file)};
        return {true, {}};
    }
    // fc-match answers a fallback for any family: the font is that family's
    // only when the family is among those it answers ("DejaVu Sans:bold").
    const auto answer = ProgramOutput("fc-match", {"--format=%{file}\\n%{family}\\n", name});
    if (!answer) return {};
    const std::vector<std::string_view> lines = Lines(*answer);
    // As Lines drops empty lines, a blank file or family leaves fewer than two, and lines[1] would
    // not exist.
    if (lines.size() < 2) return {true, {}};
    // Only the family is compared: "DejaVu Sans:bold" is cut to "DejaVu Sans", and a name without
    // a colon stays whole.
    const std::string_view asked = std::string_view(name).substr(0, name.find(':'));
    std::string_view families = lines[1];
    while (!families.empty()) {
        const std::size_t comma = std::min(families.find(','), families.size());
        if (SameWords(families.substr(0, comma), asked)) return {true, std::string(lines[0])};
        // The min keeps the step within the text after the last family, which has no comma behind
        // it.
        families.remove_prefix(std::min(comma + 1, families.size()));
    }
    return {true, {}};
}

}  // namespace granulon
