// The shared conversion, row by row, against the desktop program's way
// (load the whole picture, ReduceBitmap, encode the default layout): without dithering,
// layout or format options they must give the same size, the same verdict,
// the same bytes and the same messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BinConversion.h"
#include "BinDecoding.h"
#include "BitmapReduction.h"
#include "BmpWriter.h"
#include "Exceptions.h"
#include "Layout.h"
#include "MemoryBudget.h"
#include "PictureBuilders.h"
#include "PngBuilder.h"
#include "Picture.h"
#include "PictureSources.h"
#include "FrameConversion.h"
#include "ReaderTable.h"
#include "Refusals.h"
#include "TestSupport.h"

namespace granulon::test {
namespace {

namespace fs = std::filesystem;

struct Result {
    std::string error;
    int width = 0, height = 0;
    bool accepted = false;
    std::vector<std::uint8_t> bin;
    std::vector<std::uint8_t> gray;
    friend bool operator==(const Result&, const Result&) = default;
};

std::ostream& operator<<(std::ostream& out, const Result& r) {
    return out << (r.error.empty() ? "" : "error " + r.error + ", ") << r.width << " x " << r.height << ", "
               << r.bin.size() << " bytes";
}

// granulon-bin's way, with the reduced picture kept or not.
Result Streamed(const std::string& name, const TConversionSettings& settings, bool keepGray) {
    Result r;
    try {
        TConversionRequest request;
        request.Levels = LevelsOf(settings);
        request.KeepGray = keepGray;
        TBinConversion c = ConvertPictureFile(name, request);
        r.width = c.Width;
        r.height = c.Height;
        r.accepted = !c.SizeRefusal;
        r.bin.assign(c.File.begin(), c.File.end());
        r.gray.assign(c.Gray.begin(), c.Gray.end());
    } catch (const Exception& e) {
        r.error = e.Message();
    }
    return r;
}

// The desktop program's way: Open, Convert, Make BIN File.
Result Desktop(const std::string& name, const TConversionSettings& settings, bool keepGray) {
    Result r;
    try {
        TPicture picture;
        picture.LoadFromFile(name, ReadWholePicture);
        TBitmap& reduced = picture.Bitmap();
        ReduceBitmap(reduced, settings);
        r.width = reduced.Width();
        r.height = reduced.Height();
        r.accepted = !LayoutSizeRefusal(TLayout{settings.FourShades ? 4 : 2}, r.width, r.height);
        if (r.width == 0 || r.height == 0) return r;
        if (r.accepted) r.bin = EncodeLayout(reduced, TLayout{settings.FourShades ? 4 : 2});
        if (keepGray)
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x) r.gray.push_back(reduced.ScanLine(y)[3 * x]);
    } catch (const Exception& e) {
        r.error = e.Message();
    }
    return r;
}

// cutShort: the file's pixel data is cut short, which the desktop program
// tolerates and granulon-bin refuses with this message.
void ExpectBothWaysAgree(const std::string& name, const TConversionSettings& settings, const char* cutShort = nullptr) {
    for (const bool keepGray : {false, true}) {
        const Result streamed = Streamed(name, settings, keepGray);
        if (cutShort) {
            EXPECT_EQ(streamed.error, cutShort) << name;
            EXPECT_TRUE(Desktop(name, settings, keepGray).error.empty()) << name;
            continue;
        }
        EXPECT_EQ(streamed, Desktop(name, settings, keepGray)) << name << (keepGray ? " with gray" : "");
        if (keepGray || streamed.accepted) continue;
        EXPECT_TRUE(streamed.gray.empty());
    }
}

std::vector<TConversionSettings> BothModes() {
    TConversionSettings fourShades;
    fourShades.FourShades = true;
    fourShades.Threshold32 = 40;
    fourShades.Threshold21 = 100;
    fourShades.Threshold10 = 200;
    TConversionSettings blackAndWhite;
    blackAndWhite.ThresholdBW = 90;
    return {fourShades, blackAndWhite};
}

// The corpus's pictures are 127 pixels wide: refused by the BIN format, but
// the size, the verdict, the gray picture and the messages must agree.
// The words of each fault of a .bin of frames (of 4 bytes a frame).
TEST(FramesRefusalText, NamesTheFaultAndTheFigures) {
    using F = TFramesFault;
    const std::string packed = "the file is not one of frames packed with PackBits: ";
    const struct {
        TFramesRefusal refusal;
        std::string text;
    } cases[] = {
        {{F::None}, ""},
        {{F::NotWholeFrames, 6}, "the file holds 6 bytes, not a whole number of frames of 4 bytes"},
        {{F::TooShortForOffsets, 7}, packed + "it holds 7 bytes, too few for the offsets of one frame"},
        {{F::FirstOffset, 19, 0, 13}, packed + "its first offset, 13, is not 4 x (frames + 1) within its 19 bytes"},
        {{F::OffsetOrder, 19, 1, 11}, packed + "offset 1, 11, goes back or past the end of its 19 bytes"},
        {{F::LastOffset, 20, 2, 19}, packed + "its last offset, 19, is not its size, 20 bytes"},
        {{F::FrameUnpack, 19, 0}, "frame 0 does not unpack to 4 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(FramesRefusalText(c.refusal, 4), c.text);
}

TEST(BinConversion, RowByRowEqualsTheDesktopOnTheCorpus) {
    for (const char* dir : {"g", "q", "b"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(GRANULON_BMPSUITE_DIR) / dir)) {
            if (entry.path().extension() != ".bmp") continue;
            const bool cut = entry.path().filename() == "shortfile.bmp";
            for (const auto& settings : BothModes())
                ExpectBothWaysAgree(
                    entry.path().string(), settings,
                    cut ? "damaged bitmap file: the file ends too early, 51 of the picture's 64 rows are missing"
                        : nullptr);
        }
    }
}

// Pictures of widths the format accepts, in each stored form.
TEST(BinConversion, RowByRowEqualsTheDesktopOnEachForm) {
    struct Form {
        int bits;
        int height;
        std::uint32_t compression = 0;
        std::size_t cut = 0;  // bytes of pixel data left out at the end
    };
    const Form forms[] = {{24, 5}, {24, -5}, {32, 3}, {16, -4}, {8, 6}, {4, 2}, {1, -3}, {24, 5, 0, 50}, {8, 3, 1}};
    ScratchFolder folder;
    const std::string name = folder / "picture.bmp";
    for (const Form& f : forms) {
        SCOPED_TRACE(::testing::Message() << f.bits << " bits, height " << f.height);
        BmpFields s;
        s.width = 16;
        s.height = f.height;
        s.bitsPerPixel = static_cast<std::uint16_t>(f.bits);
        s.compression = f.compression;
        if (f.bits <= 8)
            for (int i = 0; i < (1 << f.bits); ++i)
                s.palette.push_back(Rgb(static_cast<std::uint8_t>(i * 29), static_cast<std::uint8_t>(i * 71),
                                        static_cast<std::uint8_t>(255 - i)));
        if (f.compression != 0) {
            s.pixels = {7, 5, 0, 3, 1, 200, 3, 0, 0, 0, 16, 90, 0, 2, 3, 0, 2, 9, 0, 1};
        } else {
            const std::size_t stride = ((16u * static_cast<unsigned>(f.bits) + 31) / 32) * 4;
            s.pixels.resize(stride * static_cast<std::size_t>(std::abs(f.height)) - f.cut);
            for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<std::uint8_t>(i * 97 + i / 7);
        }
        WriteBytes(name, BuildBmp(s));
        for (const auto& settings : BothModes()) {
            if (f.cut != 0) {
                // 50 bytes are the last stored row's 48 and 2 of the row before.
                ExpectBothWaysAgree(
                    name, settings,
                    "damaged bitmap file: the file ends too early, 2 of the picture's 5 rows are missing");
                continue;
            }
            ExpectBothWaysAgree(name, settings);
            EXPECT_FALSE(Streamed(name, settings, false).bin.empty());
        }
    }
}

// Without the new options the bytes are today's: many random pictures,
// sizes, modes and thresholds (in order and not), each file's bytes equal to
// the desktop program's packing of the same picture.
TEST(BinConversion, DefaultBytesEqualThePlainPathOnRandomPictures) {
    ScratchFolder folder;
    const std::string name = folder / "random.bmp";
    std::mt19937 random(20261216);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int i = 0; i < 150; ++i) {
        const int width = below(4) == 0 ? 1 + below(70) : 8 * (1 + below(12));
        const int height = 1 + below(40);
        TBitmap bitmap;
        bitmap.SetSize(width, height);
        // Noise, flat areas and ramps, so that every average and long runs occur.
        const int style = below(3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    bitmap.ScanLine(y)[3 * x + c] = static_cast<std::uint8_t>(style == 0   ? random()
                                                                              : style == 1 ? (x / 5 + y / 3) * 37 + c
                                                                                           : (x * 255) / width);
        WriteBytes(name, EncodeBitmap24(bitmap));
        TConversionSettings settings;
        settings.FourShades = below(2) == 0;
        settings.ThresholdBW = below(256);
        settings.Threshold32 = below(256);
        settings.Threshold21 = below(256);
        settings.Threshold10 = below(256);
        SCOPED_TRACE(::testing::Message() << "picture " << i << ": " << width << " x " << height);
        ExpectBothWaysAgree(name, settings);
    }
}

// A big picture's rows converted in parts on several threads give the bytes
// and the grays of one run over every row: for every form of stored rows
// that can be read from further down, every method (error diffusion stays
// one part), layouts that pack 8 rows at a time, and a picture whose size
// the layout refuses (grays only).
TEST(BinConversion, PartsOnThreadsGiveTheBytesOfOneRun) {
    ScratchFolder folder;
    std::mt19937 random(2612);
    struct Form {
        const char* what;
        int width, height, bits;
    };
    // Over 2^21 pixels: two parts at least; the last, three.
    const Form forms[] = {{"24-bit bottom-up", 1024, 2056, 24},
                          {"24-bit top-down, rows padded", 1021, -2100, 24},
                          {"32-bit", 1032, 2048, 32},
                          {"8-bit", 2048, 1040, 8},
                          {"24-bit, three parts", 2048, 1608, 24}};
    for (const Form& form : forms) {
        BmpFields fields;
        fields.width = form.width;
        fields.height = form.height;
        fields.bitsPerPixel = static_cast<std::uint16_t>(form.bits);
        if (form.bits == 8)
            for (int i = 0; i < 256; ++i)
                fields.palette.push_back(Rgb(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                             static_cast<std::uint8_t>(i * 7)));
        const std::size_t stride = (static_cast<std::size_t>(form.width) * form.bits + 31) / 32 * 4;
        const std::size_t rows = static_cast<std::size_t>(std::abs(form.height));
        // Ramps under noise, so that every level and every dither cell occurs.
        auto noise = static_cast<std::uint32_t>(random()) | 1;
        for (std::size_t y = 0; y < rows; ++y)
            for (std::size_t i = 0; i < stride; ++i) {
                noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
                fields.pixels.push_back(static_cast<std::uint8_t>((i / 3 + y) / 4 + noise % 64));
            }
        const std::string name = folder / (std::string(form.what) + ".bmp");
        WriteBytes(name, BuildBmp(fields));
        for (const DitherMethod method : {DitherMethod::None, DitherMethod::Bayer, DitherMethod::FloydSteinberg})
            for (const auto& [arrangement, four] :
                 {std::pair{TArrangement::Rows, true}, std::pair{TArrangement::Tiles, false}}) {
                TConversionRequest request;
                request.Levels = four ? DefaultLevels(4) : TLevels{2, {100}};
                request.Dither = method;
                request.Layout.Arrangement = arrangement;
                request.Gray = four ? TGrayRule::Mean : TGrayRule::Luma;
                request.KeepGray = true;
                const TBinConversion one = ConvertPictureFile(name, request);
                request.Threads = 3;
                const TBinConversion parts = ConvertPictureFile(name, request);
                const std::string what = std::string(form.what) + ", method " + std::to_string(int(method)) +
                                         (arrangement == TArrangement::Tiles ? ", tiles" : ", rows") +
                                         (four ? ", four shades" : ", black and white");
                ASSERT_EQ(!one.SizeRefusal, form.width % 8 == 0 && (arrangement == TArrangement::Rows || rows % 8 == 0))
                    << what;
                ASSERT_TRUE(std::equal(parts.File.begin(), parts.File.end(), one.File.begin(), one.File.end())) << what;
                ASSERT_EQ(parts.Gray, one.Gray) << what;
            }
    }
}

// The desktop program opens every kind the reader table reads with the rows
// granulon-bin converts: the same size, grays and bytes in both modes, and
// the same message for a damaged or too large file.
TEST(BinConversion, RowByRowEqualsTheDesktopOnEveryReader) {
    ScratchFolder folder;
    const std::vector<NamedPicture> pictures = PicturesOfEveryReader();
    for (const NamedPicture& picture : pictures) {
        WriteBytes(folder / picture.name, picture.bytes);
        for (const auto& settings : BothModes()) ExpectBothWaysAgree(folder / picture.name, settings);
        const Result shown = Desktop(folder / picture.name, {}, true);
        EXPECT_EQ(shown.width, picture.width) << picture.name;
        EXPECT_EQ(shown.height, picture.height) << picture.name;
        EXPECT_EQ(shown.bin.size(), 64u) << picture.name;  // black and white
    }

    const Bytes png = ReadBytes(folder / "alpha.png");
    const Bytes jpeg = ReadBytes(folder / "turned.jpg");
    PngFields huge;  // refused by its header, before any image data
    huge.width = 70000;
    huge.imageData = {0};
    const std::pair<std::string, Bytes> failures[] = {
        {"cut.png", Truncated(png, png.size() - 20)},
        {"crc.png",
         [&] {
             Bytes b = png;
             b[45] ^= 1;  // in the image data: its checksum fails
             return b;
         }()},
        {"huge.png", BuildPng(huge)},
        {"cut.jpg", Truncated(jpeg, jpeg.size() / 2)},
        {"not-a.gif", Bytes{'G', 'I', 'F', '0', '0', '0'}},
        {"empty.webp", Bytes{}},
        {"text.pgm", Bytes{'P', '5', ' ', 'x'}},
    };
    for (const auto& [name, bytes] : failures) {
        WriteBytes(folder / name, bytes);
        const Result desktop = Desktop(folder / name, {}, false);
        EXPECT_FALSE(desktop.error.empty()) << name;
        EXPECT_EQ(Streamed(folder / name, {}, false).error, desktop.error) << name;
    }
    EXPECT_EQ(Desktop(folder / "huge.png", {}, false).error, "Image trop grande (70000 x 1 pixels)");
}

// What the desktop program shows of each kind: a JPEG turned upright by its
// EXIF orientation, transparency over white, an animation's first frame.
TEST(BinConversion, TheDesktopShowsPicturesAsTheReadersGiveThem) {
    ScratchFolder folder;
    const auto shown = [&](const std::string& name, const Bytes& bytes) {
        WriteBytes(folder / name, bytes);
        TPicture picture;
        picture.LoadFromFile(folder / name, ReadWholePicture);
        EXPECT_EQ(picture.Kind(), TGraphicKind::Bitmap) << name;
        TBitmap bitmap;
        bitmap.Assign(picture.Bitmap());
        return bitmap;
    };
    const auto sameGrays = [](const TBitmap& a, const TBitmap& b) {
        return a.Width() == b.Width() && a.Height() == b.Height() && MaxChannelDifference(a, b) == 0;
    };

    // Flat 8 x 8 blocks, which JPEG keeps exactly wherever they are stored:
    // each orientation's stored picture, once shown, is the upright one.
    const auto block = [](int x, int y) { return static_cast<std::uint8_t>(40 * (x / 8) + 90 * (y / 8) % 250); };
    JpegFields upright;
    upright.width = 24;
    upright.height = 16;
    upright.colour = JpegColour::Gray;
    upright.quality = 100;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) upright.samples.push_back(block(x, y));
    const TBitmap expected = shown("upright.jpg", BuildJpeg(upright));
    ASSERT_EQ(expected.Width(), 24);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const bool turned = orientation >= 5;
        JpegFields stored = upright;
        stored.orientation = orientation;
        stored.width = turned ? 16 : 24;
        stored.height = turned ? 24 : 16;
        stored.samples.assign(16 * 24, 0);
        // Where each shown pixel (x, y) is stored, by the orientation's meaning.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                const int w = stored.width, h = stored.height;
                int sx = x, sy = y;
                switch (orientation) {
                    case 2: sx = w - 1 - x; break;
                    case 3: sx = w - 1 - x, sy = h - 1 - y; break;
                    case 4: sy = h - 1 - y; break;
                    case 5: sx = y, sy = x; break;
                    case 6: sx = y, sy = h - 1 - x; break;
                    case 7: sx = w - 1 - y, sy = h - 1 - x; break;
                    case 8: sx = w - 1 - y, sy = x; break;
                }
                stored.samples[static_cast<std::size_t>(sy * w + sx)] = block(x, y);
            }
        EXPECT_TRUE(sameGrays(shown("oriented-" + std::to_string(orientation) + ".JPG", BuildJpeg(stored)), expected))
            << "orientation " << orientation;
    }

    // A transparent pixel, a half transparent black one and an opaque one.
    PngFields png;
    png.width = 3;
    png.colorType = 6;
    png.samples = {10, 20, 30, 0, 0, 0, 0, 128, 10, 20, 30, 255};
    const TBitmap overWhite = shown("alpha.png", BuildPng(png));
    EXPECT_EQ(overWhite.PixelColor(0, 0), Rgb(255, 255, 255));
    EXPECT_EQ(overWhite.PixelColor(1, 0), Rgb(127, 127, 127));
    EXPECT_EQ(overWhite.PixelColor(2, 0), Rgb(10, 20, 30));

    // Two frames: the first is shown, its transparent pixel over white.
    GifFields gif;
    gif.screenWidth = 2;
    gif.colours = {200, 0, 0, 0, 0, 200};
    gif.frames = {GifFrameFields{0, 0, 2, 1, false, {}, {0, 1}, 1, 0, 10},
                  GifFrameFields{0, 0, 2, 1, false, {}, {1, 1}, -1, 0, 10}};
    const TBitmap first = shown("frames.gif", BuildGif(gif));
    EXPECT_EQ(first.PixelColor(0, 0), Rgb(200, 0, 0));
    EXPECT_EQ(first.PixelColor(1, 0), Rgb(255, 255, 255));
    const TBitmap lossless = shown("pixels.webp", BuildWebp(2, 1, {1, 2, 3, 255, 250, 251, 252, 255}, true));
    EXPECT_EQ(lossless.PixelColor(0, 0), Rgb(1, 2, 3));
    EXPECT_EQ(lossless.PixelColor(1, 0), Rgb(250, 251, 252));
}

// Kinds other than bitmaps are checked by the loader and convert as empty
// pictures, in both ways.
TEST(BinConversion, OtherKindsAndNamesGiveTheLoaderResult) {
    ScratchFolder folder;
    const Bytes icon = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0};
    WriteBytes(folder / "a.ico", icon);
    WriteBytes(folder / "a.txt", {1});
    WriteBytes(folder / "empty.bmp", {});
    for (const std::string name : {"a.ico", "empty.bmp", "missing.bmp"}) {
        ExpectBothWaysAgree(folder / name, {});
        EXPECT_TRUE(Streamed(folder / name, {}, false).bin.empty()) << name;
    }
    // An extension no reader takes: the desktop's loader names it; the
    // table of readers names the ones it has as well.
    const std::string text = folder / "a.txt";
    EXPECT_EQ(Desktop(text, {}, false).error, "Extension de fichier graphique inconnue (.txt)");
    EXPECT_EQ(Streamed(text, {}, false).error,
              "unknown extension .txt: the pictures read are " + PictureExtensionsText());
    EXPECT_EQ(PictureExtensionsText().rfind(".bmp, .png, .pbm", 0), 0u) << PictureExtensionsText();
}

}  // namespace
}  // namespace granulon::test

namespace granulon::test {
namespace {

// A 16384 x 16384 animated WebP of two pixels' frames: 146 bytes.
Bytes LargeAnimatedWebp() {
    std::vector<WebpFrameFields> frames = {{{255, 0, 0, 255}, 100}, {{0, 0, 255, 255}, 100}};
    Bytes b = BuildAnimatedWebp(1, 1, frames, true);
    for (unsigned i = 0; i < 3; ++i) b[24 + i] = b[27 + i] = static_cast<std::uint8_t>(16383 >> (8 * i));
    return b;
}

// `count` frames of one pixel each on a `screen` x `screen` GIF.
Bytes TinyFramesGif(int screen, int count) {
    GifFields g;
    g.screenWidth = g.screenHeight = screen;
    g.colours = {0, 0, 0, 255, 255, 255};
    for (int i = 0; i < count; ++i) g.frames.push_back(GifFrameFields{i % screen, 0, 1, 1, false, {}, {0}, -1, 0, 10});
    return BuildGif(g);
}

// A PNG of this size whose image data is the first bytes of a deflate stream.
Bytes ForgedPng(std::uint32_t side) {
    PngFields f;
    f.width = f.height = side;
    f.bitDepth = 1;
    f.colorType = 0;
    f.imageData = {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00};
    return BuildPng(f);
}

// Small forged files that once took gigabytes or minutes: each is refused
// in one message before the budget is asked for anything (its peak stays
// where it was), so before its memory is taken or its work done.
TEST(HostileInputs, AreRefusedBeforeTheirMemoryIsTaken) {
    const ScratchFolder scratch;
    auto file = [&](const std::string& name, const Bytes& bytes) {
        const std::string path = (scratch.Path() / name).string();
        WriteBytes(path, bytes);
        return path;
    };
    TConversionRequest frames;
    TConversionRequest sheet;
    sheet.Sheet = TSheetCell{8, 1};
    struct Case {
        const char* what;
        std::string path;
        bool asFrames;
        const TConversionRequest& request;
        const char* message;  // the start of EOutOfResources'
    } cases[] = {
        {"an animated WebP of 16384 x 16384", file("anim.webp", LargeAnimatedWebp()), false, frames,
         "picture too large (16384 x 16384 pixels): its conversion needs 3104 MiB, more than the memory limit of 1024 "
         "MiB"},
        {"its frames", file("anim.webp", LargeAnimatedWebp()), true, frames,
         "picture too large (16384 x 16384 pixels): its conversion needs 3137 MiB"},
        {"ten frames of a pixel on a GIF of 16384 x 16384", file("frames.gif", TinyFramesGif(16384, 10)), true, frames,
         "picture too large (16384 x 16384 pixels): its conversion needs 2369 MiB"},
        {"a PNG of 16384 x 16384 cut into 8 x 1 cells", file("white.png", ForgedPng(16384)), true, sheet,
         "the picture is 16384x16384 pixels: 33554432 cells of 8x1, more than the 65536 frames an output may hold "
         "(--sheet)"},
        {"65537 frames", file("many.gif", TinyFramesGif(8, 65537)), true, frames,
         "more than 65536 frames: more than an output may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryBudget::Process().ResetPeak();
        try {
            if (c.asFrames) ConvertPictureFrames(c.path, c.request);
            else ConvertPictureFile(c.path, c.request);
            ADD_FAILURE() << "accepted";
        } catch (const EOutOfResources& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        // Only the 65537 frames' own few bytes each were reserved.
        EXPECT_LT(TMemoryBudget::Process().Peak(), std::uint64_t{2} << 20);
    }
}

// Every frame reads the reader's whole canvas, whatever the geometry keeps
// of it: tiny frames on a large screen are refused once they have shown
// 2^30 pixels, however few bytes they take (minutes of work before, for
// thousands of frames).
TEST(HostileInputs, FramesReadAtMost2To30PixelsOfCanvas) {
    const ScratchFolder scratch;
    GifFields g;
    g.screenWidth = 8192;
    g.screenHeight = 2048;
    g.colours = {0, 0, 0, 255, 255, 255};
    for (int i = 0; i < 70; ++i) g.frames.push_back(GifFrameFields{i, 0, 1, 1, false, {}, {0}, -1, 0, 10});
    const std::string path = (scratch.Path() / "wide.gif").string();
    WriteBytes(path, BuildGif(g));
    TConversionRequest request;
    request.Geometry.Crop = TCrop{0, 0, 8, 8};
    try {
        ConvertPictureFrames(path, request);
        ADD_FAILURE() << "accepted";
    } catch (const EOutOfResources& e) {
        // 64 frames of 2^24 pixels are 2^30: the 65th is one too many.
        EXPECT_STREQ(e.what(), "its frames show more than 1073741824 pixels in all (65 frames of 8192 x 2048)");
    }
}

// The frames of a .bin are counted before any is unpacked, and a sheet of
// them is checked against the limits on a picture before it is made.
TEST(HostileInputs, DecodedFramesAndTheirSheetStayWithinTheLimits) {
    const ScratchFolder scratch;
    const TLayout layout{};
    // 8 x 8 in the default layout: 8 bytes a frame.
    ASSERT_EQ(LayoutSize(layout, 8, 8), 8u);
    const std::string zeros = (scratch.Path() / "zeros.bin").string();
    std::size_t count = 0;
    WriteBytes(zeros, Bytes(8 * 65536, 0));
    EXPECT_EQ(DecodeFramesFile(zeros, layout, 8, 8, TCompression::None, count).size(), 64u * 65536);
    EXPECT_EQ(count, 65536u);
    WriteBytes(zeros, Bytes(8 * 65537, 0));
    try {
        DecodeFramesFile(zeros, layout, 8, 8, TCompression::None, count);
        ADD_FAILURE() << "accepted";
    } catch (const EOutOfResources& e) {
        EXPECT_STREQ(e.what(), "the file holds more than 65536 frames of 8 x 8 pixels in this layout");
    }
    // Packed: the first offset says 2^20 frames.
    Bytes packed(4 * ((std::size_t{1} << 20) + 1), 0);
    packed[2] = 0x40;
    EXPECT_THROW(DecodeFramesFile((WriteBytes(zeros, packed), zeros), layout, 8, 8, TCompression::PackBits, count),
                 EOutOfResources);
    // 65536 frames of 64 x 64, 16 a row: 4096 rows of them, 262144 pixels high.
    EXPECT_NO_THROW(CheckFrameSheet(16 * 1023, 64, 64));
    try {
        CheckFrameSheet(65536, 64, 64);
        ADD_FAILURE() << "accepted";
    } catch (const EOutOfResources& e) {
        EXPECT_STREQ(
            e.what(),
            "65536 frames side by side would make a picture of 1024 x 262144 pixels, more than a picture may be");
    }
}

}  // namespace
}  // namespace granulon::test
