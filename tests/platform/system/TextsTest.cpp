// The words of the messages: placeholders, the platform's French, and a
// program's own texts in their place.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "Exceptions.h"
#include "Texts.h"

namespace granulon {
namespace {

TEST(FormatText, PlaceholdersTakeTheArgumentsInOrderOrByNumber) {
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"cannot open %s: %s", "cannot open a.bmp: gone"},
        {"%2$s, then %1$s", "gone, then a.bmp"},
        {"only %1$s", "only a.bmp"},
        {"100%% of %s", "100% of a.bmp"},
        {"%d and %", "%d and %"},     // no placeholder of ours: kept as written
        {"%s %s %s", "a.bmp gone "},  // one argument too few: nothing in its place
    };
    for (const Case& c : cases) EXPECT_EQ(FormatText(c.pattern, {"a.bmp", "gone"}), c.text) << c.pattern;
    EXPECT_EQ(Message("picture too large (%s x %s pixels)", 65535, 4097u), "Image trop grande (65535 x 4097 pixels)");
}

// Unless a program sets its own, the texts are the platform's: its French
// for what the desktop program shows, the English text otherwise; French
// reasons for the common causes of a failed write, the system's otherwise.
TEST(PlatformTexts, FrenchForTheDesktopProgramsMessages) {
    EXPECT_EQ(Message("cannot open %s: %s", "/tmp/a.bmp", "No such file or directory"),
              "Impossible d'ouvrir le fichier /tmp/a.bmp");
    EXPECT_EQ(Message("cannot write %s: %s", "/tmp/a.bin", SystemReason(ENOSPC)),
              "Impossible d'écrire le fichier /tmp/a.bin : Plus de place sur le disque");
    EXPECT_STREQ(Tr("the file ends too early"), "Erreur de lecture du flux");
    EXPECT_STREQ(Tr("a text of granulon-bin alone"), "a text of granulon-bin alone");
    EXPECT_EQ(SystemReason(EACCES), "Permission refusée");
    EXPECT_EQ(SystemReason(EPERM), "Opération non permise");
    EXPECT_EQ(SystemReason(EXDEV), std::strerror(EXDEV));
}

TEST(PlatformTexts, AProgramsOwnTextsTakeTheirPlace) {
    SetTexts({[](const char* english) -> const char* {
                  return std::strcmp(english, "damaged bitmap") == 0 ? "bitmap endommagé" : english;
              },
              [](const char* one, const char* many, unsigned long count) { return count == 1 ? one : many; },
              [](int) { return std::string("raison"); }});
    EXPECT_STREQ(Tr("damaged bitmap"), "bitmap endommagé");
    EXPECT_EQ(Message("cannot open %s: %s", "a.bmp", SystemReason(ENOENT)), "cannot open a.bmp: raison");
    EXPECT_EQ(Plural("%s byte", "%s bytes", 1, 1), "1 byte");
    EXPECT_EQ(Plural("%s byte", "%s bytes", 2, 2), "2 bytes");
    SetTexts(PlatformTexts());
    EXPECT_STREQ(Tr("damaged bitmap"), "Image bitmap incorrecte");
}

// A library's cause by its code: our words, translated, when the table has
// them, with the library's numbers; else the library's own text, named.
TEST(LibraryCause, OurWordsForKnownCodesTheLibrarysTextForOthers) {
    constexpr TLibraryText kKnown[] = {{7, N_("bogus marker length")}, {9, N_("starts with %s %s")}};
    SetTexts({[](const char* english) -> const char* {
                  return std::strcmp(english, "bogus marker length") == 0 ? "longueur de marqueur incorrecte"
                         : std::strcmp(english, "%s says \"%s\"") == 0    ? "%s dit « %s »"
                                                                          : english;
              },
              [](const char* one, const char* many, unsigned long count) { return count == 1 ? one : many; },
              [](int) { return std::string("raison"); }});
    EXPECT_EQ(LibraryCause(kKnown, 7, {}, "libjpeg", "Bogus marker length"), "longueur de marqueur incorrecte");
    EXPECT_EQ(LibraryCause(kKnown, 9, {"0x42", "0x4d"}, "libjpeg", "Not a JPEG file"), "starts with 0x42 0x4d");
    EXPECT_EQ(LibraryCause(kKnown, 8, {"1"}, "libjpeg", "Corrupt JPEG data"), "libjpeg dit « Corrupt JPEG data »");
    SetTexts(PlatformTexts());
    EXPECT_EQ(LibraryCause(kKnown, 8, {}, "giflib", "wrong record type"), "giflib says \"wrong record type\"");
}

}  // namespace
}  // namespace granulon
