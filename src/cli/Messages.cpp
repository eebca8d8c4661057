#include "Messages.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifdef GRANULON_NLS
#include <libintl.h>
#include <clocale>
#include <locale.h>
#endif

#include "Files.h"
#include "Refusals.h"
#include "Texts.h"

namespace granulon::cli {

namespace {

#ifdef GRANULON_NLS
constexpr const char* kDomain = "granulon-bin";

// Where the catalogues are: share/locale beside the folder of the program,
// as installed under any prefix and as the build tree lays them out; else
// the folder the build was configured to install them to.
std::string CatalogueFolder() {
    if (std::optional<std::string> folder = FolderBesideProgram("../share/locale")) return std::move(*folder);
    return GRANULON_LOCALEDIR;
}

const char* Translate(const char* english) { return dgettext(kDomain, english); }
const char* TranslatePlural(const char* one, const char* many, unsigned long count) {
    return dngettext(kDomain, one, many, count);
}
#else
const char* Translate(const char* english) { return english; }
const char* TranslatePlural(const char* one, const char* many, unsigned long count) { return count == 1 ? one : many; }
#endif

// The system's text in the locale's language, which the catalogue speaks.
std::string LocalReason(int error) { return std::strerror(error); }

// The system's text in English, for a run in English whatever the locale.
std::string EnglishReason(int error) {
#if defined(GRANULON_NLS)
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c != static_cast<locale_t>(0)) return ::strerror_l(error, c);
#endif
    return std::strerror(error);
}

}  // namespace

void UseTheLocalesLanguage() {
    bool translated = false;
#ifdef GRANULON_NLS
    // Messages and the characters they are written in only: numbers in the
    // outputs must not follow the locale.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    ::bindtextdomain(kDomain, CatalogueFolder().c_str());
    // The catalogue's header is its translation of the empty text: none when
    // no catalogue serves the locale.
    translated = *::dgettext(kDomain, "") != '\0';
#endif
    SetTexts({Translate, TranslatePlural, translated ? LocalReason : EnglishReason});
}

std::string MessageLine(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string line = "granulon-bin: ";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) line += c;
        else if (c == '\n') line += "\\n";
        else if (c == '\t') line += "\\t";
        else if (c == '\r') line += "\\r";
        else line += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    }
    if (!text.empty() && line.back() != '.') line += '.';
    line += '\n';
    return line;
}

std::string SizeRefusalMessage(const TOptions& options, const TSizeRefusal& refusal) {
    const TLayout layout = OutputLayout(options.Request);
    const int width = refusal.PictureWidth, height = refusal.PictureHeight;
    std::string remedy = PaddingText(refusal);
    // The layouts that take the picture as it is, when the layout is the
    // options' own choice rather than a display target's.
    if (options.Target == nullptr) {
        std::vector<std::string> layouts;
        if (layout.Arrangement == TArrangement::Rows && height % 8 == 0) layouts.push_back("--pages");
        if (layout.Arrangement == TArrangement::Rows && layout.Levels == 4 && width % 4 == 0)
            layouts.push_back("--packed");
        if (layouts.size() == 1) remedy = Message("%s, or use %s", remedy, layouts[0]);
        if (layouts.size() == 2) remedy = Message("%s, or use %s or %s", remedy, layouts[0], layouts[1]);
        if (layout.Arrangement == TArrangement::Pages && width % 8 == 0)
            remedy = Message("%s, or leave out --pages", remedy);
    }
    return Message("%s: %s", SizeRefusalText(refusal), remedy);
}

}  // namespace granulon::cli
