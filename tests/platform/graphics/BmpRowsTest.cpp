// The bitmap decoder row by row against the whole-picture load: the same
// rows (the whole picture converted to 24 bits), the same messages, however
// the file is cut, and no more bytes read than the headers call for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "BmpDecoder.h"
#include "ByteSource.h"
#include "Exceptions.h"
#include "Picture.h"
#include "TestSupport.h"

namespace granulon::test {
namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::vector<std::uint8_t>>;

// Rows of 24-bit pixels, top row first, or the loader's message.
struct Outcome {
    std::string error;
    int width = 0, height = 0;
    Rows rows;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << (o.error.empty() ? "" : "error " + o.error + ", ") << o.width << " x " << o.height;
}

Outcome Failed(const Exception& e) {
    Outcome o;
    o.error = e.Message();
    return o;
}

// The rows as a converter takes them: read one by one, or lent where the
// reader lends them, in turns of a few rows at a time (the converter
// changes lent rows in place: so does this, after copying them).
Outcome Streamed(std::unique_ptr<TByteSource> source, bool lend = false) {
    Outcome o;
    try {
        const auto rows = OpenBmpRows(std::move(source));
        o.width = rows->Width();
        o.height = rows->Height();
        const std::size_t rowBytes = 3 * static_cast<std::size_t>(o.width);
        constexpr int kTurns[] = {1, 30, 7, 64, 2};
        for (int y = 0, turn = 0; y < o.height;) {
            const std::span<std::uint8_t* const> lent =
                lend ? rows->LendRows(kTurns[turn++ % std::size(kTurns)]) : std::span<std::uint8_t* const>{};
            for (std::uint8_t* row : lent) {
                o.rows.emplace_back(row, row + rowBytes);
                std::memset(row, 0xEE, rowBytes);
                ++y;
            }
            if (!lent.empty()) continue;
            std::vector<std::uint8_t> row(rowBytes, 0xA5);
            rows->ReadRow(row.data());
            o.rows.push_back(std::move(row));
            ++y;
        }
    } catch (const Exception& e) {
        o.error = e.Message();
    }
    return o;
}

Outcome Whole(TBitmap bitmap) {
    Outcome o;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    o.width = bitmap.Width();
    o.height = bitmap.Height();
    for (int y = 0; y < o.height; ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        o.rows.emplace_back(row, row + 3 * static_cast<std::size_t>(o.width));
    }
    return o;
}

Outcome Loaded(const std::string& fileName) {
    TPicture picture;
    try {
        picture.LoadFromFile(fileName);
    } catch (const Exception& e) {
        return Failed(e);
    }
    TBitmap bitmap;
    bitmap.Assign(picture.Bitmap());
    return Whole(std::move(bitmap));
}

Outcome DecodedInMemory(const Bytes& file) {
    try {
        return Whole(DecodeBmp(file));
    } catch (const Exception& e) {
        return Failed(e);
    }
}

TEST(BmpRows, EveryCorpusFileGivesTheLoadedPictureRowByRow) {
    int files = 0;
    for (const char* dir : {"g", "q", "b"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(GRANULON_BMPSUITE_DIR) / dir)) {
            if (entry.path().extension() != ".bmp") continue;
            ++files;
            const std::string name = entry.path().string();
            // The one file cut short, which granulon-bin refuses.
            if (entry.path().filename() == "shortfile.bmp") {
                EXPECT_EQ(Streamed(OpenFileSource(name)).error,
                          "damaged bitmap file: the file ends too early, 51 of the picture's 64 rows are missing");
                continue;
            }
            EXPECT_EQ(Streamed(OpenFileSource(name)), Loaded(name)) << name;
            EXPECT_EQ(Streamed(OpenFileSource(name), true), Loaded(name)) << name << ", lent";
        }
    }
    EXPECT_GT(files, 0) << "BMP Suite not found at " << GRANULON_BMPSUITE_DIR;
}

// Every cut of small files of each form, read from a file and from memory,
// row by row and whole: one decoder, so one result, except that row by row
// refuses what the whole load shows with rows missing.
TEST(BmpRows, FilesCutAnywhereGiveTheSameRowsAsTheWholePicture) {
    struct Case {
        const char* name;
        int bits;
        int width;
        int height;
        std::uint32_t compression = 0;
    };
    // Widths chosen so that rows carry padding and a cut can fall inside a
    // pixel; negative heights are top-down.
    const Case cases[] = {{"24-bit bottom-up", 24, 5, 3},
                          {"24-bit top-down", 24, 5, -3},
                          {"32-bit", 32, 3, 2},
                          {"16-bit top-down", 16, 3, -2},
                          {"8-bit", 8, 7, 3},
                          {"4-bit", 4, 9, 2},
                          {"1-bit top-down", 1, 13, -3},
                          {"RLE8", 8, 4, 3, 1}};
    ScratchFolder folder;
    const std::string name = folder / "picture.bmp";
    for (const Case& c : cases) {
        BmpFields s;
        s.bitsPerPixel = static_cast<std::uint16_t>(c.bits);
        s.width = c.width;
        s.height = c.height;
        s.compression = c.compression;
        if (c.bits <= 8)
            for (int i = 0; i < (1 << c.bits); ++i)
                s.palette.push_back(Rgb(static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i), 9));
        if (c.compression != 0) {
            s.pixels = {2, 5, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 0, 1, 9, 0, 1};
        } else {
            const std::size_t stride = ((static_cast<std::size_t>(c.width) * c.bits + 31) / 32) * 4;
            for (std::size_t i = 0; i < stride * static_cast<std::size_t>(std::abs(c.height)); ++i)
                s.pixels.push_back(static_cast<std::uint8_t>(i * 37 + 11));
        }
        const Bytes whole = BuildBmp(s);
        for (std::size_t size = 0; size <= whole.size(); ++size) {
            const Bytes file = Truncated(whole, size);
            const std::string what = std::string(c.name) + " cut at " + std::to_string(size);
            WriteBytes(name, file);
            const Outcome expected = DecodedInMemory(file);
            ASSERT_EQ(Loaded(name), expected) << what;
            const Outcome streamed = Streamed(OpenFileSource(name));
            ASSERT_EQ(Streamed(MemorySource(file)), streamed) << what;
            ASSERT_EQ(Streamed(MemorySource(file), true), streamed) << what << ", lent";
            // The last row's padding may be left out; a pixel may not.
            const std::size_t padding =
                c.compression ? 0 : (4 - (static_cast<std::size_t>(c.width) * c.bits + 7) / 8 % 4) % 4;
            if (expected.error.empty() && size + padding < whole.size() && expected.height > 0)
                ASSERT_TRUE(streamed.error.starts_with("damaged bitmap file: the file ends too early, "))
                    << what << ": " << streamed;
            else ASSERT_EQ(streamed, expected) << what;
        }
    }
}

// Taller than one read of stored rows, so rows come from several reads, in
// both directions: from memory, from a file and from a stream that gives a
// few bytes at a time.
TEST(BmpRows, TallPicturesAcrossSeveralReads) {
    constexpr int kRows = 60000;  // 3.8 MB of rows: fifteen reads of a quarter of a MiB
    ScratchFolder folder;
    const std::string name = folder / "tall.bmp";
    for (const int height : {kRows, -kRows}) {
        BmpFields s;
        s.width = 21;  // 63 bytes of pixels and 1 of padding a row
        s.height = height;
        for (int i = 0; i < kRows * 64; ++i) s.pixels.push_back(static_cast<std::uint8_t>(i * 13 + i / 64));
        const Bytes file = BuildBmp(s);
        const Outcome whole = DecodedInMemory(file);
        ASSERT_TRUE(whole.error.empty()) << whole.error;
        EXPECT_EQ(Streamed(MemorySource(file)), whole) << height;
        WriteBytes(name, file);
        EXPECT_EQ(Streamed(OpenFileSource(name)), whole) << height;
        EXPECT_EQ(Streamed(OpenFileSource(name), true), whole) << height << ", lent";
        std::size_t at = 0;
        auto trickle = [&](std::span<std::uint8_t> into) {
            const std::size_t n = std::min({into.size(), std::size_t{4093}, file.size() - at});
            std::memcpy(into.data(), file.data() + at, n);
            at += n;
            return n;
        };
        EXPECT_EQ(Streamed(StreamSource(trickle, file.size())), whole) << height;
    }
}

// granulon-bin refuses a picture whose pixel data stops short, naming the
// rows missing; a row's padding may be missing, the data after an RLE
// picture's end mark too.
TEST(BmpRows, PixelDataCutShortIsRefusedNamingTheRowsMissing) {
    auto picture = [](int width, int height, int bits, std::size_t pixelBytes, std::uint32_t compression = 0) {
        BmpFields s;
        s.width = width;
        s.height = height;
        s.bitsPerPixel = static_cast<std::uint16_t>(bits);
        s.compression = compression;
        if (bits <= 8) s.palette.assign(std::size_t{1} << bits, Rgb(1, 2, 3));
        s.pixels.assign(pixelBytes, 7);
        return s;
    };
    auto rle = [&](Bytes data) {
        BmpFields s = picture(4, 3, 8, 0, 1);
        s.pixels = std::move(data);
        return BuildBmp(s);
    };
    struct Case {
        const char* what;
        Bytes file;
        const char* message;  // nullptr: accepted
    };
    const Case cases[] = {
        // 5 pixels of 24 bits: 15 bytes and 1 of padding a row.
        {"whole", BuildBmp(picture(5, 3, 24, 48)), nullptr},
        {"the last padding left out", BuildBmp(picture(5, 3, 24, 47)), nullptr},
        {"a byte of the last row's pixels", BuildBmp(picture(5, 3, 24, 46)),
         "damaged bitmap file: the file ends too early, 1 of the picture's 3 rows is missing"},
        {"top-down, one row and a half", BuildBmp(picture(5, -3, 24, 24)),
         "damaged bitmap file: the file ends too early, 2 of the picture's 3 rows are missing"},
        {"no pixels", BuildBmp(picture(5, 3, 24, 0)),
         "damaged bitmap file: the file ends too early, 3 of the picture's 3 rows are missing"},
        // The header alone of a picture whose output would take 32 MiB.
        {"65528 x 4096, header only", BuildBmp(picture(65528, 4096, 1, 0)),
         "damaged bitmap file: the file ends too early, 4096 of the picture's 4096 rows are missing"},
        {"RLE to its end mark", rle({4, 9, 0, 0, 4, 8, 0, 0, 4, 7, 0, 1}), nullptr},
        {"RLE to the last row's end, no mark", rle({4, 9, 0, 0, 4, 8, 0, 0, 4, 7}), nullptr},
        {"RLE ended early by its mark", rle({4, 9, 0, 1}), nullptr},
        {"RLE stopping after a row", rle({4, 9, 0, 0}),
         "damaged bitmap file: the file ends too early, 2 of the picture's 3 rows are missing"},
        {"RLE stopping inside a run", rle({4, 9, 0, 0, 0, 4, 1}),
         "damaged bitmap file: the file ends too early, 2 of the picture's 3 rows are missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NO_THROW(DecodeBmp(c.file)) << "the desktop program shows what there is";
        EXPECT_EQ(Streamed(MemorySource(c.file)).error, c.message ? c.message : "");
    }
    // Refused before any output is sized for it.
    EXPECT_THROW(OpenBmpRows(MemorySource(BuildBmp(picture(65528, 4096, 1, 0)))), EInvalidGraphic);
}

// Counts the bytes a decoder asks for.
class CountingSource final : public TByteSource {
public:
    explicit CountingSource(std::unique_ptr<TByteSource> inner, std::uint64_t& count)
        : inner_(std::move(inner)), count_(count) {}
    std::uint64_t Size() const override { return inner_->Size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        const std::size_t n = inner_->ReadAt(offset, into);
        count_ += n;
        return n;
    }

private:
    std::unique_ptr<TByteSource> inner_;
    std::uint64_t& count_;
};

// A 16 x 16 bitmap followed by 50 GB of sparse bytes: the headers and the
// pixels are read, nothing after them.
TEST(BmpRows, ReadsNoMoreThanTheHeadersCallFor) {
    BmpFields s;
    s.width = 16;
    s.height = 16;
    s.pixels.assign(16 * 48, 0x5A);
    const Bytes file = BuildBmp(s);
    ScratchFolder folder;
    const std::string name = folder / "padded.bmp";
    WriteBytes(name, file);
    std::error_code error;
    std::filesystem::resize_file(name, std::uintmax_t{50} << 30, error);
    ASSERT_FALSE(error) << "no sparse file here";

    for (const bool streamed : {false, true}) {
        std::uint64_t count = 0;
        auto source = std::make_unique<CountingSource>(OpenFileSource(name), count);
        if (streamed) EXPECT_EQ(Streamed(std::move(source)).height, 16);
        else EXPECT_EQ(DecodeBmp(*source).Height(), 16);
        // And a byte for each check that a part is there (at most four).
        EXPECT_LE(count, file.size() + 4) << (streamed ? "row by row" : "whole");
    }
}

}  // namespace
}  // namespace granulon::test
