// The GIF reader against ImageMagick on files built for each case: the
// first frame on the logical screen, every frame composited, and a table
// of damaged and forged files.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "PictureBuilders.h"
#include "PictureReaders.h"
#include "ReaderTestSupport.h"

using namespace granulon;
using namespace granulon::test;

namespace {

std::vector<std::uint8_t> RandomColours(int count, std::mt19937& random) {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 3 * count; ++i) rgb.push_back(static_cast<std::uint8_t>(random()));
    return rgb;
}

GifFrameFields RandomFrame(int left, int top, int width, int height, int colours, std::mt19937& random) {
    GifFrameFields f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    for (int i = 0; i < width * height; ++i) f.indices.push_back(static_cast<std::uint8_t>(random() % colours));
    return f;
}

}  // namespace

// Pillow's picture laid over white (its RGB drops the alpha instead).
constexpr const char* kPillowOverWhite =
    "im = im.convert('RGBA'); white = Image.new('RGBA', im.size, 'white'); white.alpha_composite(im); im = white";

TEST(GifRows, FirstFrameShowsOnTheScreenAsImageMagickFlattensIt) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    std::mt19937 random(3);
    struct Case {
        const char* what;
        GifFields fields;
    };
    std::vector<Case> cases;
    auto screen = [&](int width, int height, int colours) {
        GifFields g;
        g.screenWidth = width;
        g.screenHeight = height;
        g.colours = RandomColours(colours, random);
        g.background = 1;  // not white: the screen around a frame shows white all the same
        return g;
    };
    GifFields g = screen(37, 23, 256);
    g.frames.push_back(RandomFrame(0, 0, 37, 23, 256, random));
    cases.push_back({"the whole screen, 256 colours", g});
    g = screen(37, 23, 0);
    g.frames.push_back(RandomFrame(0, 0, 37, 23, 16, random));
    g.frames.back().colours = RandomColours(16, random);
    cases.push_back({"a local colour table only", g});
    g = screen(37, 23, 4);
    g.frames.push_back(RandomFrame(5, 3, 13, 7, 4, random));
    g.frames.back().transparent = 2;
    cases.push_back({"a smaller frame with a transparent colour", g});
    g.frames.back().colours = RandomColours(8, random);
    g.frames.back().transparent = 7;  // past the indices used: no pixel is transparent
    cases.push_back({"a local table and an unused transparent colour", g});
    g = screen(40, 40, 4);
    g.frames.push_back(RandomFrame(30, 35, 10, 5, 4, random));
    cases.push_back({"a frame in the corner", g});
    for (auto [w, h] : {std::pair{37, 23}, {1, 1}, {5, 3}, {3, 9}}) {
        g = screen(w + 2, h + 1, 64);
        g.frames.push_back(RandomFrame(2, 1, w, h, 64, random));
        g.frames.back().interlaced = true;
        g.frames.back().transparent = 5;
        cases.push_back({"interlaced", g});
    }
    std::vector<OutsideDecode> decodes;
    // The first frame laid on the screen (-flatten) over white, not over
    // the file's background colour.
    for (const Case& c : cases)
        decodes.push_back({Text(decodes.size(), ".gif"), BuildGif(c.fields), "-background white -flatten"});
    ScratchFolder folder;
    const std::vector<Bytes> theirs = ImageMagickBgr(folder, decodes);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(Text(cases[i].what, " (", i, ")"));
        auto rows = OpenGifRows(MemorySource(decodes[i].file));
        EXPECT_EQ(rows->Width(), cases[i].fields.screenWidth);
        EXPECT_EQ(rows->Height(), cases[i].fields.screenHeight);
        EXPECT_EQ(ReadAllRows(*rows), theirs[i]);
    }
}

// A first frame past the screen's edge makes the screen larger, as browsers
// and Pillow do (ImageMagick cuts it); later frames are cut to the screen.
TEST(GifRows, AFirstFramePastTheScreenMakesItLarger) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    std::mt19937 random(4);
    std::vector<OutsideDecode> decodes;
    for (auto [sw, sh] : {std::pair{10, 10}, {0, 0}}) {
        GifFields g;
        g.screenWidth = sw;
        g.screenHeight = sh;
        g.colours = RandomColours(4, random);
        g.frames.push_back(RandomFrame(5, 3, 8, 9, 4, random));
        g.frames.back().transparent = 0;
        decodes.push_back({Text(decodes.size(), ".gif"), BuildGif(g), kPillowOverWhite});
    }
    ScratchFolder folder;
    const std::vector<Bytes> pillow = PillowBgr(folder, decodes);
    for (std::size_t i = 0; i < decodes.size(); ++i) {
        auto rows = OpenGifRows(MemorySource(decodes[i].file));
        EXPECT_EQ(rows->Width(), 13);
        EXPECT_EQ(rows->Height(), 12);
        EXPECT_EQ(ReadAllRows(*rows), pillow[i]);
    }
}

// Every disposal method, transparency, frames smaller than the screen, one
// interlaced, one past its edge, against ImageMagick's -coalesce, which
// shows the frames as browsers do.
TEST(GifFrames, EveryFrameIsCompositedAsImageMagickCoalescesThem) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    std::mt19937 random(5);
    GifFields g;
    g.screenWidth = 20;
    g.screenHeight = 16;
    g.colours = RandomColours(4, random);
    g.background = 2;
    auto add = [&](int left, int top, int width, int height, int transparent, int disposal) {
        g.frames.push_back(RandomFrame(left, top, width, height, 4, random));
        g.frames.back().transparent = transparent;
        g.frames.back().disposal = disposal;
        g.frames.back().delayCentiseconds = static_cast<int>(g.frames.size()) * 3;
    };
    add(2, 1, 16, 14, 3, 1);  // the screen's edges stay transparent
    add(3, 2, 8, 6, 0, 1);
    add(8, 9, 10, 5, -1, 2);
    add(1, 8, 6, 6, 1, 3);
    add(6, 4, 12, 7, 2, 0);
    g.frames.back().interlaced = true;
    g.frames.back().colours = RandomColours(4, random);
    add(17, 13, 5, 5, -1, 3);  // past the screen's corner
    add(0, 0, 1, 1, 0, 0);
    const Bytes file = BuildGif(g);

    ScratchFolder folder;
    WriteBytes(folder.Path() / "in.gif", file);
    ASSERT_EQ(
        Shell(Text("cd '", folder.Path().string(),
                   "' && convert in.gif -coalesce -background white -alpha remove -alpha off -depth 8 rgb:out.rgb")),
        0);
    const Bytes all = ReadBytes(folder.Path() / "out.rgb");
    const std::size_t frameBytes = 3 * 20 * 16;
    ASSERT_EQ(all.size(), frameBytes * g.frames.size());

    auto frames = OpenGifFrames(MemorySource(file));
    ASSERT_EQ(frames->Width(), 20);
    ASSERT_EQ(frames->Height(), 16);
    for (std::size_t i = 0; i < g.frames.size(); ++i) {
        SCOPED_TRACE(Text("frame ", i));
        if (i > 0) {
            ASSERT_TRUE(frames->NextFrame());
        }
        EXPECT_EQ(frames->DelayMs(), 30 * static_cast<int>(i + 1));
        Bytes theirs(all.begin() + static_cast<std::ptrdiff_t>(frameBytes * i),
                     all.begin() + static_cast<std::ptrdiff_t>(frameBytes * (i + 1)));
        for (std::size_t p = 0; p < theirs.size(); p += 3) std::swap(theirs[p], theirs[p + 2]);
        EXPECT_EQ(ReadAllRows(*frames), theirs);
    }
    EXPECT_FALSE(frames->NextFrame());
}

// Moving on before the last row, or without reading a row, composites the
// frame all the same.
TEST(GifFrames, AFrameLeftUnreadIsCompositedAllTheSame) {
    std::mt19937 random(6);
    GifFields g;
    g.screenWidth = 9;
    g.screenHeight = 7;
    g.colours = RandomColours(4, random);
    g.frames.push_back(RandomFrame(0, 0, 9, 7, 4, random));
    g.frames.push_back(RandomFrame(2, 2, 4, 4, 4, random));
    g.frames.back().interlaced = true;
    g.frames.push_back(RandomFrame(1, 1, 3, 3, 4, random));
    g.frames.back().transparent = 0;
    const Bytes file = BuildGif(g);
    auto everyRow = OpenGifFrames(MemorySource(file));
    auto someRows = OpenGifFrames(MemorySource(file));
    std::vector<std::uint8_t> row(3 * 9);
    ReadAllRows(*everyRow);
    someRows->ReadRow(row.data());
    for (int frame = 1; frame < 3; ++frame) {
        ASSERT_TRUE(everyRow->NextFrame());
        ASSERT_TRUE(someRows->NextFrame());
        if (frame == 1) {
            ReadAllRows(*everyRow);
        }
    }
    EXPECT_EQ(ReadAllRows(*someRows), ReadAllRows(*everyRow));
}

// Frames wholly beside the screen (right of it, below it, interlaced or
// not, with every disposal) change nothing: each shows the canvas as the
// frame before left it, and the frames around them are composited as
// ImageMagick's -coalesce composites the file without them (it refuses
// such frames). A file that ends after a whole frame, without its trailer,
// shows its frames, as browsers show them.
TEST(GifFrames, FramesBesideTheScreenAndAMissingTrailer) {
    GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS();
    std::mt19937 random(8);
    GifFields g;
    g.screenWidth = 12;
    g.screenHeight = 10;
    g.colours = RandomColours(4, random);
    g.frames.push_back(RandomFrame(1, 1, 10, 8, 4, random));
    g.frames.back().transparent = 1;
    g.frames.push_back(RandomFrame(4, 4, 3, 3, 4, random));
    const Bytes without = BuildGif(g);
    const GifFrameFields last = g.frames.back();
    g.frames.pop_back();
    const int beside[][2] = {{12, 0}, {40, 3}, {0, 10}, {3, 200}, {300, 300}};
    for (int disposal = 1; disposal <= 3; ++disposal)
        for (const auto& at : beside) {
            g.frames.push_back(RandomFrame(at[0], at[1], 6, 5, 4, random));
            g.frames.back().disposal = disposal;
            g.frames.back().interlaced = at[0] % 2 == 0;
        }
    g.frames.push_back(last);
    const Bytes file = BuildGif(g);
    ASSERT_EQ(file.back(), ';');
    const Bytes withoutTrailer(file.begin(), file.end() - 1);

    ScratchFolder folder;
    WriteBytes(folder.Path() / "in.gif", without);
    ASSERT_EQ(
        Shell(Text("cd '", folder.Path().string(),
                   "' && convert in.gif -coalesce -background white -alpha remove -alpha off -depth 8 rgb:out.rgb")),
        0);
    Bytes coalesced = ReadBytes(folder.Path() / "out.rgb");
    for (std::size_t p = 0; p + 2 < coalesced.size(); p += 3) std::swap(coalesced[p], coalesced[p + 2]);
    const std::size_t frameBytes = 3 * 12 * 10;
    ASSERT_EQ(coalesced.size(), 2 * frameBytes);
    const Bytes first(coalesced.begin(), coalesced.begin() + frameBytes);
    const Bytes second(coalesced.begin() + frameBytes, coalesced.end());
    for (const Bytes* bytes : {&file, &withoutTrailer}) {
        auto frames = OpenGifFrames(MemorySource(*bytes));
        for (std::size_t i = 0; i < g.frames.size(); ++i) {
            SCOPED_TRACE(Text(bytes == &file ? "with" : "without", " the trailer, frame ", i));
            if (i > 0) {
                ASSERT_TRUE(frames->NextFrame());
            }
            EXPECT_EQ(ReadAllRows(*frames), i + 1 < g.frames.size() ? first : second);
        }
        EXPECT_FALSE(frames->NextFrame());
    }
}

// A file cut inside a later frame, or with a later frame's codes out of the
// table, fails that frame with one clear line.
TEST(GifFrames, ALaterDamagedFrameIsRefused) {
    std::mt19937 random(9);
    GifFields g;
    g.screenWidth = 16;
    g.screenHeight = 16;
    g.colours = RandomColours(2, random);
    g.frames.push_back(RandomFrame(0, 0, 16, 16, 2, random));
    g.frames.push_back(RandomFrame(0, 0, 16, 16, 2, random));
    const Bytes file = BuildGif(g);
    Bytes badCodes = file;
    for (std::size_t i = badCodes.size() - 30; i + 2 < badCodes.size(); ++i) badCodes[i] = 0xFF;
    const struct {
        const char* what;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"cut in the second frame", Truncated(file, file.size() - 20), "damaged GIF file: the file ends too early"},
        {"bad codes in the second frame", badCodes, "damaged GIF file: image is defective"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto frames = OpenGifFrames(MemorySource(c.bytes));
        try {
            ReadAllRows(*frames);
            frames->NextFrame();
            ReadAllRows(*frames);
            frames->NextFrame();
            ADD_FAILURE() << "not refused";
        } catch (const EInvalidGraphic& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
}

TEST(GifRows, DamagedAndForgedFilesAreRefusedInOneLine) {
    std::mt19937 random(7);
    GifFields g;
    g.screenWidth = 16;
    g.screenHeight = 16;
    g.colours = RandomColours(2, random);
    g.frames.push_back(RandomFrame(0, 0, 16, 16, 2, random));
    const Bytes file = BuildGif(g);
    // "GIF89a", the screen (7 bytes), 2 colours, then the frame: ",", left,
    // top, width, height, flags, the LZW code size, its first block's length.
    constexpr std::size_t kFrame = 6 + 7 + 6;
    ASSERT_EQ(file[kFrame], ',');
    auto withWord = [](Bytes bytes, std::size_t at, unsigned value) {
        bytes[at] = static_cast<std::uint8_t>(value);
        bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
        return bytes;
    };
    Bytes noFrame(file.begin(), file.begin() + kFrame);
    noFrame.push_back(';');
    Bytes badCodes = file;
    for (std::size_t i = kFrame + 12; i + 2 < badCodes.size(); ++i) badCodes[i] = 0xFF;
    Bytes noColours = WithByte(file, 10, 0);  // the screen's flags: no global table
    noColours.erase(noColours.begin() + 13, noColours.begin() + kFrame);
    const Bytes bigFrame = withWord(withWord(file, kFrame + 5, 60000), kFrame + 7, 4000);
    ExpectRefusals(
        [](std::unique_ptr<TByteSource> source) { return OpenGifRows(std::move(source)); },
        {
            {"empty", {}, "damaged GIF file: the file ends too early"},
            {"not a GIF", ToBytes("BM and a bitmap"), "damaged GIF file: data is not in GIF format"},
            {"the screen only", Truncated(file, kFrame), "damaged GIF file: the file ends too early"},
            {"no frame", noFrame, "damaged GIF file: it holds no picture"},
            {"cut in the frame's header", Truncated(file, kFrame + 5), "damaged GIF file: the file ends too early"},
            {"cut in the pixels", Truncated(file, file.size() - 10), "damaged GIF file: the file ends too early"},
            {"codes past the table", badCodes, "damaged GIF file: image is defective"},
            {"an unknown record", WithByte(file, kFrame, 'x'), "damaged GIF file: wrong record type"},
            {"no colour table", noColours, "damaged GIF file: a frame has no colour table"},
            {"a screen past the limit", withWord(withWord(file, 6, 65535), 8, 65535), nullptr},
            {"a first frame past the limit", withWord(withWord(file, kFrame + 1, 65535), kFrame + 3, 65535), nullptr},
            {"a large frame in a small file", bigFrame, "damaged GIF file: the file ends too early"},
        });
}

// Opening every frame of a GIF makes nothing of its screen yet: the canvas,
// the rectangle a frame of disposal 3 saves and an interlaced frame's
// indices are counted for the conversion to reserve, and the frames there
// can be are counted from the file's length (12 bytes a frame at least).
TEST(GifFrames, TheCanvasIsCountedBeforeItIsMade) {
    GifFields g;
    g.screenWidth = g.screenHeight = 16384;
    g.colours = {0, 0, 0, 255, 255, 255};
    for (int i = 0; i < 10; ++i) g.frames.push_back(GifFrameFields{0, 0, 1, 1, false, {}, {1}, -1, 0, 10});
    const Bytes file = BuildGif(g);
    const auto frames = OpenGifFrames(MemorySource(file));
    EXPECT_EQ(frames->WholePictureBytes(), std::uint64_t{9} << 28);
    EXPECT_EQ(frames->MostFrames(), 1 + file.size() / 12);
    EXPECT_GE(frames->MostFrames(), 10u);
    // The first frame alone holds one row, or an interlaced frame's indices.
    EXPECT_EQ(OpenGifRows(MemorySource(file))->WholePictureBytes(), 0u);
    g.frames[0] = GifFrameFields{0, 0, 64, 32, true, {}, std::vector<std::uint8_t>(64 * 32, 1), -1, 0, 10};
    EXPECT_EQ(OpenGifRows(MemorySource(BuildGif(g)))->WholePictureBytes(), 64u * 32u);
}

// A first frame of disposal 3 goes back to the transparent screen, as a
// canvas saved before it would.
TEST(GifFrames, AFirstFrameOfDisposal3LeavesTheScreenTransparent) {
    GifFields g;
    g.screenWidth = 4;
    g.screenHeight = 2;
    g.colours = {0, 0, 0, 255, 0, 0};
    g.frames.push_back(GifFrameFields{0, 0, 4, 2, false, {}, std::vector<std::uint8_t>(8, 0), -1, 3, 10});
    g.frames.push_back(GifFrameFields{1, 0, 1, 1, false, {}, {1}, -1, 0, 10});
    const auto frames = OpenGifFrames(MemorySource(BuildGif(g)));
    EXPECT_EQ(ReadAllRows(*frames), Bytes(24, 0));
    ASSERT_TRUE(frames->NextFrame());
    Bytes second(24, 255);
    second[3] = second[4] = 0;  // red, as blue-green-red
    second[5] = 255;
    EXPECT_EQ(ReadAllRows(*frames), second);
}
