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
#include "PictureBuilders.h"
#include "PngBuilder.h"

namespace granulon::test {
namespace {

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
        {"three interlaced RGB, 16384 x 16384, -j3",
         {"-j3", "rgb1.png", "rgb2.png", "rgb3.png"},
         "",
         1,
         {kCompressed, kCompressed, kCompressed},
         16},
        {"a bitmap header claiming 65528 x 4096",
         {"header.bmp"},
         "",
         1,
         {"damaged bitmap file: the file ends too early, 4096 of the picture's 4096 rows are missing"},
         16},
        // 256 MiB of indices each, which the end mark leaves untouched, and
        // 32 MiB of output.
        {"an RLE bitmap of 65528 x 4096 ended at once", {"--bw", "-o", "/dev/null", "rle1.bmp"}, "", 0, {}, 64},
        {"three of them, -j3", {"--bw", "-j3", "rle1.bmp", "rle2.bmp", "rle3.bmp"}, "", 0, {}, 160},
        {"endless zeros on standard input", {"-"}, "/dev/zero", 1, {"unknown picture format on standard input"}, 16},
        {"64 MiB of blanks after a header on standard input",
         {"-"},
         "blanks.pbm",
         1,
         {"damaged netpbm file: the file ends too early"},
         16},
        {"endless zeros for --decode",
         {"--decode", "64x8", "-o", "out.png", "-"},
         "/dev/zero",
         1,
         {"standard input holds more than 128 bytes"},
         16},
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

// The third round: small files whose decoders' buffers lay outside the
// budget or whose counts had no cap, each once gigabytes or minutes (the
// figures of bench/cli/hostile-inputs.sh before). Each is refused in one
// line per input, its memory never taken; the resident set shows it.
TEST_F(ForgedInputs, DecodersBuffersAndCountsStayWithinTheBudget) {
    GRANULON_SKIP_UNDER_ASAN();
    // An animated WebP of two 1 x 1 frames on a canvas of 16384 x 16384.
    Bytes webp = BuildAnimatedWebp(1, 1, {{{255, 0, 0, 255}, 100}, {{0, 0, 255, 255}, 100}}, true);
    for (unsigned i = 0; i < 3; ++i) webp[24 + i] = webp[27 + i] = static_cast<std::uint8_t>(16383 >> (8 * i));
    for (const char* name : {"a1.webp", "a2.webp", "a3.webp"}) WriteBytes(name, webp);
    // Ten frames of a pixel on a GIF screen of 16384 x 16384.
    GifFields gif;
    gif.screenWidth = gif.screenHeight = 16384;
    gif.colours = {0, 0, 0, 255, 255, 255};
    for (int i = 0; i < 10; ++i) gif.frames.push_back(GifFrameFields{0, 0, 1, 1, false, {}, {0}, -1, 0, 10});
    for (const char* name : {"g1.gif", "g2.gif", "g3.gif"}) WriteBytes(name, BuildGif(gif));
    WriteForgedPng("white.png", 16384, 1, 0);
    WriteForgedPng("interlaced.png", 16384, 8, 0);
    WriteBytes("zeros.bin", Bytes(16 * 65537, 0));  // 16 bytes a frame of 8 x 8 in four shades
    // A 64 x 48 JPEG whose header says 16384 x 16384, cut after 40 bytes of
    // data: turned by its EXIF orientation, or by --rotate.
    JpegFields jpeg;
    jpeg.width = 64;
    jpeg.height = 48;
    jpeg.samples.assign(64 * 48 * 3, 128);
    for (const int orientation : {6, 0}) {
        jpeg.orientation = orientation;
        Bytes b = BuildJpeg(jpeg);
        std::size_t sof = 0, sos = 0;
        for (std::size_t i = 0; i + 1 < b.size(); ++i) {
            if (b[i] == 0xFF && b[i + 1] == 0xC0 && sof == 0) sof = i;
            if (b[i] == 0xFF && b[i + 1] == 0xDA && sos == 0) sos = i;
        }
        for (const std::size_t at : {sof + 5, sof + 7}) b[at] = 0x40, b[at + 1] = 0;
        b.resize(sos + 40);
        WriteBytes(orientation ? "cut-exif.jpg" : "cut.jpg", b);
    }
    // A WebP header claiming 16384 x 16384 (lossless) and then 64 MiB of
    // zeros, which standard input need not read.
    {
        Bytes header = {'R', 'I', 'F', 'F',  0xFF, 0xFF, 0xFF, 0x7F, 'W',  'E',  'B',  'P', 'V',
                        'P', '8', 'L', 0xF0, 0xFF, 0xFF, 0x7F, 0x2F, 0xFF, 0xFF, 0xFF, 0x0F};
        header.resize(std::size_t{64} << 20);
        WriteBytes("stdin.webp", header);
    }

    constexpr const char* kWebpTooLarge =
        "picture too large (16384 x 16384 pixels): its conversion needs 3136 MiB, more "
        "than the memory limit of 1024 MiB";
    constexpr const char* kGifTooLarge = "picture too large (16384 x 16384 pixels): its conversion needs 2434 MiB";
    struct Case {
        const char* what;
        Args args;
        const char* stdinPath;
        std::vector<std::string> messages;  // each line of standard error contains its message
        long peakMiB;                       // the resident set stays below
    } cases[] = {
        // 2.1 GB, and 6.2 GB for three.
        {"an animated WebP of 16384 x 16384", {"a1.webp"}, "", {kWebpTooLarge}, 16},
        {"three of them, -j3",
         {"-j3", "a1.webp", "a2.webp", "a3.webp"},
         "",
         {kWebpTooLarge, kWebpTooLarge, kWebpTooLarge},
         16},
        // 2.2 GB, and 3.1 GB for three canvases.
        {"ten frames of a pixel on a GIF of 16384 x 16384",
         {"--frames", "-o", "out.bin", "g1.gif"},
         "",
         {kGifTooLarge},
         16},
        {"three of them, -j3",
         {"-j3", "--frames", "-o", "out.bin", "g1.gif", "g2.gif", "g3.gif"},
         "",
         {kGifTooLarge, kGifTooLarge, kGifTooLarge},
         16},
        // 33.5 million frames in 149 s.
        {"--sheet 8x1 of a PNG of 16384 x 16384",
         {"--sheet", "8x1", "-o", "out.bin", "white.png"},
         "",
         {"33554432 cells of 8x1, more than the 65536 frames an output may hold (--sheet)"},
         16},
        // A picture of 128 x 2,621,440 for 40 MB.
        {"--decode --frames of 65537 frames",
         {"--decode", "8x8", "--frames", "-o", "out.png", "zeros.bin"},
         "",
         {"the file holds more than 65536 frames of 8 x 8 pixels in this layout"},
         16},
        // 773 MB, and 261 MB, zero-filled before the data ended.
        {"a cut JPEG of 16384 x 16384 turned by its EXIF orientation",
         {"-o", "out.bin", "cut-exif.jpg"},
         "",
         {"damaged JPEG file: the file ends too early"},
         16},
        {"a cut JPEG of 16384 x 16384, --rotate 90",
         {"--rotate", "90", "-o", "out.bin", "cut.jpg"},
         "",
         {"damaged JPEG file: the file ends too early"},
         16},
        {"a cut interlaced PNG of 16384 x 16384, --preview",
         {"--preview", "p.png", "-o", "out.bin", "interlaced.png"},
         "",
         {"damaged PNG file: damaged compressed data ("},
         16},
        // Read to its end (1 GB from an endless stream) before being judged.
        {"a WebP header and 64 MiB on standard input",
         {"-o", "out.bin", "-"},
         "stdin.webp",
         {"picture too large (16384 x 16384 pixels): its conversion needs 1856 MiB"},
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = Run(c.args, c.stdinPath, "/dev/null");
        EXPECT_EQ(run.status, 1) << run.err;
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = run.err.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(run.err.substr(at, end - at));
        ASSERT_EQ(lines.size(), c.messages.size()) << run.err;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_NE(lines[i].find(c.messages[i]), std::string::npos) << lines[i];
        EXPECT_LT(run.peakKiB, c.peakMiB << 10);
    }
    for (const char* name : {"out.bin", "out.png", "p.png"}) EXPECT_FALSE(fs::exists(Path(name))) << name;
}

}  // namespace
}  // namespace granulon::test
