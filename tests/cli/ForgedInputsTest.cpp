// Forged, endless and cut-short inputs run under a limit on the address
// space (as prlimit --as sets it): each is refused or converted within the
// limit, with the message of its real cause (not "too large", which is what
// an allocation beyond the limit gives), and the peak of memory actually
// used stays near what the step needs.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "PngBuilder.h"

namespace granulon::test {
namespace {

using Args = std::vector<std::string>;

constexpr std::uint64_t kAddressSpace = std::uint64_t{1200} << 20;

class ForgedInputs : public ScratchTest {
protected:
    ForgedInputs() { LimitAddressSpace(kAddressSpace); }

    // A PNG of this size whose image data is the first bytes of a deflate
    // stream: 68 bytes in all, whatever the size.
    void WriteForgedPng(const std::string& name, std::uint32_t side, std::uint8_t depth, std::uint8_t colorType) const {
        PngFields f;
        f.width = f.height = side;
        f.bitDepth = depth;
        f.colorType = colorType;
        f.interlaced = true;
        f.imageData = {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00};
        WriteBytes(name, BuildPng(f));
    }

    // A 65528 x height bitmap with a colour table and nothing else, or RLE8
    // data that ends the picture at once (valid: the rest is background).
    void WriteBigBmp(const std::string& name, int height, bool rle) const {
        BmpFields s;
        s.width = 65528;
        s.height = height;
        s.bitsPerPixel = rle ? 8 : 1;
        s.compression = rle ? 1 : 0;
        s.palette.assign(rle ? 256 : 2, Rgb(200, 200, 200));
        if (rle) s.pixels = {0, 1};
        WriteBytes(name, BuildBmp(s));
    }
};

TEST_F(ForgedInputs, EachIsRefusedOrConvertedWithinTheLimit) {
    GRANULON_SKIP_UNDER_ASAN();
    WriteForgedPng("rgba16.png", 16384, 16, 6);  // 2 GiB as 16-bit RGBA, 768 MiB in 8 bits
    for (const char* name : {"rgb1.png", "rgb2.png", "rgb3.png"}) WriteForgedPng(name, 16384, 8, 2);
    WriteBigBmp("header.bmp", 4096, false);
    for (const char* name : {"rle1.bmp", "rle2.bmp", "rle3.bmp"}) WriteBigBmp(name, 4096, true);
    // A plain bitmap's header and then nothing but blanks, 64 MiB of them,
    // written in pieces: the resident set of this process, which a child
    // starts with, must stay small.
    {
        std::ofstream blanks(Path("blanks.pbm"), std::ios::binary);
        blanks << "P1 8 8\n";
        const std::string piece(std::size_t{1} << 20, ' ');
        for (int i = 0; i < 64; ++i) blanks << piece;
    }

    constexpr const char* kCompressed = "damaged PNG file: damaged compressed data (";
    struct Case {
        const char* what;
        Args args;
        const char* stdinPath;
        int status;
        std::vector<std::string> messages;  // each line of standard error contains its message
        long peakMiB;                       // the resident set stays below
    } cases[] = {
        {"interlaced 16-bit RGBA, 16384 x 16384", {"rgba16.png"}, "", 1, {kCompressed}, 16},
        {"three interlaced RGB, 16384 x 16384, -j3", {"-j3", "rgb1.png", "rgb2.png", "rgb3.png"}, "", 1,
         {kCompressed, kCompressed, kCompressed}, 16},
        {"a bitmap header claiming 65528 x 4096", {"header.bmp"}, "", 1,
         {"damaged bitmap file: the file ends too early, 4096 of the picture's 4096 rows are missing"}, 16},
        // 256 MiB of indices each, which the end mark leaves untouched, and
        // 32 MiB of output.
        {"an RLE bitmap of 65528 x 4096 ended at once", {"--bw", "-o", "/dev/null", "rle1.bmp"}, "", 0, {}, 64},
        {"three of them, -j3", {"--bw", "-j3", "rle1.bmp", "rle2.bmp", "rle3.bmp"}, "", 0, {}, 160},
        {"endless zeros on standard input", {"-"}, "/dev/zero", 1, {"unknown picture format on standard input"}, 16},
        {"64 MiB of blanks after a header on standard input", {"-"}, "blanks.pbm", 1,
         {"damaged netpbm file: the file ends too early"}, 16},
        {"endless zeros for --decode", {"--decode", "64x8", "-o", "out.png", "-"}, "/dev/zero", 1,
         {"standard input holds more than 128 bytes"}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = Run(c.args, c.stdinPath, "/dev/null");
        EXPECT_EQ(run.status, c.status) << run.err;
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = run.err.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(run.err.substr(at, end - at));
        ASSERT_EQ(lines.size(), c.messages.size()) << run.err;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_NE(lines[i].find(c.messages[i]), std::string::npos) << lines[i];
        EXPECT_LT(run.peakKiB, c.peakMiB << 10);
    }
    // Nothing written for the refused pictures.
    for (const char* name : {"rgba16.bin", "rgb1.bin", "header.bin", "blanks.bin", "out.png"})
        EXPECT_FALSE(fs::exists(Path(name))) << name;
    EXPECT_EQ(fs::file_size(Path("rle3.bin")), std::uintmax_t{65528} * 4096 / 8);
}

}  // namespace
}  // namespace granulon::test
