/*
 * Turns the English texts in the code into the words shown to the user. Tr, TrPlural and
 * SystemReason go through the three function pointers in gTexts, which start as the platform's
 * French and which SetTexts replaces together. Translation comes first and works on the whole
 * pattern; FormatText then puts the arguments into the translated pattern, so a translation
 * decides which arguments appear and where. gTexts is read without a lock.
 */
#include "Texts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace granulon {

namespace {

// The platform's French for the texts of the messages the desktop program
// shows, word for word what its loader and its writes have always said.
// Several texts of granulon-bin, which names causes the platform does not,
// share one French text here.
struct TFrench {
    const char* English;
    const char* French;
};
// Each key must match the English literal in the code character for character, placeholders
// included, or the message stays in English. The French uses numbered placeholders so that it can
// leave arguments out: the text for "cannot open %s: %s" shows the name and drops the cause.
constexpr TFrench kFrench[] = {
    {"cannot open %s: %s", "Impossible d'ouvrir le fichier %1$s"},
    {"cannot read %s: %s", "Erreur de lecture du flux"},
    {"cannot write %s: %s", "Impossible d'écrire le fichier %1$s : %2$s"},
    {"unknown graphic file extension (.%s)", "Extension de fichier graphique inconnue (.%1$s)"},
    {"the file ends too early", "Erreur de lecture du flux"},
    {"damaged bitmap", "Image bitmap incorrecte"},
    {"damaged icon", "Icône incorrecte"},
    {"damaged metafile", "Métafichier incorrect"},
    {"picture too large (%s x %s pixels)", "Image trop grande (%1$s x %2$s pixels)"},
    {"picture too large for the BMP format", "Image trop grande pour le format BMP"},
    {"not enough memory for a picture of %s x %s pixels", "Mémoire insuffisante pour une image de %1$s x %2$s pixels"},
    {"not enough memory to copy the picture", "Mémoire insuffisante pour copier l'image"},
    {"not enough memory to read %s", "Mémoire insuffisante pour lire le fichier %1$s"},
    {"not enough memory to read the picture", "Mémoire insuffisante pour lire l'image"},
    {"conversion to an indexed pixel format is not supported", "Conversion vers un format indexé non prise en charge"},
};

const char* PlatformTranslate(const char* english) {
    const auto* found = std::find_if(std::begin(kFrench), std::end(kFrench),
                                     [&](const TFrench& text) { return std::strcmp(text.English, english) == 0; });
    return found != std::end(kFrench) ? found->French : english;
}

// A count of 0 takes the plural form.
const char* EnglishPlural(const char* one, const char* many, unsigned long count) { return count == 1 ? one : many; }

// French for the common causes of a failed write; the system's text otherwise.
std::string PlatformReason(int error) {
    switch (error) {
        case EACCES: return "Permission refusée";
        case EPERM: return "Opération non permise";
        case ENOENT: return "Aucun fichier ou dossier de ce nom";
        case ENOTDIR: return "Un élément du chemin n'est pas un dossier";
        case EISDIR: return "C'est un dossier";
        case ENOSPC: return "Plus de place sur le disque";
#ifdef EDQUOT
        case EDQUOT: return "Quota de disque dépassé";
#endif
        case EROFS: return "Système de fichiers en lecture seule";
        case EFBIG: return "Fichier trop volumineux";
        case ENAMETOOLONG: return "Nom de fichier trop long";
        case ELOOP: return "Trop de liens symboliques";
        case EIO: return "Erreur d'entrée-sortie";
        case EBUSY: return "Périphérique ou ressource occupé";
        case EMFILE:
        case ENFILE: return "Trop de fichiers ouverts";
        case ENOMEM: return "Mémoire insuffisante";
        case EINVAL: return "Argument invalide";
        default: return std::strerror(error);
    }
}

TTexts gTexts{PlatformTranslate, EnglishPlural, PlatformReason};

}  // namespace

// Built afresh from the platform's functions, so the result is the same after SetTexts has put
// other texts in force.
TTexts PlatformTexts() { return {PlatformTranslate, EnglishPlural, PlatformReason}; }

void SetTexts(const TTexts& texts) { gTexts = texts; }

const char* Tr(const char* english) { return gTexts.Translate(english); }

const char* TrPlural(const char* one, const char* many, unsigned long count) {
    return gTexts.TranslatePlural(one, many, count);
}

std::string SystemReason(int error) { return gTexts.Reason(error); }

// One pass from left to right: "%2$s: %1$s" with the arguments "a" and "b" gives "b: a". Inserted
// arguments are not scanned again, so a percent sign in a file name stays as it is.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string text;
    // Advanced by plain %s alone; numbered placeholders leave it where it is.
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A percent sign that ends the pattern is copied like an ordinary character, so pattern[i
        // + 1] below is always in range.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            text += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            text += '%';
            ++i;
            continue;
        }
        // %s, or %N$s
        std::size_t j = i + 1, position = 0;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9')
            position = position * 10 + (pattern[j++] - '0');
        // Positions count from 1; refusing 0 keeps position - 1 below from wrapping around.
        const bool numbered = position > 0 && j + 1 < pattern.size() && pattern[j] == '$' && pattern[j + 1] == 's';
        const bool plain = j == i + 1 && pattern[j] == 's';
        // Not a placeholder: the percent sign is kept and the next turns copy what follows, so
        // "%d" comes out unchanged.
        if (!numbered && !plain) {
            text += '%';
            continue;
        }
        const std::size_t index = numbered ? position - 1 : next++;
        // A placeholder with no argument to match adds nothing to the text.
        if (index < arguments.size()) text += arguments.begin()[index];
        // Left on the closing s, which the loop's ++i then steps over: for "%1$s" at i = 0, j
        // stops at 2 and i becomes 3.
        i = numbered ? j + 1 : j;
    }
    return text;
}

std::string LibraryCause(std::span<const TLibraryText> known, int code,
                         std::initializer_list<std::string_view> arguments, std::string_view library,
                         std::string_view own) {
    // The first entry with the code wins. The arguments serve only these known texts; the fallback
    // shows the library's name and its own words.
    for (const TLibraryText& text : known)
        if (text.Code == code) return FormatText(Tr(text.English), arguments);
    return Message("%s says \"%s\"", library, own);
}

}  // namespace granulon
