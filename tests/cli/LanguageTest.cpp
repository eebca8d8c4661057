// One language per run: granulon-bin in English by default, in French under
// a French locale (its catalogue from the build tree, a French locale of
// the C library made in the build tree), the system's reasons in the same
// language, and the output bytes the same whatever the language.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliSupport.h"

namespace granulon::test {
namespace {

// Sets the environment of the runs that follow, and puts it back.
class Environment {
public:
    Environment(std::vector<std::pair<const char*, const char*>> variables) {
        for (const auto& [name, value] : variables) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value) ::setenv(name, value, 1);
            else ::unsetenv(name);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class Languages : public ScratchTest {
protected:
    void SetUp() override {
#ifndef GRANULON_TEST_LOCALES
        GTEST_SKIP() << "granulon-bin is built without gettext";
#endif
        WriteBmp("narrow.bmp", NoiseBitmap(12, 8, 1));
        WriteBmp("pic.bmp", WorkedExampleBitmap());
        WriteBytes("empty", {});
        // A PNG signature and nothing after it; a GIF screen with no picture.
        WriteBytes("cut.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
        WriteBytes("blank.gif", {'G', 'I', 'F', '8', '9', 'a', 8, 0, 8, 0, 0, 0, 0, 0x3B});
        WriteBytes("words.ttf", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '\n'});
        const Bytes tiny = test::ReadBytes(std::filesystem::path(GRANULON_FONT_TEST_DATA "/tiny.bdf"));
        WriteBytes("tiny.bdf", tiny);
        // A BDF glyph far too large; a TrueType font whose one table lies
        // beyond the file's 28 bytes.
        std::string forged(tiny.begin(), tiny.end());
        forged.replace(forged.find("BBX 3 5 0 0"), 11, "BBX 60000 60000 0 0");
        WriteBytes("forged.bdf", Bytes(forged.begin(), forged.end()));
        WriteBytes("cut.ttf", {0, 1, 0, 0, 0, 1, 0, 16, 0, 0, 0, 0,    'c', 'm', 'a', 'p',
                               0, 0, 0, 0, 0, 0, 0, 28, 0, 0, 3, 0xE8, 0,   0,   0,   0});
        // Other files under the names of pictures: the libraries' causes.
        const std::string bitmap = "BM and a bitmap";
        for (const char* name : {"bitmap.jpg", "bitmap.gif"}) WriteBytes(name, Bytes(bitmap.begin(), bitmap.end()));
        WriteBytes("letters.png", Bytes(64, 'B'));
    }
#ifdef GRANULON_TEST_LOCALES
    Environment French() const {
        return Environment({{"LOCPATH", GRANULON_TEST_LOCALES}, {"LC_ALL", "fr_FR.UTF-8"}, {"LANGUAGE", nullptr}});
    }
#endif
};

struct Said {
    Args args;
    const char* stdinPath;
    std::string stdoutPath;
    const char* english;  // the start of standard error
    const char* french;
};

const Said kSaid[] = {
    {{"narrow.bmp"},
     "",
     "",
     "granulon-bin: narrow.bmp: width 12 is not a multiple of 8: pad it to 16, or use --pages or --packed.\n",
     "granulon-bin: narrow.bmp: la largeur 12 n'est pas un multiple de 8 : complétez l'image jusqu'à 16, ou utilisez "
     "--pages ou --packed.\n"},
    {{"missing.bmp"},
     "",
     "",
     "granulon-bin: missing.bmp: cannot open missing.bmp: No such file or directory.\n",
     "granulon-bin: missing.bmp: impossible d'ouvrir missing.bmp : "},
    {{"pic.xyz"},
     "",
     "",
     "granulon-bin: pic.xyz: unknown extension .xyz: the pictures read are .bmp, .png,",
     "granulon-bin: pic.xyz: extension .xyz inconnue : les images lues sont .bmp, .png,"},
    {{"-"},
     "empty",
     "",
     "granulon-bin: -: standard input is empty.\n",
     "granulon-bin: -: l'entrée standard est vide.\n"},
    {{"--bogus"},
     "",
     "",
     "granulon-bin: unknown option --bogus.\nusage: granulon-bin [OPTION]... INPUT...\n",
     "granulon-bin: option inconnue --bogus.\nusage : granulon-bin [OPTION]... ENTRÉE...\n"},
    // Numbers as typed, and one too large for any picture said to be so.
    {{"--font", "tiny.bdf", "--chars", "2000000"},
     "",
     "",
     "granulon-bin: --chars: 2000000 is beyond Unicode, whose last code point is 0x10FFFF.\n",
     "granulon-bin: --chars : 2000000 est au-delà d'Unicode, dont le dernier point de code est 0x10FFFF.\n"},
    {{"--font", "tiny.bdf", "--font-size", "100000"},
     "",
     "",
     "granulon-bin: --font-size: 100000 is larger than 1024.\n",
     "granulon-bin: --font-size : 100000 dépasse 1024.\n"},
    {{"--crop", "4294967295,0,8,8", "pic.bmp"},
     "",
     "",
     "granulon-bin: --crop: 4294967295 is larger than the largest picture taken (65535 pixels a side, 268435456 in "
     "all).\n",
     "granulon-bin: --crop : 4294967295 dépasse la plus grande image acceptée (65535 pixels de côté, 268435456 en "
     "tout).\n"},
    // The libraries' causes in the run's language.
    {{"bitmap.jpg"},
     "",
     "",
     "granulon-bin: bitmap.jpg: damaged JPEG file: not a JPEG file: starts with 0x42 0x4d.\n",
     "granulon-bin: bitmap.jpg: fichier JPEG endommagé : ce n'est pas un fichier JPEG : il commence par 0x42 0x4d.\n"},
    {{"bitmap.gif"},
     "",
     "",
     "granulon-bin: bitmap.gif: damaged GIF file: data is not in GIF format.\n",
     "granulon-bin: bitmap.gif: fichier GIF endommagé : les données ne sont pas au format GIF.\n"},
    {{"letters.png"},
     "",
     "",
     "granulon-bin: letters.png: damaged PNG file: invalid signature.\n",
     "granulon-bin: letters.png: fichier PNG endommagé : signature incorrecte.\n"},
    {{"--font", "forged.bdf"},
     "",
     "",
     "granulon-bin: forged.bdf: the BDF font is damaged: `BBX' too big.\n",
     "granulon-bin: forged.bdf: la police BDF est endommagée : « BBX » trop grand.\n"},
    // A font cut short says so.
    {{"--font", "cut.ttf", "--font-size", "8"},
     "",
     "",
     "granulon-bin: cut.ttf: the TrueType font ends early: its tables reach byte 1028, the file has 32 (",
     "granulon-bin: cut.ttf: la police TrueType s'arrête trop tôt : ses tables vont jusqu'à l'octet 1028, le fichier "
     "en a 32 ("},
    {{"-o", "-", "pic.bmp"},
     "",
     kClosedStream,
     "granulon-bin: pic.bmp: cannot write to standard output: Bad file descriptor.\n",
     "granulon-bin: pic.bmp: impossible d'écrire sur la sortie standard : "},
    {{"cut.png"},
     "",
     "",
     "granulon-bin: cut.png: damaged PNG file: the file ends too early.\n",
     "granulon-bin: cut.png: fichier PNG endommagé : le fichier s'arrête trop tôt.\n"},
    {{"blank.gif"},
     "",
     "",
     "granulon-bin: blank.gif: damaged GIF file: it holds no picture.\n",
     "granulon-bin: blank.gif: fichier GIF endommagé : il ne contient aucune image.\n"},
    {{"--font", "words.ttf", "--font-size", "8"},
     "",
     "",
     "granulon-bin: words.ttf: not a font FreeType reads (TrueType, OpenType, BDF, PCF)",
     "granulon-bin: words.ttf: ce n'est pas une police que FreeType sait lire (TrueType, OpenType, BDF, PCF)"},
    // A font's missing glyphs summed up in one line.
    {{"--font", "tiny.bdf", "--chars", "0x4E00"},
     "",
     "",
     "granulon-bin: tiny.bdf: 1 character has no glyph, kept as an empty glyph: U+4E00.\n",
     "granulon-bin: tiny.bdf: 1 caractère n'a pas de glyphe, gardé comme glyphe vide : U+4E00.\n"},
    {{"--font", "tiny.bdf", "--chars", "66-76"},
     "",
     "",
     "granulon-bin: tiny.bdf: 11 characters have no glyph, kept as empty glyphs: U+0042 'B', U+0043 'C', U+0044 'D', "
     "U+0045 'E', U+0046 'F', U+0047 'G', U+0048 'H', U+0049 'I' and 3 more (--verbose lists them all).\n",
     "granulon-bin: tiny.bdf: 11 caractères n'ont pas de glyphe, gardés comme glyphes vides : U+0042 'B', U+0043 'C', "
     "U+0044 'D', U+0045 'E', U+0046 'F', U+0047 'G', U+0048 'H', U+0049 'I' et 3 autres (--verbose les donne "
     "tous).\n"},
};

TEST_F(Languages, EachMessageInTheRunsLanguageWithItsCause) {
    for (const Said& said : kSaid) {
        SCOPED_TRACE(said.english);
        const RunResult english = Run(said.args, said.stdinPath, said.stdoutPath);
        EXPECT_EQ(english.err.rfind(said.english, 0), 0u) << english.err;
#ifdef GRANULON_TEST_LOCALES
        const Environment french = French();
        const RunResult run = Run(said.args, said.stdinPath, said.stdoutPath);
        EXPECT_EQ(run.err.rfind(said.french, 0), 0u) << run.err;
        EXPECT_EQ(run.status, english.status);
        // The system's reason in French too: no English word of it left.
        for (const char* english_reason : {"No such file", "Bad file descriptor"})
            EXPECT_EQ(run.err.find(english_reason), std::string::npos) << run.err;
#endif
    }
}

#ifdef GRANULON_TEST_LOCALES
// A locale whose language has no catalogue is English throughout, the
// system's reasons too.
TEST_F(Languages, ALanguageWithoutCatalogueIsEnglishThroughout) {
    const Environment german({{"LOCPATH", GRANULON_TEST_LOCALES}, {"LC_ALL", "fr_FR.UTF-8"}, {"LANGUAGE", "de"}});
    const RunResult run = Run({"missing.bmp"});
    EXPECT_EQ(run.err, "granulon-bin: missing.bmp: cannot open missing.bmp: No such file or directory.\n");
}

// The language changes the messages only: the bytes of every output format
// are the same (a C header's numbers are not written the French way).
TEST_F(Languages, TheOutputsAreTheSameInEveryLanguage) {
    for (const Args& args : {Args{"-o", "pic.bin", "pic.bmp"}, Args{"--format", "c", "-o", "pic.h", "pic.bmp"},
                             Args{"--bw", "--format", "xbm", "-o", "pic.xbm", "pic.bmp"},
                             Args{"--bw", "--format", "pbm", "-o", "pic.pbm", "pic.bmp"}}) {
        SCOPED_TRACE(args[args.size() - 2]);
        ASSERT_EQ(Run(args).status, 0);
        const Bytes english = ReadBytes(args[args.size() - 2]);
        const Environment french = French();
        ASSERT_EQ(Run(args).status, 0);
        EXPECT_EQ(ReadBytes(args[args.size() - 2]), english);
    }
}
#endif

}  // namespace
}  // namespace granulon::test
