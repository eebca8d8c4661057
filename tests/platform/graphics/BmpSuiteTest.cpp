// Conformance against BMP Suite: every file goes through TPicture's loader.
// g/ files must match their reference decoding; q/ and b/ files are pinned to
// the outcome chosen for them below (decoded and compared, decoded with a
// stated difference, or refused with a given message). Files not in the
// table: g/ must match, q/ and b/ must decode (and match a reference if there
// is one) or be refused with one of the loader's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "Picture.h"
#include "TestSupport.h"

namespace granulon::test {
namespace {

namespace fs = std::filesystem;

enum class Expect {
    Matches,         // equals the reference exactly
    MatchesWithin1,  // narrow bit-field channels: widening may differ by one level
    Differs,         // decodes to the reference's size, pixels differ for the reason given
    Decodes,         // decodes; no reference to compare with
    Refused,         // refused with exactly this message
};

struct Outcome {
    Expect expect;
    const char* detail = "";  // the message for Refused, the reason otherwise
};

const std::map<std::string, Outcome>& Outcomes() {
    static const std::map<std::string, Outcome> table = {
        {"g/rgb16.bmp", {Expect::MatchesWithin1}},
        {"g/rgb16bfdef.bmp", {Expect::MatchesWithin1}},
        {"g/rgb16-565.bmp", {Expect::MatchesWithin1}},
        {"g/rgb16-565pal.bmp", {Expect::MatchesWithin1}},
        {"q/rgb16faketrns.bmp", {Expect::MatchesWithin1}},
        {"q/rgba16-5551.bmp", {Expect::MatchesWithin1}},

        {"q/pal1huffmsb.bmp", {Expect::Refused, "Image bitmap incorrecte"}},  // OS/2 Huffman: bit fields on 1 bit
        {"q/pal2.bmp", {Expect::Refused, "Image bitmap incorrecte"}},
        {"q/pal2color.bmp", {Expect::Refused, "Image bitmap incorrecte"}},
        {"q/pal8os2v2-16.bmp", {Expect::Refused, "Image bitmap incorrecte"}},     // 16-byte header
        {"q/pal8oversizepal.bmp", {Expect::Refused, "Image bitmap incorrecte"}},  // 300 colours
        {"q/rgb24largepal.bmp", {Expect::Refused, "Image bitmap incorrecte"}},    // 300 colours
        {"q/rgb24jpeg.bmp", {Expect::Refused, "Image bitmap incorrecte"}},
        {"q/rgb24png.bmp", {Expect::Refused, "Image bitmap incorrecte"}},
        {"q/rgb24rle24.bmp", {Expect::Refused, "Image bitmap incorrecte"}},  // OS/2 RLE24
        {"q/rgba32abf.bmp", {Expect::Refused, "Image bitmap incorrecte"}},   // compression 6
        {"q/rgba64.bmp", {Expect::Refused, "Image bitmap incorrecte"}},

        {"q/pal8offs.bmp", {Expect::Matches, "a gap before the pixels: the offset field says where they begin"}},
        {"q/pal8os2sp.bmp", {Expect::Matches, "a core header's 252-entry table, ended by the offset field"}},

        {"b/badbitcount.bmp", {Expect::Refused, "Image bitmap incorrecte"}},
        {"b/badpalettesize.bmp", {Expect::Refused, "Image bitmap incorrecte"}},
        {"b/badplanes.bmp", {Expect::Refused, "Image bitmap incorrecte"}},
        {"b/badwidth.bmp", {Expect::Refused, "Image bitmap incorrecte"}},
        {"b/reallybig.bmp", {Expect::Refused, "Image trop grande (3000000 x 2000000 pixels)"}},
        {"b/badheadersize.bmp", {Expect::Decodes, "a 66-byte header is read as a 40-byte one"}},
        {"b/badrle.bmp", {Expect::Differs, "invalid RLE: runs past the right edge are clipped"}},
        {"b/badrle4.bmp", {Expect::Differs, "invalid RLE: runs past the right edge are clipped"}},
        {"b/badrle4bis.bmp", {Expect::Differs, "invalid RLE: runs past the right edge are clipped"}},
        {"b/badrle4ter.bmp", {Expect::Differs, "invalid RLE: runs past the right edge are clipped"}},
        {"b/badrlebis.bmp", {Expect::Differs, "invalid RLE: runs past the right edge are clipped"}},
        {"b/badrleter.bmp", {Expect::Differs, "invalid RLE: runs past the right edge are clipped"}},
        {"b/pal8badindex.bmp", {Expect::Differs, "indices outside the colour table are black"}},
        {"b/shortfile.bmp", {Expect::Differs, "the partly stored row keeps the pixels it has"}},
    };
    return table;
}

fs::path SuiteDir() { return fs::path(GRANULON_BMPSUITE_DIR); }

bool IsLoaderMessage(const std::string& message) {
    return message == "Erreur de lecture du flux" || message == "Image bitmap incorrecte" ||
           message.starts_with("Image trop grande (") || message.starts_with("Mémoire insuffisante");
}

class BmpSuite : public ::testing::TestWithParam<std::string> {};

TEST_P(BmpSuite, DecodesAsExpected) {
    const std::string name = GetParam();
    if (name == kNoCorpus) FAIL() << "BMP Suite not found at " << SuiteDir();

    const fs::path file = SuiteDir() / name;
    const auto reference = ReadPpm(fs::path(file).replace_extension(".ppm"));
    const auto found = Outcomes().find(name);
    Outcome outcome{name.starts_with("g/") ? Expect::Matches : (reference ? Expect::Matches : Expect::Decodes)};
    const bool pinned = found != Outcomes().end() || name.starts_with("g/");
    if (found != Outcomes().end()) outcome = found->second;

    TPicture picture;
    try {
        picture.LoadFromFile(file.string());
    } catch (const Exception& e) {
        if (outcome.expect == Expect::Refused) {
            EXPECT_EQ(e.Message(), outcome.detail);
        } else {
            EXPECT_FALSE(pinned) << "refused: " << e.Message();
            EXPECT_TRUE(IsLoaderMessage(e.Message())) << e.Message();
        }
        return;
    }
    ASSERT_NE(outcome.expect, Expect::Refused) << "decoded, expected: " << outcome.detail;
    ASSERT_EQ(picture.Kind(), TGraphicKind::Bitmap);

    // Whatever the stored format, the 24-bit conversion the program makes
    // must give the reference's colours (and touches every pixel).
    TBitmap bitmap;
    bitmap.Assign(picture.Bitmap());
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    if (!reference) {
        EXPECT_TRUE(outcome.expect == Expect::Decodes) << name << " has no reference decoding";
        return;
    }
    ASSERT_EQ(bitmap.Width(), reference->Width());
    ASSERT_EQ(bitmap.Height(), reference->Height());
    const int difference = MaxChannelDifference(bitmap, *reference);
    switch (outcome.expect) {
        case Expect::Matches: EXPECT_EQ(difference, 0); break;
        case Expect::MatchesWithin1: EXPECT_LE(difference, 1); break;
        case Expect::Differs: EXPECT_GT(difference, 0) << "now matches; was: " << outcome.detail; break;
        default: break;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, BmpSuite, ::testing::ValuesIn(CorpusFiles(SuiteDir(), {"g", "q", "b"}, ".bmp")),
                         FileTestName);

}  // namespace
}  // namespace granulon::test
