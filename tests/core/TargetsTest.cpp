#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "Layout.h"
#include "Reduction.h"
#include "Targets.h"
#include "TestPicture.h"

using namespace granulon;
using granulon::test::BottomUpPicture;
using Bytes = std::vector<std::uint8_t>;

namespace {

BottomUpPicture Reduced(int width, int height, bool four, std::mt19937& random) {
    BottomUpPicture picture(width, height);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.SetGray(x, y, static_cast<std::uint8_t>(byte(random)));
    TConversionSettings settings;
    settings.FourShades = four;
    ReducePicture(picture, settings);
    return picture;
}

Bytes Blues(BottomUpPicture& picture) {
    Bytes blues;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) blues.push_back(picture.ScanLine(y)[3 * x]);
    return blues;
}

}  // namespace

TEST(Targets, NamesAreUniqueAndFound) {
    std::set<std::string_view> names;
    for (const TTarget& target : Targets()) {
        EXPECT_TRUE(names.insert(target.Name).second) << target.Name;
        EXPECT_EQ(FindTarget(target.Name), &target);
        EXPECT_FALSE(target.Matches.empty()) << target.Name;
        EXPECT_FALSE(target.Source.empty()) << target.Name;
    }
    EXPECT_EQ(FindTarget("SSD1306"), nullptr);
    EXPECT_EQ(FindTarget(""), nullptr);
    EXPECT_EQ(TargetNames(),
              "ssd1306, sh1106, ssd1309, ssd1322, ssd1325, ssd1327, ssd1362, pcd8544, st7567, uc1701x, xbm, "
              "adafruit-gfx, gxepd2, gameboy, lvgl, lvgl-alpha, lvgl8, lvgl8-alpha, framebuf-mono-vlsb, "
              "framebuf-mono-hlsb, framebuf-mono-hmsb, framebuf-gs2-hmsb, framebuf-gs4-hmsb, framebuf-gs8, "
              "gxepd2-4g, waveshare-4gray, waveshare-2in9-4gray-ram, waveshare-3in7-4gray-ram");
}

// decode(encode(P)) = P for every target, plain and in inverse video, at
// sizes each accepts, the packer given dirty memory.
TEST(Targets, DecodeOfEncodeIsThePicture) {
    std::mt19937 random(20);
    for (const TTarget& target : Targets())
        for (bool invert : {false, true})
            for (auto [width, height] : {std::pair{128, 64}, std::pair{84, 48}, std::pair{13, 16}, std::pair{264, 8},
                                         std::pair{37, 13}, std::pair{5, 1}}) {
                const TLayout layout = TargetLayout(target, invert);
                if (LayoutSizeRefusal(layout, width, height)) continue;
                BottomUpPicture picture = Reduced(width, height, (layout.Levels == 4), random);
                Bytes encoded(LayoutSize(layout, width, height), 0xA5);
                EncodeLayout(picture, layout, std::span<std::uint8_t>(encoded));
                EXPECT_EQ(DecodeLayout(layout, width, height, encoded), Blues(picture))
                    << target.Name << (invert ? " --invert " : " ") << width << "x" << height;
            }
}

// The first bytes of an 8 x 8 picture whose only dark pixel is the top-left
// one (black, or gray 128 in four shades): each target's polarity and the
// bit its first pixel takes.
TEST(Targets, WhereTheTopLeftPixelGoes) {
    const struct {
        const char* name;
        Bytes firstBytes;
    } cases[] = {
        {"ssd1306", {0x01, 0x00}},
        {"sh1106", {0x01, 0x00}},
        {"ssd1309", {0x01, 0x00}},
        {"ssd1322", {0x0F, 0xFF}},  // brightness, the first pixel in bits 7-4
        {"ssd1325", {0xF0, 0xFF}},  // the first pixel in bits 3-0
        {"ssd1327", {0xF0, 0xFF}},
        {"ssd1362", {0xF0, 0xFF}},
        {"pcd8544", {0x01, 0x00}},
        {"st7567", {0x01, 0x00}},
        {"uc1701x", {0x01, 0x00}},
        {"xbm", {0x01, 0x00}},
        {"adafruit-gfx", {0x80, 0x00}},
        {"gxepd2", {0x7F, 0xFF}},
        {"gameboy", {0x00, 0x80, 0x00, 0x00}},  // colour 2: the high bit only
        {"framebuf-mono-vlsb", {0x01, 0x00}},
        {"framebuf-mono-hlsb", {0x80, 0x00}},
        {"framebuf-mono-hmsb", {0x01, 0x00}},
        {"framebuf-gs2-hmsb", {0xFD, 0xFF}},  // brightness: gray 128 is 1, white 3
        {"framebuf-gs4-hmsb", {0x0F, 0xFF}},  // brightness: black 0, white 15
        {"framebuf-gs8", {0x00, 0xFF}},
        {"gxepd2-4g", {0x7F, 0xFF}},
        {"waveshare-4gray", {0x7F, 0xFF}},
    };
    for (const auto& c : cases) {
        const TTarget* target = FindTarget(c.name);
        ASSERT_NE(target, nullptr) << c.name;
        BottomUpPicture picture(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) picture.SetGray(x, y, 255);
        picture.SetGray(0, 0, (target->Layout.Levels == 4) ? 128 : 0);  // 16 and 256 levels: black
        const Bytes bytes = EncodeLayout(picture, target->Layout);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.firstBytes.size())), c.firstBytes)
            << c.name;
    }
}

// The two RAM writes Waveshare's 4-gray display functions make of their
// 2-bit buffer, written as the drivers do them (a byte of each RAM from two
// buffer bytes, each pixel's two bits tested against 0xC0, 0x00, 0x80,
// 0x40, which set a RAM bit by panel): each RAM target's bytes are these
// writes, the buffer the packed target's, and GxEPD2_4G's buffer is the same.
TEST(Targets, FourGrayRamIsWhatTheDriverWritesOfItsBuffer) {
    struct Panel {
        const char* target;
        unsigned first[4], second[4];  // the RAM bit of 0x00, 0x40, 0x80, 0xC0 in RAM 0x24, then 0x26
    };
    const Panel panels[] = {
        {"waveshare-2in9-4gray-ram", {1, 0, 1, 0}, {1, 1, 0, 0}},  // EPD_2IN9_V2_4GrayDisplay()
        {"waveshare-3in7-4gray-ram", {0, 1, 0, 1}, {0, 0, 1, 1}},  // EPD_3IN7_4Gray_Display()
    };
    auto ram = [](const Bytes& image, const unsigned(&bits)[4]) {
        Bytes out;
        for (std::size_t i = 0; i < image.size() / 2; ++i) {
            unsigned byte = 0;
            for (std::size_t j = 0; j < 2; ++j) {
                unsigned in = image[2 * i + j];
                for (int k = 0; k < 4; ++k, in <<= 2) byte = (byte << 1) | bits[(in & 0xC0u) >> 6];
            }
            out.push_back(static_cast<std::uint8_t>(byte));
        }
        return out;
    };
    std::mt19937 random(37);
    for (auto [width, height] : {std::pair{8, 1}, std::pair{280, 24}, std::pair{128, 17}}) {
        BottomUpPicture picture = Reduced(width, height, true, random);
        const Bytes image = EncodeLayout(picture, FindTarget("waveshare-4gray")->Layout);
        EXPECT_EQ(EncodeLayout(picture, FindTarget("gxepd2-4g")->Layout), image) << width << "x" << height;
        for (const Panel& panel : panels) {
            Bytes writes = ram(image, panel.first);
            const Bytes second = ram(image, panel.second);
            writes.insert(writes.end(), second.begin(), second.end());
            EXPECT_EQ(EncodeLayout(picture, FindTarget(panel.target)->Layout), writes)
                << panel.target << " " << width << "x" << height;
        }
    }
}

// luma.oled's greyscale devices light a pixel of gray g at (306 g + 601 g +
// 117 g) >> 14, its high four bits: every gray, reduced to 16 levels by the
// default thresholds, must take that brightness in its controller's nibble,
// at an even and at an odd column; --invert lights 15 minus it.
TEST(Targets, GrayOledsLightEachGrayAsLumaOledDoes) {
    BottomUpPicture ramp(256, 2);
    for (int x = 0; x < 256; ++x) {
        ramp.SetGray(x, 0, static_cast<std::uint8_t>(x));
        ramp.SetGray(x ^ 1, 1, static_cast<std::uint8_t>(x));
    }
    ReducePicture(ramp, DefaultLevels(16));
    const struct {
        const char* name;
        bool firstHigh;
    } cases[] = {{"ssd1322", true}, {"ssd1325", false}, {"ssd1327", false}, {"ssd1362", false}};
    for (const auto& c : cases)
        for (bool invert : {false, true}) {
            const Bytes bytes = EncodeLayout(ramp, TargetLayout(*FindTarget(c.name), invert));
            ASSERT_EQ(bytes.size(), 256u) << c.name;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 256; ++x) {
                    const int g = y == 0 ? x : x ^ 1;
                    const int lit = (g * 306 + g * 601 + g * 117) >> 14;
                    const unsigned byte = bytes[static_cast<std::size_t>(128 * y + x / 2)];
                    const unsigned nibble = ((x % 2 == 0) == c.firstHigh) ? byte >> 4 : byte & 0x0Fu;
                    EXPECT_EQ(nibble, static_cast<unsigned>(invert ? 15 - lit : lit))
                        << c.name << (invert ? " --invert" : "") << " gray " << g << " at x " << x;
                }
        }
}

TEST(Targets, InverseVideoFlipsColoursNotPadding) {
    const TTarget& gxepd2 = *FindTarget("gxepd2");
    EXPECT_FALSE(TargetLayout(gxepd2, true).Invert);
    EXPECT_TRUE(TargetLayout(gxepd2, true).PadOnes);
    EXPECT_TRUE(TargetLayout(*FindTarget("ssd1306"), true).Invert);
    EXPECT_EQ(TargetLayout(*FindTarget("xbm"), false), FindTarget("xbm")->Layout);
}

TEST(Targets, OptionsText) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"ssd1306", "--bw --pages"},
        {"ssd1322", "--levels 16 --packed --invert"},
        {"ssd1327", "--levels 16 --lsb-first --packed --invert"},
        {"xbm", "--bw --lsb-first, rows padded with 0 bits"},
        {"adafruit-gfx", "--bw, rows padded with 0 bits"},
        {"gxepd2", "--bw --invert, rows padded with 1 bits"},
        {"gameboy", "--tiles"},
    };
    for (const auto& c : cases) EXPECT_EQ(LayoutOptionsText(FindTarget(c.name)->Layout), c.text) << c.name;
    EXPECT_EQ(LayoutOptionsText(TLayout{4}), "(the default layout)");
    EXPECT_EQ(LayoutOptionsText(TLayout{2, TArrangement::Pages, TBitOrder::MsbFirst}), "--bw --msb-first --pages");
}

// What each panel shows of Granulon's black, and when that is the picture's
// negative: the one-bit OLEDs light it, so a picture shows as drawn only
// with --invert; the gray OLEDs light brightness and the ink panels show
// ink, so a picture shows as drawn unless --invert; a library's format is no
// panel and shows the picture.
TEST(Targets, PanelsAndTheirNegatives) {
    const struct {
        const char* name;
        TPanel panel;
    } panels[] = {{"ssd1306", TPanel::LitOnDark},
                  {"sh1106", TPanel::LitOnDark},
                  {"ssd1309", TPanel::LitOnDark},
                  {"ssd1322", TPanel::LitGrays},
                  {"ssd1325", TPanel::LitGrays},
                  {"ssd1327", TPanel::LitGrays},
                  {"ssd1362", TPanel::LitGrays},
                  {"pcd8544", TPanel::InkOnLight},
                  {"st7567", TPanel::InkOnLight},
                  {"uc1701x", TPanel::InkOnLight},
                  {"xbm", TPanel::None},
                  {"adafruit-gfx", TPanel::None},
                  {"gxepd2", TPanel::InkOnLight},
                  {"gameboy", TPanel::InkOnLight},
                  {"lvgl", TPanel::None},
                  {"lvgl-alpha", TPanel::None},
                  {"lvgl8", TPanel::None},
                  {"lvgl8-alpha", TPanel::None},
                  {"framebuf-mono-vlsb", TPanel::None},
                  {"framebuf-mono-hlsb", TPanel::None},
                  {"framebuf-mono-hmsb", TPanel::None},
                  {"framebuf-gs2-hmsb", TPanel::None},
                  {"framebuf-gs4-hmsb", TPanel::None},
                  {"framebuf-gs8", TPanel::None},
                  {"gxepd2-4g", TPanel::InkOnLight},
                  {"waveshare-4gray", TPanel::InkOnLight},
                  {"waveshare-2in9-4gray-ram", TPanel::InkOnLight},
                  {"waveshare-3in7-4gray-ram", TPanel::InkOnLight}};
    ASSERT_EQ(std::size(panels), Targets().size());
    for (const auto& p : panels) {
        const TTarget& target = *FindTarget(p.name);
        EXPECT_EQ(target.Panel, p.panel) << p.name;
        EXPECT_EQ(PanelShowsNegative(target, false), p.panel == TPanel::LitOnDark) << p.name;
        EXPECT_EQ(PanelShowsNegative(target, true), p.panel == TPanel::InkOnLight || p.panel == TPanel::LitGrays)
            << p.name;
    }
    Bytes bw = {0, 255, 255, 0}, four = {255, 192, 128, 0, 192};
    NegativeGrays(bw, 2);
    NegativeGrays(four, 4);
    EXPECT_EQ(bw, (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(four, (Bytes{0, 128, 192, 255, 128}));
}
