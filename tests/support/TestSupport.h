#pragma once
// Helpers shared by the test programs: little-endian writers, BMP files
// built byte by byte, pictures built from their pixels, reference pictures,
// and scratch folders.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "Bitmap.h"

namespace granulon::test {

using Bytes = std::vector<std::uint8_t>;

inline TRGBQuad Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {b, g, r, 0}; }

inline void PutU16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutU32(Bytes& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
// Overwrites the four bytes at `at`.
inline void PutU32At(Bytes& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The fields of a BMP file, written in the order a file holds them. Masks go
// inside the information header when it is 52 bytes or more, after it
// otherwise; the palette is written as given (3-byte entries for the 12-byte
// core header), then the pixel bytes. A header size above 4096 is written
// into its field without the header growing to match.
struct BmpFields {
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 24;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t dataOffset = 0;  // the file header's offset field; 0: right after the colour table
    std::vector<std::uint32_t> masks;
    std::vector<TRGBQuad> palette;
    Bytes pixels;
};

Bytes BuildBmp(const BmpFields& fields);

// The first size bytes of a file.
inline Bytes Truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A binary PPM (P6, maxval 255) as a 24-bit bitmap; nullopt when unreadable.
std::optional<TBitmap> ReadPpm(const std::filesystem::path& path);

Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
// The file's bytes as text (a compiler's messages, a header).
std::string ReadText(const std::filesystem::path& path);

// Largest difference of any channel of any pixel; -1 when the sizes differ.
int MaxChannelDifference(const TBitmap& a, const TBitmap& b);

// Test parameters over a corpus: its files ending in `extension` in each
// folder below root, as "folder/name" (sorted), or kNoCorpus alone when
// there are none, so that a checkout without the corpus fails.
inline constexpr const char* kNoCorpus = "corpus-missing";
std::vector<std::string> CorpusFiles(const std::filesystem::path& root, std::initializer_list<const char*> folders,
                                     const std::string& extension);

// The name of a test over a file of a corpus ("g/pal1.bmp" gives
// "g_pal1_bmp"): what GoogleTest takes, letters, digits and "_".
inline std::string FileTestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Runs a command line with /bin/sh (outside tools: compilers, ImageMagick,
// netpbm) and returns its exit status, -1 when it did not exit normally.
int Shell(const std::string& command);

// The outside tools are this machine's: a Windows build running under Wine
// cannot start them, so the comparisons with them are made by the native
// run of the same code only.
#ifdef _WIN32
#define GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS() GTEST_SKIP() << "the outside tools run on the native build"
#else
#define GRANULON_SKIP_WITHOUT_OUTSIDE_TOOLS() static_cast<void>(0)
#endif

// A 24-bit picture whose pixel (x, y) has the colour pixel(x, y) gives.
using PixelFunction = std::function<TRGBQuad(int x, int y)>;
TBitmap MakeBitmap(int width, int height, const PixelFunction& pixel);
// Noise with a fixed seed: every channel value and every average occurs.
TBitmap NoiseBitmap(int width, int height, unsigned seed);
// The eight pixels whose channel averages are 0, 255, 100, 73, 128, 127,
// 170 and 60, the worked example of the BIN format.
inline constexpr TRGBQuad kWorkedExamplePixels[8] = {{0, 0, 0},       {255, 255, 255}, {100, 100, 100}, {200, 10, 10},
                                                     {128, 128, 128}, {127, 128, 128}, {255, 0, 255},   {30, 60, 90}};
// The worked example as an 8 x 1 picture.
TBitmap WorkedExampleBitmap();

// A folder of its own under the system's temporary folder, removed with
// everything in it at the end (write permission is given back first, so a
// test may take it away).
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Shell, run in the folder.
int ShellIn(const ScratchFolder& folder, const std::string& command);

}  // namespace granulon::test
