#pragma once
// The words of the messages that the platform layer and the libraries above
// it raise. Each text is written in English in the code, marked where it is
// raised by Tr, Message or Plural (xgettext's keywords, which gather the
// texts into granulon-bin's catalogue in po/), and shown in the words of the
// program: the platform's own French, which the desktop program keeps for
// its loader's and its writes' messages, unless the program sets texts of
// its own (granulon-bin: its catalogue for the locale, English by default).
#include <concepts>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace granulon {

// Marks an English text for the catalogue where it is not shown at once
// (a constant): it is put in the program's words where it is shown, by Tr.
constexpr const char* N_(const char* english) { return english; }

struct TTexts {
    // The text in the program's words; english itself when it has none.
    const char* (*Translate)(const char* english);
    // The same for a text whose words depend on a count.
    const char* (*TranslatePlural)(const char* one, const char* many, unsigned long count);
    // The reason for a failure, an errno value.
    std::string (*Reason)(int error);
};

// The platform's: French for the messages the desktop program shows, the
// English text for the others; the reasons in French for the common causes
// of a failed write, the system's text for the others.
TTexts PlatformTexts();
// In force until the next call; set before any thread that raises messages starts.
void SetTexts(const TTexts& texts);

const char* Tr(const char* english);
std::string SystemReason(int error);

// pattern with its placeholders replaced by the arguments: %s the next one,
// %N$s the Nth (so that a translation may put them in another order or leave
// one out); %% is a percent sign.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> arguments);

namespace texts_detail {
inline std::string_view Argument(std::string_view text) { return text; }
inline std::string Argument(std::integral auto number) { return std::to_string(number); }
}  // namespace texts_detail

// The text in the program's words, with its arguments (texts or whole numbers).
template <class... T>
std::string Message(const char* english, const T&... arguments) {
    return FormatText(Tr(english), {texts_detail::Argument(arguments)...});
}

// The same for a text whose words depend on count (which is not itself an
// argument: pass it again to show it).
const char* TrPlural(const char* one, const char* many, unsigned long count);
template <class... T>
std::string Plural(const char* one, const char* many, unsigned long count, const T&... arguments) {
    return FormatText(TrPlural(one, many, count), {texts_detail::Argument(arguments)...});
}

// A cause that a library names by a code, in our words (marked by N_, with
// placeholders for the library's numbers): the libraries speak English
// only, so the run's language comes from the catalogue's translation of ours.
struct TLibraryText {
    int Code;
    const char* English;
};

// The cause of `code` in the program's words when `known` holds it, with
// the arguments; else the library's own text, after the library's name, so
// that a text the program does not know still says where it comes from.
std::string LibraryCause(std::span<const TLibraryText> known, int code,
                         std::initializer_list<std::string_view> arguments, std::string_view library,
                         std::string_view own);

}  // namespace granulon
