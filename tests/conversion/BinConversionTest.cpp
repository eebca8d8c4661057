// The conversion row by row (granulon-bin without a preview) against the
// conversion of the whole loaded picture (the preview and the program): the
// same size, the same width verdict, the same BIN bytes, the same messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BinConversion.h"
#include "Exceptions.h"
#include "TestSupport.h"

namespace granulon::test {
namespace {

namespace fs = std::filesystem;

struct Result {
    std::string error;
    int width = 0, height = 0;
    bool widthAccepted = false;
    std::vector<std::uint8_t> bin;
    friend bool operator==(const Result&, const Result&) = default;
};

std::ostream& operator<<(std::ostream& out, const Result& r) {
    return out << (r.error.empty() ? "" : "error " + r.error + ", ") << r.width << " x " << r.height << ", "
               << r.bin.size() << " bytes";
}

Result Convert(const std::string& name, const TConversionSettings& settings, bool keepReduced) {
    Result r;
    try {
        TBinConversion c = ConvertPictureFile(name, settings, keepReduced);
        r.width = c.Width;
        r.height = c.Height;
        r.widthAccepted = c.WidthAccepted;
        r.bin = std::move(c.Bin);
        EXPECT_EQ(c.Reduced.Empty(), !keepReduced || r.width == 0 || r.height == 0) << name;
    } catch (const Exception& e) {
        r.error = e.Message();
    }
    return r;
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
// the size, the verdict and the messages must agree.
TEST(BinConversion, RowByRowEqualsTheWholePictureOnTheCorpus) {
    for (const char* dir : {"g", "q", "b"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(GRANULON_BMPSUITE_DIR) / dir)) {
            if (entry.path().extension() != ".bmp") continue;
            const std::string name = entry.path().string();
            for (const auto& settings : BothModes())
                EXPECT_EQ(Convert(name, settings, false), Convert(name, settings, true)) << name;
        }
    }
}

// Pictures of widths the format accepts, in each stored form.
TEST(BinConversion, RowByRowEqualsTheWholePictureOnEachForm) {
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
        BmpFields s;
        s.width = 16;
        s.height = f.height;
        s.bitsPerPixel = static_cast<std::uint16_t>(f.bits);
        s.compression = f.compression;
        if (f.bits <= 8)
            for (int i = 0; i < (1 << f.bits); ++i)
                s.palette.push_back(Rgb(static_cast<std::uint8_t>(i * 29), static_cast<std::uint8_t>(i * 71), static_cast<std::uint8_t>(255 - i)));
        if (f.compression != 0) {
            s.pixels = {7, 5, 0, 3, 1, 200, 3, 0, 0, 0, 16, 90, 0, 2, 3, 0, 2, 9, 0, 1};
        } else {
            const std::size_t stride = ((16u * static_cast<unsigned>(f.bits) + 31) / 32) * 4;
            s.pixels.resize(stride * static_cast<std::size_t>(std::abs(f.height)) - f.cut);
            for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<std::uint8_t>(i * 97 + i / 7);
        }
        WriteBytes(name, BuildBmp(s));
        for (const auto& settings : BothModes()) {
            const Result streamed = Convert(name, settings, false);
            EXPECT_EQ(streamed, Convert(name, settings, true)) << f.bits << " bits, height " << f.height;
            EXPECT_FALSE(streamed.bin.empty());
        }
    }
}

// Kinds other than bitmaps are checked by the loader and convert as empty
// pictures, in both ways.
TEST(BinConversion, OtherKindsAndNamesGiveTheLoaderResult) {
    ScratchFolder folder;
    const Bytes icon = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0};
    WriteBytes(folder / "a.ico", icon);
    WriteBytes(folder / "a.txt", {1});
    WriteBytes(folder / "empty.bmp", {});
    for (const std::string name : {"a.ico", "a.txt", "empty.bmp", "missing.bmp"}) {
        const Result streamed = Convert(folder / name, {}, false);
        EXPECT_EQ(streamed, Convert(folder / name, {}, true)) << name;
        EXPECT_TRUE(streamed.bin.empty()) << name;
    }
}

}  // namespace
}  // namespace granulon::test
