// granulon-bin's layouts, output formats, dithering, PNG, netpbm, JPEG, GIF
// and WebP inputs and --decode, run as a build script runs them.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BmpDecoder.h"
#include "BmpWriter.h"
#include "CliSupport.h"
#include "ConversionSettings.h"
#include "Dithering.h"
#include "Layout.h"
#include "PictureBuilders.h"
#include "PngBuilder.h"
#include "Reduction.h"
#include "Targets.h"
#include "TestSupport.h"

namespace granulon::test {
namespace {

class DisplayFormats : public ScratchTest {};

// The picture the core makes of `source`, one gray byte a pixel.
Bytes CoreGray(const TBitmap& source, DitherMethod method, const TLevels& levels) {
    TBitmap picture;
    picture.Assign(source);
    DitherPicture(picture, method, levels);
    Bytes gray;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) gray.push_back(picture.ScanLine(y)[3 * x]);
    return gray;
}

Bytes CoreGray(const TBitmap& source, DitherMethod method, const TConversionSettings& settings) {
    return CoreGray(source, method, LevelsOf(settings));
}

std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// ----- decode(encode(P)) = reduce(P) ----------------------------------------

// Every mode and every combination of layout options the command line takes,
// on noise pictures whose sides every layout accepts: the .bin written and
// read back with --decode holds exactly the core's reduced (or dithered)
// picture, and nothing but level grays. The methods take turns, so each one
// meets every mode and most layouts.
TEST_F(DisplayFormats, DecodingWhatWasEncodedGivesTheReducedPicture) {
    const Args modes[] = {{},
                          {"--bw"},
                          {"--thresholds", "30,100,220"},
                          {"--bw", "--threshold", "90"},
                          {"--levels", "16"},
                          {"--levels", "16", "--thresholds", "5,20,30,45,60,80,100,110,130,150,170,200,220,240,250"},
                          {"--levels", "256"}};
    const TLevels settings[] = {
        LevelsOf({.FourShades = true}),
        LevelsOf({.FourShades = false}),
        LevelsOf({.FourShades = true, .Threshold32 = 30, .Threshold21 = 100, .Threshold10 = 220}),
        LevelsOf({.FourShades = false, .ThresholdBW = 90}),
        DefaultLevels(16),
        {16, {5, 20, 30, 45, 60, 80, 100, 110, 130, 150, 170, 200, 220, 240, 250}},
        DefaultLevels(256),
    };
    const Args arrangements[] = {{}, {"--pages"}, {"--packed"}};
    const Args orders[] = {{}, {"--lsb-first"}, {"--msb-first"}};
    const Args inversions[] = {{}, {"--invert"}};
    const DitherMethod methods[] = {DitherMethod::None, DitherMethod::FloydSteinberg, DitherMethod::Atkinson,
                                    DitherMethod::Bayer};
    const int width = 24, height = 16;
    int combination = 0;
    for (std::size_t m = 0; m < std::size(modes); ++m)
        for (const Args& arrangement : arrangements)
            for (const Args& order : orders)
                for (const Args& inversion : inversions) {
                    const int count = settings[m].Count;
                    if (count == 2 && arrangement == Args{"--packed"}) continue;
                    if (count > 4 && arrangement == Args{"--pages"}) continue;
                    const DitherMethod method = methods[combination % 4];
                    const TBitmap source = NoiseBitmap(width, height, static_cast<unsigned>(100 + combination++));
                    WriteBmp("p.bmp", source);
                    const Args layout = Joined({arrangement, order, inversion});
                    const std::string dither(DitherMethodName(method));
                    SCOPED_TRACE(::testing::PrintToString(Joined({modes[m], layout})) + " --dither " + dither);
                    Succeed(Joined({modes[m], layout, {"--dither", dither, "-o", "p.bin", "p.bmp"}}));
                    const Args decodeMode = count == 4   ? Args{}
                                            : count == 2 ? Args{"--bw"}
                                                         : Args{"--levels", std::to_string(count)};
                    Succeed(Joined({decodeMode, layout, {"--decode", Size(width, height), "-o", "back.pgm", "p.bin"}}));
                    const Bytes decoded = ReadPgm("back.pgm", width, height);
                    EXPECT_EQ(decoded, CoreGray(source, method, settings[m]));
                    Bytes levels;
                    for (int c = 0; c < count; ++c) levels.push_back(GrayOfColour(static_cast<unsigned>(c), count));
                    for (const std::uint8_t gray : decoded)
                        ASSERT_NE(std::find(levels.begin(), levels.end(), gray), levels.end()) << int(gray);
                }
}

// --dither none is the plain reduction: the same bytes as no option, in
// every format.
TEST_F(DisplayFormats, DitherNoneEqualsNoOption) {
    WriteBmp("p.bmp", NoiseBitmap(40, 16, 3));
    const Args cases[] = {{},
                          {"--bw", "--pages", "--invert"},
                          {"--packed", "--lsb-first"},
                          {"--format", "c"},
                          {"--bw", "--format", "xbm"},
                          {"--bw", "--format", "pbm"}};
    for (const Args& options : cases) {
        SCOPED_TRACE(::testing::PrintToString(options));
        Succeed(Joined({options, {"-o", "p.out", "p.bmp"}}));
        const Bytes plain = ReadBytes("p.out");
        Succeed(Joined({options, {"--dither", "none", "-o", "p.out", "p.bmp"}}));
        const Bytes none = ReadBytes("p.out");
        // The C header names the options it was written with; all else is the same.
        auto withoutOptions = [](const Bytes& file) {
            std::string text(file.begin(), file.end());
            const std::size_t at = text.find(" * options:");
            return at == std::string::npos ? text : text.erase(at, text.find('\n', at) - at);
        };
        EXPECT_EQ(withoutOptions(none), withoutOptions(plain));
        if (options == Args{"--format", "c"}) {
            EXPECT_NE(std::string(none.begin(), none.end()).find(" * options: --dither none */"), std::string::npos);
        }
    }
}

// The preview shows what the .bin holds: the dithered picture, as PNG or BMP
// by its extension.
TEST_F(DisplayFormats, PreviewShowsTheDitheredPicture) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    const TBitmap source = NoiseBitmap(16, 9, 21);
    WriteBmp("p.bmp", source);
    Succeed({"--dither", "atkinson", "--preview", "preview.PNG", "-o", "p.bin", "p.bmp"});
    Succeed({"--bw", "--dither", "bayer", "--preview", "preview.bmp", "-o", "bw.bin", "p.bmp"});
    ASSERT_EQ(Shell("cd '" + dir_.string() + "' && convert preview.PNG -depth 8 png.pgm"), 0);
    EXPECT_EQ(ReadPgm("png.pgm", 16, 9), CoreGray(source, DitherMethod::Atkinson, {.FourShades = true}));
    EXPECT_EQ(ReadBytes("preview.bmp"), EncodeBitmap24([&] {
                  TBitmap reduced;
                  reduced.Assign(source);
                  DitherPicture(reduced, DitherMethod::Bayer, {.FourShades = false});
                  return reduced;
              }()));
}

// ----- PNG, netpbm, GIF, WebP and JPEG inputs -------------------------------

// A 16 x 8 picture that every input format can hold: its levels are gray
// (PGM), and in black and white only 0 and 255 occur (PBM).
struct InputCase {
    const char* name;
    const char* file;
    Args options;
    std::function<Bytes(const TBitmap&)> encode;  // the file's bytes for the picture
    bool gray;                                    // the picture is gray; else black and white
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

TBitmap InputPicture(bool gray) {
    return MakeBitmap(16, 8, [gray](int x, int y) {
        const auto v = static_cast<std::uint8_t>(gray ? (x * 17 + y * 80) % 256 : ((x + y) % 3 == 0 ? 0 : 255));
        return TRGBQuad{v, v, v, 0};
    });
}

Bytes Netpbm(const std::string& magic, const TBitmap& picture, int samples,
             const std::function<void(Bytes&, const std::uint8_t*)>& put) {
    const std::string header = magic + "\n# a comment\n" + std::to_string(picture.Width()) + " " +
                               std::to_string(picture.Height()) + "\n" + (samples ? "255\n" : "");
    Bytes file(header.begin(), header.end());
    for (int y = 0; y < picture.Height(); ++y) put(file, picture.ScanLine(y));
    return file;
}

Bytes Png(const TBitmap& picture, std::uint8_t colorType) {
    PngFields fields;
    fields.width = static_cast<std::uint32_t>(picture.Width());
    fields.height = static_cast<std::uint32_t>(picture.Height());
    fields.colorType = colorType;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const std::uint8_t* p = picture.ScanLine(y) + 3 * x;
            if (colorType == 0) fields.samples.push_back(p[0]);
            else fields.samples.insert(fields.samples.end(), {p[2], p[1], p[0]});
        }
    return BuildPng(fields);
}

// The picture's colours as a GIF's global table, each pixel its index.
Bytes Gif(const TBitmap& picture) {
    GifFields fields;
    fields.screenWidth = picture.Width();
    fields.screenHeight = picture.Height();
    GifFrameFields frame;
    frame.width = picture.Width();
    frame.height = picture.Height();
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const std::uint8_t* p = picture.ScanLine(y) + 3 * x;
            std::size_t index = 0;
            while (index < fields.colours.size() / 3 && !std::equal(p, p + 3, fields.colours.begin() + 3 * index))
                ++index;
            if (index == fields.colours.size() / 3) fields.colours.insert(fields.colours.end(), p, p + 3);
            frame.indices.push_back(static_cast<std::uint8_t>(index));
        }
    fields.frames.push_back(frame);
    return BuildGif(fields);
}

Bytes LosslessWebp(const TBitmap& picture) {
    Bytes rgba;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const std::uint8_t* p = picture.ScanLine(y) + 3 * x;
            rgba.insert(rgba.end(), {p[2], p[1], p[0], 255});
        }
    return BuildWebp(picture.Width(), picture.Height(), rgba, true);
}

const InputCase kInputCases[] = {
    {"PngRgb", "in.png", {}, [](const TBitmap& p) { return Png(p, 2); }, true},
    {"PngGrayUpperCase", "IN.PNG", {}, [](const TBitmap& p) { return Png(p, 0); }, true},
    {"Ppm",
     "in.ppm",
     {},
     [](const TBitmap& p) {
         return Netpbm("P6", p, 1, [&](Bytes& f, const std::uint8_t* row) {
             for (int x = 0; x < p.Width(); ++x) f.insert(f.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
         });
     },
     true},
    {"Pgm",
     "in.Pgm",
     {},
     [](const TBitmap& p) {
         return Netpbm("P5", p, 1, [&](Bytes& f, const std::uint8_t* row) {
             for (int x = 0; x < p.Width(); ++x) f.push_back(row[3 * x]);
         });
     },
     true},
    {"PlainPgmAsPnm",
     "in.pnm",
     {},
     [](const TBitmap& p) {
         return Netpbm("P2", p, 1, [&](Bytes& f, const std::uint8_t* row) {
             for (int x = 0; x < p.Width(); ++x) {
                 const std::string v = std::to_string(row[3 * x]) + " ";
                 f.insert(f.end(), v.begin(), v.end());
             }
         });
     },
     true},
    {"Pbm",
     "in.pbm",
     {"--bw"},
     [](const TBitmap& p) {
         return Netpbm("P4", p, 0, [&](Bytes& f, const std::uint8_t* row) {
             for (int x = 0; x < p.Width(); x += 8) {
                 std::uint8_t byte = 0;
                 for (int b = 0; b < 8; ++b) byte = static_cast<std::uint8_t>(byte << 1 | (row[3 * (x + b)] == 0));
                 f.push_back(byte);
             }
         });
     },
     false},
    {"Gif", "in.gif", {}, Gif, true},
    {"WebpLossless", "in.WebP", {}, LosslessWebp, true},
};

class Inputs : public DisplayFormats, public ::testing::WithParamInterface<InputCase> {};

// The same picture given as a BMP and in the other format, by name and on
// standard input (known by its content), gives the same bytes.
TEST_P(Inputs, GiveTheBytesOfTheSamePictureAsBmp) {
    const InputCase& c = GetParam();
    const TBitmap picture = InputPicture(c.gray);
    WriteBmp("in.bmp", picture);
    WriteBytes(c.file, c.encode(picture));
    for (const Args& more : {Args{}, Args{"--pages", "--invert"}, Args{"--dither", "floyd-steinberg"}}) {
        const Args options = Joined({c.options, more});
        SCOPED_TRACE(::testing::PrintToString(options));
        Succeed(Joined({options, {"-o", "bmp.bin", "in.bmp"}}));
        Succeed(Joined({options, {"-o", "other.bin", c.file}}));
        EXPECT_EQ(ReadBytes("other.bin"), ReadBytes("bmp.bin"));
        const RunResult piped = Run(Joined({options, {"-"}}), c.file);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), ReadBytes("bmp.bin"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Inputs, ::testing::ValuesIn(kInputCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A damaged file names its cause; nothing is written and an older output
// stays as it was.
TEST_F(DisplayFormats, DamagedInputsAreRefused) {
    const TBitmap picture = InputPicture(true);
    Bytes png = Png(picture, 2);
    png[png.size() - 20] ^= 0x55;  // inside IEND's neighbourhood: a bad CRC
    Bytes cutPng = Png(picture, 2);
    cutPng.resize(cutPng.size() / 2);
    JpegFields flat;
    flat.width = 16;
    flat.height = 8;
    flat.samples.assign(16 * 8 * 3, 90);
    const Bytes jpeg = BuildJpeg(flat);
    Bytes twelveBits = jpeg;
    for (std::size_t i = 0; i + 4 < twelveBits.size(); ++i)
        if (twelveBits[i] == 0xFF && twelveBits[i + 1] == 0xC0) twelveBits[i + 4] = 12;  // the frame's precision
    const Bytes webp = LosslessWebp(picture);
    const struct {
        const char* file;
        Bytes bytes;
    } cases[] = {
        {"crc.png", png},
        {"cut.png", cutPng},
        {"notpng.png", {'B', 'M', 1, 2, 3}},
        {"short.ppm", {'P', '6', '\n', '4', ' ', '4', '\n', '2', '5', '5', '\n', 1, 2, 3}},
        {"nosize.pgm", {'P', '5', '\n', 'x'}},
        {"zero.pbm", {'P', '4', '\n', '0', ' ', '4', '\n'}},
        {"cut.jpg", Truncated(jpeg, jpeg.size() / 2)},
        {"twelve.jpg", twelveBits},
        {"noframe.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}},
        {"cut.webp", Truncated(webp, webp.size() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteBytes(c.file, c.bytes);
        const std::string bin = std::filesystem::path(c.file).stem().string() + ".bin";
        WriteBytes(bin, {'o', 'l', 'd'});
        const std::vector<std::string> before = Listing();
        const RunResult run = Run({c.file});
        EXPECT_EQ(run.status, 1);
        const std::string prefix = std::string("granulon-bin: ") + c.file + ": ";
        EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
        EXPECT_GT(run.err.size(), prefix.size() + 10) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(ReadBytes(bin), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(Listing(), before);
    }
}

// A photograph comes out upright by its EXIF orientation, by name and on
// standard input; --no-orient keeps it as stored, and a C header names it.
// Pillow turns the reference pictures.
TEST_F(DisplayFormats, JpegComesUprightUnlessAskedNotTo) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    JpegFields f;
    f.width = 24;
    f.height = 16;
    f.orientation = 6;
    for (int i = 0; i < 24 * 16 * 3; ++i) f.samples.push_back(static_cast<std::uint8_t>(i * 7 % 256));
    WriteBytes("in.jpg", BuildJpeg(f));
    ASSERT_EQ(
        Shell("cd '" + dir_.string() +
              "' && /usr/bin/python3 -c \"from PIL import Image, ImageOps\n"
              "im = Image.open('in.jpg')\nim.save('stored.ppm')\nImageOps.exif_transpose(im).save('upright.ppm')\""),
        0);
    Succeed({"-o", "upright.bin", "upright.ppm"});
    Succeed({"-o", "stored.bin", "stored.ppm"});
    Succeed({"-o", "turned.bin", "in.jpg"});
    EXPECT_EQ(ReadBytes("turned.bin"), ReadBytes("upright.bin"));
    const RunResult piped = Run({"-"}, "in.jpg");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), ReadBytes("upright.bin"));
    Succeed({"--no-orient", "-o", "kept.bin", "in.jpg"});
    EXPECT_EQ(ReadBytes("kept.bin"), ReadBytes("stored.bin"));
    EXPECT_NE(ReadBytes("kept.bin"), ReadBytes("turned.bin"));
    Succeed({"--no-orient", "--format", "c", "in.jpg"});
    const Bytes header = ReadBytes("in.h");
    EXPECT_NE(std::string(header.begin(), header.end()).find(" * options: --no-orient */"), std::string::npos);
}

#ifndef _WIN32
// A huge size declared in a tiny file: one line, nothing written, within a
// bounded address space (prlimit).
TEST_F(DisplayFormats, HugeSizesInTinyFilesAreRefusedInBoundedMemory) {
    GRANULON_SKIP_UNDER_ASAN();
    JpegFields f;
    f.width = 64;
    f.height = 48;
    f.samples.assign(64 * 48 * 3, 90);
    const Bytes jpeg = BuildJpeg(f);
    f.progressive = true;
    const Bytes progressive = BuildJpeg(f);
    // The frame's height and width, big-endian, after its marker, length and precision.
    auto jpegOf = [](Bytes file, int sof, unsigned side) {
        for (std::size_t i = 0; i + 9 < file.size(); ++i)
            if (file[i] == 0xFF && file[i + 1] == sof)
                for (std::size_t at : {i + 5, i + 7}) {
                    file[at] = static_cast<std::uint8_t>(side >> 8);
                    file[at + 1] = static_cast<std::uint8_t>(side);
                }
        return file;
    };
    GifFields gif;
    gif.colours = {0, 0, 0, 255, 255, 255};
    gif.frames.emplace_back().indices = {1};
    Bytes bigFrame = BuildGif(gif);
    // The frame's width and height, after ',', left and top.
    const std::size_t frame = 6 + 7 + 6;
    for (auto [at, value] : {std::pair{frame + 5, 60000u}, {frame + 7, 4000u}}) {
        bigFrame[at] = static_cast<std::uint8_t>(value);
        bigFrame[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    // The lossy frame's 14-bit width and height.
    Bytes webp = BuildWebp(16, 16, Bytes(16 * 16 * 4, 255), false);
    for (std::size_t at : {26, 28}) {
        webp[at] = 0xFF;
        webp[at + 1] = 0x3F;
    }
    const struct {
        const char* file;
        Bytes bytes;
    } cases[] = {
        {"baseline.jpg", jpegOf(jpeg, 0xC0, 16000)},
        {"progressive.jpg", jpegOf(progressive, 0xC2, 16000)},
        {"frame.gif", bigFrame},
        {"lossy.webp", webp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteBytes(c.file, c.bytes);
        const std::vector<std::string> before = Listing();
        const int status = Shell("cd '" + dir_.string() + "' && prlimit --as=268435456 '" GRANULON_BIN "' " + c.file +
                                 " 2>'" + (logs_ / "err").string() + "'");
        const Bytes err = granulon::test::ReadBytes(logs_ / "err");
        const std::string message(err.begin(), err.end());
        EXPECT_EQ(status, 1) << message;
        EXPECT_EQ(message.rfind(std::string("granulon-bin: ") + c.file + ": ", 0), 0u) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_EQ(Listing(), before);
    }
}
#endif

// ----- Output formats -------------------------------------------------------

// Each format's default name, and what the file holds: the C header the
// .bin's bytes, XBM and PBM the picture as ImageMagick reads it back.
TEST_F(DisplayFormats, FormatsWriteTheirFilesUnderTheirNames) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    const int width = 21, height = 6;  // any width for XBM and PBM
    const TBitmap source = NoiseBitmap(width, height, 8);
    WriteBmp("my-logo.bmp", source);
    Succeed({"--bw", "--format", "xbm", "my-logo.bmp"});
    Succeed({"--bw", "--invert", "--format", "pbm", "my-logo.bmp"});
    ASSERT_EQ(Shell("cd '" + dir_.string() + "' && convert my-logo.xbm -depth 8 xbm.pgm && " +
                    "convert my-logo.pbm -depth 8 pbm.pgm"),
              0);
    const Bytes reduced = CoreGray(source, DitherMethod::None, {.FourShades = false});
    Bytes inverted = reduced;
    for (std::uint8_t& v : inverted) v = static_cast<std::uint8_t>(255 - v);
    EXPECT_EQ(ReadPgm("xbm.pgm", width, height), reduced);
    EXPECT_EQ(ReadPgm("pbm.pgm", width, height), inverted);
    const std::string xbm = [&] {
        const Bytes b = ReadBytes("my-logo.xbm");
        return std::string(b.begin(), b.end());
    }();
    EXPECT_NE(xbm.find("static unsigned char my_logo_bits[]"), std::string::npos) << xbm;

    // The C header holds the bytes a .bin gets with the same options.
    WriteBmp("four.bmp", NoiseBitmap(16, 8, 9));
    for (const Args& options : {Args{}, Args{"--pages", "--msb-first"}, Args{"--packed", "--dither", "bayer"}}) {
        SCOPED_TRACE(::testing::PrintToString(options));
        Succeed(Joined({options, {"four.bmp"}}));
        Succeed(Joined({options, {"--format", "c", "four.bmp"}}));
        const Bytes file = ReadBytes("four.h");
        const std::string text(file.begin(), file.end());
        EXPECT_NE(text.find("static const unsigned char four[] PROGMEM = {"), std::string::npos) << text;
        EXPECT_NE(text.find("#define four_WIDTH 16\n#define four_HEIGHT 8\n"), std::string::npos) << text;
        Bytes array;
        for (std::size_t at = text.find("0x", text.find("four[]")); at != std::string::npos;
             at = text.find("0x", at + 4))
            array.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at + 2, 2), nullptr, 16)));
        EXPECT_EQ(array, ReadBytes("four.bin"));
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"four.bin", "four.bmp", "four.h", "my-logo.bmp", "my-logo.pbm",
                                                   "my-logo.xbm", "pbm.pgm", "xbm.pgm"}));
}

// ----- Refusals -------------------------------------------------------------

struct RefusalCase {
    const char* name;
    Args args;  // run on "p.bmp", a picture of the size given, or on "p.bin", 16 bytes
    int width, height;
    const char* output;  // the output that must stay as it was
    const char* message;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase kRefusalCases[] = {
    {"RowsNeedWholeBytes",
     {"--lsb-first", "p.bmp"},
     12,
     8,
     "p.bin",
     "width 12 is not a multiple of 8: pad it to 16, or use --pages or --packed."},
    {"PagesNeedWholePages",
     {"--pages", "p.bmp"},
     16,
     12,
     "p.bin",
     "height 12 is not a multiple of 8: pad it to 16, or leave out --pages."},
    {"PackedNeedsWholeBytes", {"--packed", "p.bmp"}, 6, 8, "p.bin", "width 6 is not a multiple of 4: pad it to 8."},
    {"CHeaderTakesTheLayoutsSizes",
     {"--format", "c", "--pages", "p.bmp"},
     8,
     7,
     "p.h",
     "height 7 is not a multiple of 8: pad it to 8, or leave out --pages."},
    {"DecodeOfASizeTheLayoutRefuses", {"--decode", "12x8", "p.bin"}, 8, 8, "p.png", "width 12 is not a multiple of 8."},
    {"DecodeOfAFileTooShort",
     {"--decode", "8x16", "p.bin"},
     8,
     8,
     "p.png",
     "the file holds 16 bytes; 8 x 16 pixels in this layout take 32."},
    {"DecodeOfAFileTooLong",
     {"--bw", "--decode", "8x4", "p.bin"},
     8,
     8,
     "p.png",
     "the file holds 16 bytes; 8 x 4 pixels in this layout take 4."},
    {"PageTargetNeedsWholePages",
     {"--target", "ssd1306", "p.bmp"},
     16,
     12,
     "p.bin",
     "height 12 is not a multiple of 8: pad it to 16."},
    {"TilesNeedWholeTiles",
     {"--target", "gameboy", "p.bmp"},
     16,
     12,
     "p.bin",
     "height 12 is not a multiple of 8: pad it to 16."},
    {"TilesNeedWholeTilesAcross",
     {"--tiles", "--bw", "p.bmp"},
     12,
     8,
     "p.bin",
     "width 12 is not a multiple of 8: pad it to 16."},
    {"TilesNeedWholeTilesBothWays",
     {"--tiles", "p.bmp"},
     12,
     10,
     "p.bin",
     "width 12 and height 10 are not multiples of 8: pad it to 16 x 16."},
};

class Refusals : public DisplayFormats, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, WriteNothing) {
    const RefusalCase& c = GetParam();
    WriteBmp("p.bmp", NoiseBitmap(c.width, c.height, 4));
    WriteBytes("p.bin", Bytes(16, 0x5A));
    if (std::string(c.output) != "p.bin") WriteBytes(c.output, {'o', 'l', 'd'});
    const Bytes before = ReadBytes(c.output);
    const std::vector<std::string> listing = Listing();
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 1);
    const std::string input = c.args.back();
    EXPECT_EQ(run.err, "granulon-bin: " + input + ": " + c.message + "\n");
    EXPECT_EQ(ReadBytes(c.output), before);
    EXPECT_EQ(Listing(), listing);
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ----- --decode's outputs ---------------------------------------------------

// The picture goes to BIN with .png by default, or to -o in the format its
// extension names; standard input in, standard output (PNG) out.
TEST_F(DisplayFormats, DecodeWritesThePictureByExtension) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    const TBitmap source = NoiseBitmap(8, 8, 5);
    WriteBmp("p.bmp", source);
    Succeed({"--bw", "--pages", "p.bmp"});
    Succeed({"--bw", "--pages", "--decode", "8x8", "p.bin"});
    Succeed({"--bw", "--pages", "--decode", "8x8", "-o", "p.BMP", "p.bin"});
    const RunResult piped = Run({"--bw", "--pages", "--decode", "8x8", "-"}, "p.bin");
    ASSERT_EQ(piped.status, 0) << piped.err;
    WriteBytes("piped.png", Bytes(piped.out.begin(), piped.out.end()));
    ASSERT_EQ(Shell("cd '" + dir_.string() + "' && convert p.png -depth 8 png.pgm && convert piped.png -depth 8 " +
                    "piped.pgm && convert p.BMP -colorspace Gray -depth 8 bmp.pgm"),
              0);
    const Bytes reduced = CoreGray(source, DitherMethod::None, {.FourShades = false});
    for (const char* name : {"png.pgm", "piped.pgm", "bmp.pgm"}) EXPECT_EQ(ReadPgm(name, 8, 8), reduced) << name;
}

// ----- Display targets ------------------------------------------------------

// Every target, plain and in inverse video: the core's bytes for the target's
// layout in the target's mode and gray rule, read back by --decode --target
// into the reduced picture.
TEST_F(DisplayFormats, EveryTargetWritesItsLayoutAndReadsItBack) {
    const TBitmap noise = NoiseBitmap(24, 16, 9);
    WriteBmp("p.bmp", noise);
    for (const TTarget& target : Targets())
        for (bool invert : {false, true}) {
            if (!target.Files.empty()) continue;  // a library's own files: LvglImagesTest
            Args options = {"--target", std::string(target.Name)};
            if (invert) options.emplace_back("--invert");
            const std::string what = ::testing::PrintToString(options);
            const TLayout layout = TargetLayout(target, invert);
            const TLevels levels = DefaultLevels(layout.Levels);
            TBitmap source;
            source.Assign(noise);
            for (int y = 0; y < source.Height(); ++y)
                GrayRuleRow(target.Gray.value_or(TGrayRule::Mean), source.ScanLine(y), source.Width());
            TBitmap reduced;
            reduced.Assign(source);
            DitherPicture(reduced, DitherMethod::None, levels);
            // Noise is light enough for an OLED's note on negatives (--quiet).
            Succeed(Joined({options, {"--quiet", "p.bmp"}}));
            EXPECT_EQ(ReadBytes("p.bin"), EncodeLayout(reduced, layout)) << what;
            Succeed(Joined({options, {"--decode", "24x16", "-o", "p.pgm", "p.bin"}}));
            EXPECT_EQ(ReadPgm("p.pgm", 24, 16), CoreGray(source, DitherMethod::None, levels)) << what;
        }
}

// A one-bit target implies --bw, so its threshold needs no --bw.
TEST_F(DisplayFormats, ATargetIsTheOptionsItSets) {
    WriteBmp("p.bmp", NoiseBitmap(40, 16, 3));
    Succeed({"--target", "ssd1306", "--threshold", "200", "-o", "target.bin", "p.bmp"});
    Succeed({"--bw", "--pages", "--threshold", "200", "-o", "options.bin", "p.bmp"});
    EXPECT_EQ(ReadBytes("target.bin"), ReadBytes("options.bin"));
    Succeed({"--target", "gameboy", "--thresholds", "30,100,220", "-o", "target.bin", "p.bmp"});
    Succeed({"--tiles", "--thresholds", "30,100,220", "-o", "options.bin", "p.bmp"});
    EXPECT_EQ(ReadBytes("target.bin"), ReadBytes("options.bin"));
}

// Pan Docs' worked tile (Tile Data) from a picture of its four shades, and a
// black-and-white row of two tiles, 8 bytes each.
TEST_F(DisplayFormats, TilesOfTheGameBoy) {
    const int colours[8][8] = {
        {0, 2, 3, 3, 3, 3, 2, 0}, {0, 3, 0, 0, 0, 0, 3, 0}, {0, 3, 0, 0, 0, 0, 3, 0}, {0, 3, 0, 0, 0, 0, 3, 0},
        {0, 3, 1, 3, 3, 3, 3, 0}, {0, 1, 1, 1, 3, 1, 3, 0}, {0, 3, 1, 3, 1, 3, 2, 0}, {0, 2, 3, 3, 3, 2, 0, 0},
    };
    // Grays well inside each level under the default thresholds 64,128,192.
    constexpr std::uint8_t kGrayOfColour[4] = {255, 160, 96, 0};
    WriteBmp("tile.bmp", MakeBitmap(8, 8, [&](int x, int y) {
                 const std::uint8_t v = kGrayOfColour[colours[y][x]];
                 return TRGBQuad{v, v, v, 0};
             }));
    Succeed({"--target", "gameboy", "tile.bmp"});
    EXPECT_EQ(ReadBytes("tile.bin"),
              (Bytes{0x3C, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x5E, 0x7E, 0x0A, 0x7C, 0x56, 0x38, 0x7C}));

    // Black in the left tile's top row, in the right tile's bottom row.
    WriteBmp("two.bmp", MakeBitmap(16, 8, [](int x, int y) {
                 const bool black = (x < 8 && y == 0) || (x >= 8 && y == 7);
                 return black ? TRGBQuad{0, 0, 0, 0} : TRGBQuad{255, 255, 255, 0};
             }));
    Succeed({"--tiles", "--bw", "two.bmp"});
    EXPECT_EQ(ReadBytes("two.bin"), (Bytes{0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}));
}

// The worked example of docs/formats.md, from its grays to its bytes: a
// gray on a boundary (128, 192) takes the lighter level.
TEST_F(DisplayFormats, TheWorkedExampleOfTheFormatsGuide) {
    const std::uint8_t row0[16] = {0, 128, 192, 255, 0, 0, 255, 255, 192, 192, 128, 128, 0, 255, 255, 255};
    WriteBmp("example.bmp", MakeBitmap(16, 2, [&](int x, int y) {
                 const std::uint8_t v = y == 0 ? row0[x] : x < 8 ? 255 : 0;
                 return TRGBQuad{v, v, v, 0};
             }));
    const struct {
        Args options;
        Bytes bytes;
    } cases[] = {
        {{}, {0xCC, 0x38, 0x00, 0xFF, 0x8C, 0x08, 0x00, 0xFF}},
        {{"--lsb-first"}, {0x33, 0x1C, 0x00, 0xFF, 0x31, 0x10, 0x00, 0xFF}},
        {{"--invert"}, {0x33, 0xC7, 0xFF, 0x00, 0x73, 0xF7, 0xFF, 0x00}},
        {{"--packed"}, {0xD0, 0xF0, 0x05, 0xC0, 0x00, 0x00, 0xFF, 0xFF}},
        {{"--packed", "--lsb-first"}, {0x07, 0x0F, 0x50, 0x03, 0x00, 0x00, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        Succeed(Joined({c.options, {"example.bmp"}}));
        EXPECT_EQ(ReadBytes("example.bin"), c.bytes);
    }
}

// The header's comment names the target and what it sets, so the array
// says how it must be drawn.
TEST_F(DisplayFormats, CHeaderShowsTheTargetsOptions) {
    WriteBmp("logo.bmp", NoiseBitmap(13, 8, 4));
    Succeed({"--target", "gxepd2", "--invert", "--format", "c", "logo.bmp"});
    const Bytes header = ReadBytes("logo.h");
    const std::string text(header.begin(), header.end());
    EXPECT_NE(text.find(" * options: --target gxepd2 --invert (that is --bw, rows padded with 1 bits) */\n"),
              std::string::npos)
        << text;
}

// A gray OLED target weighs colours as its driver does (Rec. 601, as
// luma.oled does) unless --gray is given, and its C header says so. Red and
// yellow: levels 4 and 14 under Rec. 601, 5 and 10 under the mean, 3 and 14
// under sRGB's luma.
TEST_F(DisplayFormats, AGrayOledTargetWeighsColoursAsItsDriver) {
    WriteBmp("c.bmp", MakeBitmap(2, 1, [](int x, int) {
                 return x == 0 ? TRGBQuad{0, 0, 255, 0} : TRGBQuad{0, 255, 255, 0};
             }));
    const struct {
        Args args;
        std::uint8_t byte;
        const char* options;  // the C header's
    } cases[] = {
        {{"--target", "ssd1322"}, 0x4E, "--target ssd1322 (that is --levels 16 --packed --invert --gray rec601)"},
        {{"--target", "ssd1327"},
         0xE4,
         "--target ssd1327 (that is --levels 16 --lsb-first --packed --invert --gray rec601)"},
        {{"--target", "ssd1322", "--invert"},
         0xB1,
         "--target ssd1322 --invert (that is --levels 16 --packed --gray rec601)"},
        {{"--target", "ssd1322", "--gray", "mean"},
         0x5A,
         "--target ssd1322 --gray mean (that is --levels 16 --packed --invert)"},
        {{"--target", "ssd1362", "--gray", "luma"},
         0xE3,
         "--target ssd1362 --gray luma (that is --levels 16 --lsb-first --packed --invert)"},
        {{"--levels", "16", "--packed", "--invert", "--gray", "rec601"}, 0x4E, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Succeed(Joined({c.args, {"-o", "c.bin", "c.bmp"}}));
        EXPECT_EQ(ReadBytes("c.bin"), Bytes{c.byte});
        if (!c.options) continue;
        Succeed(Joined({c.args, {"--format", "c", "-o", "c.h", "c.bmp"}}));
        const Bytes header = ReadBytes("c.h");
        const std::string text(header.begin(), header.end());
        EXPECT_NE(text.find(std::string(" * options: ") + c.options + " */\n"), std::string::npos) << text;
    }
}

TEST_F(DisplayFormats, ListTargetsShowsTheTable) {
    const RunResult run = Run({"--list-targets"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const TTarget& target : Targets()) {
        const std::size_t at = run.out.find("\n  " + std::string(target.Name) + " ");
        ASSERT_NE(at, std::string::npos) << target.Name << "\n" << run.out;
        const std::string line = run.out.substr(at + 1, run.out.find('\n', at + 1) - at - 1);
        EXPECT_NE(
            line.find(target.Files.empty() ? TargetOptionsText(target, target.Layout) : "its own files, any levels"),
            std::string::npos)
            << line;
        EXPECT_NE(line.find(target.Matches), std::string::npos) << line;
        EXPECT_NE(line.find(PanelText(target.Panel)), std::string::npos) << line;
    }
}

// With a target the preview is the panel as it will look: a one-bit OLED
// lights Granulon's black, so its preview is the picture's negative unless
// --invert; a gray OLED lights each gray's brightness and an LCD's or
// e-paper's ink is the picture itself, both unless --invert; a library's
// format shows the picture. The bytes stay the same.
TEST_F(DisplayFormats, PreviewWithATargetShowsThePanel) {
    WriteBmp("p.bmp", NoiseBitmap(16, 16, 9));
    // The preview's grays (a BMP's blue channel).
    auto preview = [this](const std::string& name) {
        const Bytes file = ReadBytes(name);
        TBitmap bitmap = DecodeBmp(std::span<const std::uint8_t>(file.data(), file.size()));
        Bytes gray;
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x) gray.push_back(bitmap.PixelColor(x, y).Blue);
        return gray;
    };
    Succeed({"--bw", "--preview", "plain.bmp", "-o", "plain.bin", "p.bmp"});
    Succeed({"--preview", "plain4.bmp", "-o", "plain4.bin", "p.bmp"});
    // 16 levels in the gray OLEDs' gray rule.
    Succeed({"--levels", "16", "--gray", "rec601", "--preview", "plain16.bmp", "-o", "plain16.bin", "p.bmp"});
    const Bytes plain = preview("plain.bmp"), plain4 = preview("plain4.bmp"), plain16 = preview("plain16.bmp");
    // Four shades' grays are not evenly spaced; 2 and 16 levels' are.
    auto negative = [](Bytes gray, bool fourShades) {
        for (std::uint8_t& g : gray)
            g = fourShades ? (g == 255   ? 0
                              : g == 192 ? 128
                              : g == 128 ? 192
                                         : 255)
                           : static_cast<std::uint8_t>(255 - g);
        return gray;
    };
    const struct {
        Args args;
        bool negative;
        int levels;
    } cases[] = {
        {{"--target", "ssd1306"}, true, 2},          {{"--target", "sh1106", "--invert"}, false, 2},
        {{"--target", "pcd8544"}, false, 2},         {{"--target", "uc1701x", "--invert"}, true, 2},
        {{"--target", "gxepd2"}, false, 2},          {{"--target", "gxepd2", "--invert"}, true, 2},
        {{"--target", "xbm", "--invert"}, false, 2}, {{"--target", "gameboy", "--invert"}, true, 4},
        {{"--target", "ssd1322"}, false, 16},        {{"--target", "ssd1327", "--invert"}, true, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Args args = c.args;
        for (const char* more : {"--quiet", "--preview", "panel.bmp", "-o", "panel.bin", "p.bmp"}) args.push_back(more);
        Succeed(args);
        const Bytes& picture = c.levels == 16 ? plain16 : c.levels == 4 ? plain4 : plain;
        EXPECT_EQ(preview("panel.bmp"), c.negative ? negative(picture, c.levels == 4) : picture);
    }
    // Frames too: each frame as the panel shows it.
    Succeed({"--target", "ssd1306", "--frames", "--preview", "frames.bmp", "-o", "frames.bin", "p.bmp", "p.bmp"});
    Bytes twice;
    for (int y = 0; y < 16; ++y)
        for (int i = 0; i < 2; ++i) twice.insert(twice.end(), plain.begin() + 16 * y, plain.begin() + 16 * y + 16);
    EXPECT_EQ(preview("frames.bmp"), negative(twice, false));
}

// One note when a mostly light photograph goes to a one-bit OLED without
// --invert: light after the reduction, and a photograph (dithered, or of
// many grays each holding some of the pixels); a black-on-white logo, a
// dark photograph, an ink panel, a gray OLED (which lights the light
// pixels), --invert or --quiet: none. A big picture converted in parts on
// threads is counted whole.
TEST_F(DisplayFormats, ALightPhotographToALitPanelIsNoted) {
    WriteBmp("photo.bmp", MakeBitmap(64, 32, [](int x, int y) {
                 const auto v = static_cast<std::uint8_t>(140 + (x * 3 + y * 5) % 110);
                 return TRGBQuad{v, v, v, 0};
             }));
    WriteBmp("dark.bmp", MakeBitmap(64, 32, [](int x, int y) {
                 const auto v = static_cast<std::uint8_t>((x * 3 + y * 5) % 110);
                 return TRGBQuad{v, v, v, 0};
             }));
    // A logo with anti-aliased edges: every gray, each on a few pixels.
    WriteBmp(
        "logo.bmp", MakeBitmap(256, 64, [](int x, int y) {
            const auto v = static_cast<std::uint8_t>(y == 40 ? x : x > 40 && x < 200 && y > 10 && y < 30 ? 0 : 255);
            return TRGBQuad{v, v, v, 0};
        }));
    WriteBmp("big.bmp", MakeBitmap(1024, 2048, [](int x, int y) {
                 const auto v = static_cast<std::uint8_t>(120 + (x + y) % 136);
                 return TRGBQuad{v, v, v, 0};
             }));
    const std::string note =
        ": this photograph is mostly light, and --target %s lights the dark pixels: it shows as a "
        "negative (--invert lights the light ones; --preview shows the panel).\n";
    auto noted = [&note](const std::string& input, const std::string& target) {
        std::string line = "granulon-bin: " + input + note;
        return line.replace(line.find("%s"), 2, target);
    };
    const struct {
        Args args;
        std::string err;
    } cases[] = {
        {{"--target", "ssd1306", "photo.bmp"}, noted("photo.bmp", "ssd1306")},
        {{"--target", "sh1106", "--dither", "atkinson", "logo.bmp"}, noted("logo.bmp", "sh1106")},
        {{"--target", "ssd1309", "logo.bmp"}, ""},
        {{"--target", "ssd1306", "dark.bmp"}, ""},
        {{"--target", "ssd1306", "--invert", "photo.bmp"}, ""},
        {{"--target", "ssd1306", "--quiet", "photo.bmp"}, ""},
        {{"--target", "pcd8544", "photo.bmp"}, ""},
        {{"--target", "ssd1322", "photo.bmp"}, ""},
        {{"--target", "ssd1362", "--dither", "floyd-steinberg", "--invert", "photo.bmp"}, ""},
        {{"--bw", "--pages", "photo.bmp"}, ""},
        {{"--target", "ssd1306", "-j", "4", "big.bmp"}, noted("big.bmp", "ssd1306")},
        {{"--target", "ssd1306", "-j", "1", "big.bmp"}, noted("big.bmp", "ssd1306")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult run = Run(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
}  // namespace granulon::test
