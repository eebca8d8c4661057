// Conformance of the PNG reader against the PngSuite and the test pictures
// of libpng and libspng (tests/data/pngsuite, libpng, libspng; their
// README.txt says where each comes from). Every picture with a reference
// decoding (NAME.ppm beside it: 8-bit RGB laid over white) must match it;
// the others are pinned below to their refusal, whose message must name the
// cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "PictureReaders.h"
#include "TestSupport.h"

namespace granulon::test {
namespace {

namespace fs = std::filesystem;

fs::path DataDir() { return fs::path(GRANULON_BMPSUITE_DIR).parent_path(); }

constexpr const char* kDamaged = "damaged PNG file: ";

// The refusals, by file: the start of the message (damaged files), or a
// whole message.
const std::map<std::string, std::string>& Refusals() {
    static const std::map<std::string, std::string> table = {
        // PngSuite's corrupted files.
        {"pngsuite/xc1n0g08.png", std::string(kDamaged) + "invalid color type"},
        {"pngsuite/xc9n2c08.png", std::string(kDamaged) + "invalid color type"},
        {"pngsuite/xcrn0g04.png", std::string(kDamaged) + "invalid signature"},  // CR bytes added
        {"pngsuite/xcsn0g01.png", std::string(kDamaged) + "the checksum of chunk IDAT does not match its bytes"},
        {"pngsuite/xd0n2c08.png", std::string(kDamaged) + "invalid bit depth"},
        {"pngsuite/xd3n2c08.png", std::string(kDamaged) + "invalid bit depth"},
        {"pngsuite/xd9n2c08.png", std::string(kDamaged) + "invalid bit depth"},
        {"pngsuite/xdtn0g01.png", std::string(kDamaged) + "no image data"},
        {"pngsuite/xhdn0g08.png", std::string(kDamaged) + "the checksum of chunk IHDR does not match its bytes"},
        {"pngsuite/xlfn0g04.png", std::string(kDamaged) + "invalid signature"},  // LF bytes added
        {"pngsuite/xs1n0g01.png", std::string(kDamaged) + "invalid signature"},
        {"pngsuite/xs2n0g01.png", std::string(kDamaged) + "invalid signature"},
        {"pngsuite/xs4n0g01.png", std::string(kDamaged) + "invalid signature"},
        {"pngsuite/xs7n0g01.png", std::string(kDamaged) + "invalid signature"},
        // Files that once crashed libpng or libspng.
        {"libpng/testpngs/crashers/bad_iCCP.png",
         std::string(kDamaged) + "the checksum of chunk IHDR does not match its bytes"},
        {"libpng/testpngs/crashers/badadler.png", std::string(kDamaged) + "damaged compressed data ("},
        {"libpng/testpngs/crashers/badcrc.png",
         std::string(kDamaged) + "the checksum of chunk IDAT does not match its bytes"},
        // Read by the reference decoder, which skips the chunks that must
        // not be empty.
        {"libpng/testpngs/crashers/empty_ancillary_chunks.png", std::string(kDamaged) + "chunk eXIf is empty"},
        // A chunk of 1 GiB, in a file of a few bytes.
        {"libpng/testpngs/crashers/huge_IDAT.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_bKGD_chunk.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_cHRM_chunk.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_eXIf_chunk.png",
         "chunk eXIf of the PNG file claims 1073741823 bytes, more than"},
        {"libpng/testpngs/crashers/huge_gAMA_chunk.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_hIST_chunk.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_iCCP_chunk.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_iTXt_chunk.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_juNK_unsafe_to_copy.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_juNk_safe_to_copy.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_pCAL_chunk.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_pHYs_chunk.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_sCAL_chunk.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_sPLT_chunk.png",
         "chunk sPLT of the PNG file claims 1073741823 bytes, more than"},
        {"libpng/testpngs/crashers/huge_sRGB_chunk.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_sTER_chunk.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_tEXt_chunk.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_tIME_chunk.png", std::string(kDamaged) + "the file ends too early"},
        {"libpng/testpngs/crashers/huge_zTXt_chunk.png", std::string(kDamaged) + "the file ends too early"},
        {"libspng/crashers/invalid_gray_alpha_sbit.png",
         std::string(kDamaged) + "the checksum of chunk sBIT does not match its bytes"},
        {"libspng/crashers/missing_plte.png", std::string(kDamaged) + "missing PLTE for indexed image"},
        {"libspng/crashers/zero_gama.png", std::string(kDamaged) + "the file ends too early"},
        {"libspng/crashers/zero_width.png", std::string(kDamaged) + "invalid image width"},
    };
    return table;
}

// Every row as blue-green-red bytes, or the reader's message.
struct Decoded {
    std::string error;
    int width = 0, height = 0;
    Bytes bgr;
};

Decoded Decode(const fs::path& file) {
    Decoded d;
    try {
        const auto rows = OpenPngRows(OpenFileSource(file.string()));
        d.width = rows->Width();
        d.height = rows->Height();
        const std::size_t rowBytes = 3 * static_cast<std::size_t>(d.width);
        d.bgr.resize(rowBytes * static_cast<std::size_t>(d.height));
        for (int y = 0; y < d.height; ++y) rows->ReadRow(d.bgr.data() + rowBytes * static_cast<std::size_t>(y));
    } catch (const Exception& e) {
        d.error = e.Message();
    }
    return d;
}

// The reference decoder narrows 16-bit samples by truncating where ours
// rounds, and lays colours over white in 16 bits: one step apart at most
// there, equal everywhere else.
int Tolerance(const Bytes& file) {
    const bool sixteen = file.size() > 24 && file[24] == 16;
    const bool alpha = file.size() > 25 && (file[25] == 4 || file[25] == 6);
    const std::string text(file.begin(), file.end());
    return sixteen || alpha || text.find("tRNS") != std::string::npos ? 1 : 0;
}

class PngCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(PngCorpus, DecodesAsTheReferenceOrIsRefusedNamingTheCause) {
    const std::string name = GetParam();
    if (name == kNoCorpus) FAIL() << "PNG corpus not found in " << DataDir();
    const fs::path file = DataDir() / name;
    const Decoded ours = Decode(file);
    const auto refusal = Refusals().find(name);
    if (refusal != Refusals().end()) {
        EXPECT_EQ(ours.error.rfind(refusal->second, 0), 0u) << "message: " << ours.error;
        return;
    }
    const auto reference = ReadPpm(fs::path(file).replace_extension(".ppm"));
    ASSERT_TRUE(reference) << "no reference decoding and no refusal in the table; ours: "
                           << (ours.error.empty() ? "decoded" : ours.error);
    ASSERT_EQ(ours.error, "");
    ASSERT_EQ(ours.width, reference->Width());
    ASSERT_EQ(ours.height, reference->Height());
    int worst = 0;
    for (int y = 0; y < ours.height; ++y) {
        const std::uint8_t* theirs = reference->ScanLine(y);
        const std::uint8_t* row =
            ours.bgr.data() + 3 * static_cast<std::size_t>(ours.width) * static_cast<std::size_t>(y);
        for (int i = 0; i < 3 * ours.width; ++i) worst = std::max(worst, std::abs(row[i] - theirs[i]));
    }
    EXPECT_LE(worst, Tolerance(ReadBytes(file)));
}

INSTANTIATE_TEST_SUITE_P(Files, PngCorpus,
                         ::testing::ValuesIn(CorpusFiles(DataDir(), {"pngsuite", "libpng", "libspng"}, ".png")),
                         FileTestName);

}  // namespace
}  // namespace granulon::test
