// PackBits against its classic example and Pillow's decoder, a .bin of
// frames read back, and frames laid side by side for a preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Frames.h"
#include "OutputFormats.h"
#include "PackBits.h"
#include "TestSupport.h"

using namespace granulon;
using granulon::test::ReadBytes;
using granulon::test::ScratchFolder;
using granulon::test::Shell;
using granulon::test::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

namespace {

// PackBitsAppend adds to the end of its output, so it starts from an empty one here and the result
// holds this packing alone.
Bytes Packed(const Bytes& bytes) {
    Bytes out;
    PackBitsAppend(bytes, out);
    return out;
}

// Runs and noise of every length around the 128-byte limits, from few
// values so that runs of 2 and 3 occur often.
Bytes RunsAndNoise(std::mt19937& random) {
    Bytes bytes;
    const std::size_t pieces = random() % 12;
    for (std::size_t p = 0; p < pieces; ++p) {
        // About one piece in three has 120 to 139 bytes, on both sides of 128; the others have 0
        // to 5. Neighbouring runs may draw the same value and join, so runs well past 128 can
        // occur too.
        const std::size_t length = random() % 3 == 0 ? 120 + random() % 20 : random() % 6;
        const bool run = random() % 2 == 0;
        const auto value = static_cast<std::uint8_t>(random() % 3);
        for (std::size_t i = 0; i < length; ++i) bytes.push_back(run ? value : static_cast<std::uint8_t>(random() % 3));
    }
    return bytes;
}

}  // namespace

// Apple's example of the scheme, packed exactly as Apple packs it.
TEST(PackBits, PacksTheClassicExample) {
    const Bytes unpacked = {0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x80, 0x00,
                            0x2A, 0x22, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    // A header byte n from 0 to 127 is followed by n + 1 literal bytes; a negative one repeats the
    // next byte 1 - n times. So FE (-2) gives three AA, 02 three literals, FD (-3) four AA, 03
    // four literals and F7 (-9) ten AA: 3 + 3 + 4 + 4 + 10 = 24 bytes.
    const Bytes packed = {0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A, 0xFD, 0xAA, 0x03, 0x80, 0x00, 0x2A, 0x22, 0xF7, 0xAA};
    EXPECT_EQ(Packed(unpacked), packed);
    // UnpackBits fills an output of the exact size expected; it doesn't grow one, so the size must
    // be known beforehand.
    Bytes back(unpacked.size());
    EXPECT_TRUE(UnpackBits(packed, back));
    EXPECT_EQ(back, unpacked);
}

// unpack(pack(x)) = x over many strings, never longer than one header byte
// per 128 bytes more than x; and Pillow's PackBits decoder (TIFF's) reads
// every packed string back to x as well.
TEST(PackBits, UnpacksToWhatWasPackedHereAndInPillow) {
    // The seed is fixed so that a failing index names the same string in the next run.
    std::mt19937 random(21);
    // Chosen by hand: nothing, one byte, the shortest repeat, two literals, and repeats that fill
    // one header exactly (128), spill over by one byte (129) or need three headers (300).
    std::vector<Bytes> strings = {{}, {7}, {7, 7}, {1, 2}, Bytes(128, 5), Bytes(129, 5), Bytes(300, 0)};
    Bytes noise(700);
    for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
    strings.push_back(noise);
    while (strings.size() < 400) strings.push_back(RunsAndNoise(random));
    std::string script = "from PIL import Image\nimport sys\nout = open('out', 'w')\n";
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const Bytes& bytes = strings[i];
        const Bytes packed = Packed(bytes);
        // The division rounds up: 129 bytes may grow by 2, the 700 of noise by 6, and the empty
        // string by 0, so it must pack to nothing.
        EXPECT_LE(packed.size(), bytes.size() + (bytes.size() + 127) / 128) << i;
        Bytes back(bytes.size());
        ASSERT_TRUE(UnpackBits(packed, back)) << i;
        ASSERT_EQ(back, bytes) << i;
        // An empty string makes no image for Pillow. The loop that builds the expected text skips
        // the same strings, or the lines of the two would no longer match.
        if (bytes.empty()) continue;
        std::string hex;
        for (std::uint8_t b : packed) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
        // Each string becomes a gray image one pixel high and as wide as the string, so that the
        // decoded pixels are its bytes, written as one line of hex.
        script += "out.write(Image.frombytes('L', (" + std::to_string(bytes.size()) + ", 1), bytes.fromhex('" + hex +
                  "'), 'packbits', 'L').tobytes().hex() + '\\n')\n";
    }
#ifndef _WIN32
    ScratchFolder folder;
    WriteBytes(folder.Path() / "unpack.py", Bytes(script.begin(), script.end()));
    // The script opens 'out' by a relative name, so the shell must change to the scratch folder
    // first. A failed script ends the test here, before its output is read.
    ASSERT_EQ(Shell("cd '" + folder.Path().string() + "' && /usr/bin/python3 unpack.py"), 0);
    const Bytes out = ReadBytes(folder.Path() / "out");
    std::string expected;
    for (const Bytes& bytes : strings) {
        if (bytes.empty()) continue;
        for (std::uint8_t b : bytes) expected += "0123456789abcdef"[b >> 4], expected += "0123456789abcdef"[b & 15];
        expected += '\n';
    }
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
#endif
}

// Unpacking must use up the whole input and fill the output exactly. A header of 0x80 is a no-op
// without a data byte, so 80 FF 09 80 gives just two nines. FD makes four bytes, which is wrong
// for a size of 3, and 05 promises six literals where only two follow.
TEST(PackBits, RefusesWhatDoesNotUnpackToTheSize) {
    const struct {
        const char* what;
        Bytes packed;
        std::size_t size;
        bool good;
    } cases[] = {
        {"a literal run", {0x02, 1, 2, 3}, 3, true},         {"a repeat", {0xFD, 9}, 4, true},
        {"-128 is skipped", {0x80, 0xFF, 9, 0x80}, 2, true}, {"nothing for nothing", {}, 0, true},
        {"too few bytes", {0x02, 1, 2, 3}, 4, false},        {"too many bytes", {0xFD, 9}, 3, false},
        {"a literal cut short", {0x05, 1, 2}, 6, false},     {"a repeat without its byte", {0xFD}, 4, false},
    };
    for (const auto& c : cases) {
        Bytes out(c.size);
        EXPECT_EQ(UnpackBits(c.packed, out), c.good) << c.what;
    }
}

// What FramesFile writes as a .bin, ReadFramesBin reads back: the frames
// themselves, the packed ones through their offsets.
TEST(FramesBin, ReadsBackWhatIsWritten) {
    std::mt19937 random(22);
    for (const TCompression compression : {TCompression::None, TCompression::PackBits}) {
        for (const std::size_t count : {1u, 2u, 37u}) {
            // The third argument is the size of a frame in bytes, the same 8 as in each frame
            // added below and in the call that reads the file back.
            TFrameSet set(8, 4, 8, compression);
            Bytes frames;
            for (std::size_t i = 0; i < count; ++i) {
                Bytes frame(8);
                // About half the bytes are zero, which mixes repeats and literals within a frame.
                for (std::uint8_t& b : frame) b = static_cast<std::uint8_t>(random() % 2 == 0 ? 0 : random());
                set.Add(frame, static_cast<int>(i));
                frames.insert(frames.end(), frame.begin(), frame.end());
            }
            const Bytes file = FramesFile(TOutputFormat::Bin, {}, set);
            // Without compression the file has no header or offsets, just the frames end to end.
            if (compression == TCompression::None) {
                EXPECT_EQ(file, frames);
            }
            Bytes back;
            EXPECT_EQ(ReadFramesBin(file, 8, compression, back).Fault, TFramesFault::None);
            EXPECT_EQ(back, frames);
        }
    }
}

TEST(FramesBin, RefusesFilesOfOtherFrames) {
    TFrameSet set(8, 1, 4, TCompression::PackBits);
    set.Add(Bytes{1, 2, 3, 4}, 0);
    set.Add(Bytes{5, 5, 5, 5}, 0);
    // Two frames take three 4-byte offsets, the last being the end of the file, so the first frame
    // starts at 12. 1 2 3 4 packs to a header and four literals, 5 bytes, up to 17; the four fives
    // pack to 2 bytes, up to 19.
    const Bytes good = FramesFile(TOutputFormat::Bin, {}, set);  // offsets 12, 17, 19
    ASSERT_EQ(good.size(), 19u);
    // Offsets are stored low byte first, so replacing byte 0 sets the first offset and byte 4 the
    // second.
    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    Bytes longer = good;
    longer.push_back(0);
    using F = TFramesFault;
    // Each file breaks one rule. 13 is not a multiple of 4, while 200 is but lies past the 19
    // bytes. At byte 12 the header 03 becomes 02, which takes 1 2 3 as literals and leaves 4 to be
    // read as a header with nothing after it.
    const struct {
        const char* what;
        Bytes file;
        TCompression compression;
        TFramesFault fault;
        std::uint64_t index, offset;  // of the offset or the frame at fault
    } cases[] = {
        {"a frame and a half", Bytes(6), TCompression::None, F::NotWholeFrames, 0, 0},
        {"empty", {}, TCompression::None, F::NotWholeFrames, 0, 0},
        {"too short for offsets", Bytes(7), TCompression::PackBits, F::TooShortForOffsets, 0, 0},
        {"a first offset not of whole offsets", with(0, 13), TCompression::PackBits, F::FirstOffset, 0, 13},
        {"a first offset past the end", with(0, 200), TCompression::PackBits, F::FirstOffset, 0, 200},
        {"offsets going back", with(4, 11), TCompression::PackBits, F::OffsetOrder, 1, 11},
        {"a last offset short of the end", longer, TCompression::PackBits, F::LastOffset, 2, 19},
        {"a frame that unpacks short", with(12, 0x02), TCompression::PackBits, F::FrameUnpack, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes frames;
        const TFramesRefusal refusal = ReadFramesBin(c.file, 4, c.compression, frames);
        EXPECT_EQ(refusal.Fault, c.fault);
        EXPECT_EQ(refusal.FileBytes, c.file.size());
        EXPECT_EQ(refusal.Index, c.index);
        EXPECT_EQ(refusal.Offset, c.offset);
    }
}

// Frames in order, 16 a row, white after the last; frames too wide for 16 in
// a row fewer.
TEST(FramesSideBySide, SixteenARowInOrder) {
    const int w = 2, h = 1;
    for (const std::size_t count : {1u, 3u, 16u, 17u}) {
        Bytes frames;
        // The first pixel of a frame is its number, which shows where the frame landed; the second
        // is a constant 100. Numbers stay below 17 and can't be mistaken for the white of empty
        // places.
        for (std::size_t i = 0; i < count; ++i) frames.insert(frames.end(), {static_cast<std::uint8_t>(i), 100});
        const TFrameSheet sheet = FramesSideBySide(frames, count, w, h);
        const std::size_t columns = std::min<std::size_t>(count, 16);
        ASSERT_EQ(sheet.Width, static_cast<int>(columns) * w);
        ASSERT_EQ(sheet.Height, static_cast<int>((count + 15) / 16) * h);
        // This runs over every place in the sheet, the empty ones too: 17 frames make two rows of
        // 16, and the last 15 places must be white.
        for (std::size_t i = 0; i < columns * ((count + 15) / 16); ++i) {
            // With frames one pixel high, a sheet row is columns * w bytes. Frame 16 of 17 is at 1
            // * 16 * 2 + 0 = 32, the start of the second row.
            const std::size_t at = (i / columns) * columns * w + (i % columns) * w;
            EXPECT_EQ(sheet.Gray[at], i < count ? i : 255) << count << " " << i;
            EXPECT_EQ(sheet.Gray[at + 1], i < count ? 100 : 255) << count << " " << i;
        }
    }
    // Three frames of 20000 still fit side by side. Five must not widen the sheet to 80000 or
    // more; they go three and two, in two rows.
    const TFrameSheet wide = FramesSideBySide(Bytes(3 * 20000, 0), 3, 20000, 1);
    EXPECT_EQ(wide.Width, 60000);
    const TFrameSheet wider = FramesSideBySide(Bytes(5 * 20000, 0), 5, 20000, 1);
    EXPECT_EQ(wider.Width, 60000);
    EXPECT_EQ(wider.Height, 2);
}
