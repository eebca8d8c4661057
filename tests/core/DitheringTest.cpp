#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Avx2Rows.h"
#include "Dithering.h"
#include "Choices.h"
#include "Lanes128.h"
#include "Reduction.h"
#include "TestPicture.h"
#include "TestSettings.h"

using namespace granulon;
using granulon::test::BlackAndWhite;
using granulon::test::BottomUpPicture;
using granulon::test::FourShades;

namespace {

constexpr std::array<DitherMethod, 4> kAllMethods = {DitherMethod::None, DitherMethod::FloydSteinberg,
                                                     DitherMethod::Atkinson, DitherMethod::Bayer};

// Thresholds halfway between the gray levels 0 | 128 | 192 | 255.
TConversionSettings FourShadesMidway() { return FourShades(64, 160, 224); }

std::string Name(DitherMethod method) { return std::string(DitherMethodName(method)); }

BottomUpPicture Field(int side, int g) {
    BottomUpPicture picture(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) picture.SetGray(x, y, static_cast<std::uint8_t>(g));
    return picture;
}

BottomUpPicture Noise(int width, int height, std::uint32_t seed) {
    BottomUpPicture picture(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.SetPixel(x, y, static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                             static_cast<std::uint8_t>(random()));
    return picture;
}

// The share of the picture's pixels that each gray takes.
std::map<int, double> Shares(const BottomUpPicture& picture) {
    std::map<int, double> shares;
    const double one = 1.0 / (static_cast<double>(picture.Width()) * picture.Height());
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) shares[picture.ScanLine(y)[3 * x]] += one;
    return shares;
}

double MeanGray(const BottomUpPicture& picture) {
    double mean = 0;
    for (const auto& [g, share] : Shares(picture)) mean += g * share;
    return mean;
}

std::vector<std::uint8_t> Bytes(const BottomUpPicture& picture) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < picture.Height(); ++y)
        bytes.insert(bytes.end(), picture.ScanLine(y), picture.ScanLine(y) + 3 * picture.Width());
    return bytes;
}

std::vector<std::uint8_t> Dithered(BottomUpPicture picture, DitherMethod method, const TConversionSettings& s) {
    DitherPicture(picture, method, s);
    return Bytes(picture);
}

}  // namespace

TEST(Dithering, MethodNamesRoundTrip) {
    for (const DitherMethod method : kAllMethods)
        EXPECT_EQ(ChoiceByName(DitherChoices(), DitherMethodName(method)), method);
    EXPECT_EQ(ChoiceByName(DitherChoices(), "floyd-steinberg"), DitherMethod::FloydSteinberg);
    EXPECT_FALSE(ChoiceByName(DitherChoices(), "Bayer"));
    EXPECT_FALSE(ChoiceByName(DitherChoices(), ""));
    EXPECT_FALSE(ChoiceByName(DitherChoices(), "ordered"));
}

TEST(Dithering, NoneIsThePlainReductionByteForByte) {
    const std::vector<TConversionSettings> settings = {BlackAndWhite(),          BlackAndWhite(0),
                                                       BlackAndWhite(255),       FourShades(),
                                                       FourShades(200, 100, 50), FourShades(0, 0, 256)};
    for (std::size_t i = 0; i < settings.size(); ++i) {
        BottomUpPicture plain = Noise(77, 9, static_cast<std::uint32_t>(i));
        const std::vector<std::uint8_t> dithered = Dithered(plain, DitherMethod::None, settings[i]);
        ReducePicture(plain, settings[i]);
        EXPECT_EQ(dithered, Bytes(plain)) << "settings " << i;
    }
}

// In black and white a flat field of gray g is black in a share 1 - g/255.
TEST(Dithering, FlatFieldsInBlackAndWhiteKeepTheirGray) {
    for (const DitherMethod method : {DitherMethod::FloydSteinberg, DitherMethod::Bayer})
        for (const int g : {0, 1, 8, 32, 64, 100, 127, 128, 160, 200, 230, 247, 254, 255}) {
            const BottomUpPicture field = Field(128, g);
            BottomUpPicture picture = field;
            DitherPicture(picture, method, BlackAndWhite());
            EXPECT_NEAR(Shares(picture)[0], 1.0 - g / 255.0, 0.01) << Name(method) << " gray " << g;
        }
}

// Atkinson passes on only six eighths of each error, and the dropped quarter
// pulls every tone away from the middle: in a flat field a pixel whose
// value 4g stays under 128 never collects enough to turn white, so fields up
// to 31 stay all black and from 224 all white; mid-gray keeps its half, darker
// fields come out darker and lighter ones lighter than their gray.
TEST(Dithering, AtkinsonClipsTheEndsAndRaisesTheContrast) {
    for (const int g : {0, 16, 31, 224, 240, 255}) {
        BottomUpPicture picture = Field(128, g);
        DitherPicture(picture, DitherMethod::Atkinson, BlackAndWhite());
        EXPECT_DOUBLE_EQ(Shares(picture)[g < 128 ? 0 : 255], 1.0) << "gray " << g;
    }
    double previousBlack = 1.0;
    for (const int g : {40, 64, 96, 128, 160, 192, 216}) {
        BottomUpPicture picture = Field(128, g);
        DitherPicture(picture, DitherMethod::Atkinson, BlackAndWhite());
        const double black = Shares(picture)[0];
        const double plain = 1.0 - g / 255.0;
        if (g == 128) EXPECT_NEAR(black, plain, 0.01);
        else if (g < 128) EXPECT_GT(black, plain) << "gray " << g;
        else EXPECT_LT(black, plain) << "gray " << g;
        EXPECT_LT(black, previousBlack) << "gray " << g;
        previousBlack = black;
    }
}

// With thresholds halfway between the levels, error diffusion on a field
// between two levels uses those two only, Floyd-Steinberg in the share that
// keeps the field's gray.
TEST(Dithering, FourShadeFieldsMixOnlyTheTwoLevelsAround) {
    struct Case {
        int g, lower, upper;
    };
    const std::vector<Case> cases = {{20, 0, 128},    {64, 0, 128},    {100, 0, 128},   {140, 128, 192},
                                     {160, 128, 192}, {180, 128, 192}, {200, 192, 255}, {240, 192, 255}};
    for (const DitherMethod method : {DitherMethod::FloydSteinberg, DitherMethod::Atkinson})
        for (const Case& c : cases) {
            BottomUpPicture picture = Field(128, c.g);
            DitherPicture(picture, method, FourShadesMidway());
            std::map<int, double> shares = Shares(picture);
            const double two = shares[c.lower] + shares[c.upper];
            EXPECT_DOUBLE_EQ(two, 1.0) << Name(method) << " gray " << c.g;
            if (method == DitherMethod::FloydSteinberg) {
                EXPECT_NEAR(shares[c.upper], double(c.g - c.lower) / (c.upper - c.lower), 0.01) << "gray " << c.g;
            }
        }
}

// The default thresholds are not halfway between the levels; error diffusion
// still keeps a field's gray on average, ordered dithering cannot.
TEST(Dithering, FloydSteinbergKeepsAFlatFieldsGrayUnderTheDefaultThresholds) {
    for (const int g : {20, 64, 100, 128, 150, 192, 220, 250}) {
        BottomUpPicture picture = Field(128, g);
        DitherPicture(picture, DitherMethod::FloydSteinberg, FourShades());
        EXPECT_NEAR(MeanGray(picture), g, 1.0) << "gray " << g;
    }
}

// Under the default thresholds 64 | 128 | 192 the ordered offsets span the 64
// between the thresholds around the mean: a field at a threshold mixes the
// levels on either side half and half, a field midway between two thresholds
// is a single level.
TEST(Dithering, BayerFourShadeFieldsUnderTheDefaultThresholds) {
    struct Case {
        int g;
        std::map<int, double> shares;
    };
    const std::vector<Case> cases = {
        {0, {{0, 1.0}}},
        {32, {{0, 1.0}}},
        {64, {{0, 0.5}, {128, 0.5}}},
        {96, {{128, 1.0}}},
        {128, {{128, 0.5}, {192, 0.5}}},
        {160, {{192, 1.0}}},
        {192, {{192, 0.5}, {255, 0.5}}},
        {224, {{255, 1.0}}},
        {255, {{255, 1.0}}},
    };
    for (const Case& c : cases) {
        BottomUpPicture picture = Field(64, c.g);
        DitherPicture(picture, DitherMethod::Bayer, FourShades());
        EXPECT_EQ(Shares(picture), c.shares) << "gray " << c.g;
    }
}

// One pixel of gray 112 turns black with an error of 112; its right
// neighbour receives 7/16 of it (49) under Floyd-Steinberg and 1/8 (14) under
// Atkinson, so that neighbour turns white from 128 - 49 or 128 - 14 up.
TEST(Dithering, ARightNeighbourReceivesTheMethodsShareOfTheError) {
    struct Case {
        DitherMethod method;
        int received;
    };
    for (const Case& c : {Case{DitherMethod::FloydSteinberg, 49}, Case{DitherMethod::Atkinson, 14}})
        for (const int neighbour : {128 - c.received - 1, 128 - c.received}) {
            BottomUpPicture picture(2, 1);
            picture.SetGrayRow(0, {112, neighbour});
            DitherPicture(picture, c.method, BlackAndWhite());
            EXPECT_EQ(picture.ScanLine(0)[0], 0);
            EXPECT_EQ(picture.ScanLine(0)[3], neighbour == 128 - c.received ? 255 : 0)
                << Name(c.method) << " neighbour " << neighbour;
        }
}

// The error of a row's last pixel must not reach the next row's first pixel
// as if the rows were one line.
TEST(Dithering, NoErrorLeavesThePicture) {
    for (const DitherMethod method : {DitherMethod::FloydSteinberg, DitherMethod::Atkinson}) {
        BottomUpPicture picture(3, 2);
        picture.SetGrayRow(0, {0, 0, 120});
        picture.SetGrayRow(1, {127, 0, 0});
        DitherPicture(picture, method, BlackAndWhite());
        EXPECT_EQ(picture.ScanLine(1)[0], 0) << Name(method);
    }
}

TEST(Dithering, OutputHoldsOnlyLevelGraysAndLeavesTheFillerAlone) {
    struct Mode {
        TConversionSettings settings;
        std::vector<int> levels;
    };
    const std::vector<Mode> modes = {{BlackAndWhite(), {0, 255}},
                                     {BlackAndWhite(0), {0, 255}},
                                     {FourShades(), {0, 128, 192, 255}},
                                     {FourShades(200, 100, 50), {0, 128, 192, 255}},
                                     {FourShades(0, 0, 256), {0, 128, 192, 255}}};
    for (const DitherMethod method : kAllMethods)
        for (std::size_t m = 0; m < modes.size(); ++m) {
            BottomUpPicture picture = Noise(61, 17, static_cast<std::uint32_t>(m));
            DitherPicture(picture, method, modes[m].settings);
            EXPECT_TRUE(picture.FillerIntact());
            for (int y = 0; y < picture.Height(); ++y)
                for (int x = 0; x < picture.Width(); ++x) {
                    const std::uint8_t* p = picture.ScanLine(y) + 3 * x;
                    ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
                    ASSERT_NE(std::count(modes[m].levels.begin(), modes[m].levels.end(), p[0]), 0)
                        << Name(method) << " mode " << m << " gives " << int(p[0]);
                }
        }
}

// A horizontal ramp 0..255: the mean gray of each band of 16 columns never
// falls from one band to the next.
TEST(Dithering, ARampStaysMonotoneOnAverage) {
    constexpr int kBand = 16;
    BottomUpPicture ramp(256, 64);
    for (int y = 0; y < ramp.Height(); ++y)
        for (int x = 0; x < ramp.Width(); ++x) ramp.SetGray(x, y, static_cast<std::uint8_t>(x));
    for (const TConversionSettings& settings : {BlackAndWhite(), FourShades(), FourShadesMidway()})
        for (const DitherMethod method : kAllMethods) {
            BottomUpPicture picture = ramp;
            DitherPicture(picture, method, settings);
            double previous = -1;
            for (int band = 0; band < ramp.Width() / kBand; ++band) {
                double sum = 0;
                for (int y = 0; y < picture.Height(); ++y)
                    for (int x = band * kBand; x < (band + 1) * kBand; ++x) sum += picture.ScanLine(y)[3 * x];
                const double mean = sum / (kBand * picture.Height());
                EXPECT_GE(mean, previous) << Name(method) << " four shades " << settings.FourShades << " band " << band;
                previous = mean;
            }
        }
}

// Rows handed over one by one or in blocks from a plain top-down buffer give
// exactly what the whole-picture form gives on bottom-up padded storage,
// every time.
TEST(Dithering, RowByRowEqualsWholePictureAndIsDeterministic) {
    // Two of the blocks the whole-picture form hands over, and a few rows.
    const BottomUpPicture source = Noise(45, 2 * RowDitherer::kBlockRows + 7, 7);
    for (const TConversionSettings& settings : {BlackAndWhite(), FourShades()})
        for (const DitherMethod method : kAllMethods) {
            const std::vector<std::uint8_t> whole = Dithered(source, method, settings);
            EXPECT_EQ(Dithered(source, method, settings), whole) << Name(method);

            // One row at a time, then blocks of rows of every size around the
            // group the ditherer works on, ending in a shorter block.
            for (const int block : {1, 2, 3, RowDitherer::kBlockRows + 1, 7}) {
                std::vector<std::uint8_t> rows = Bytes(source);
                RowDitherer dither(method, settings, source.Width());
                for (int y = 0; y < source.Height(); y += block) {
                    std::vector<std::uint8_t*> pointers;
                    for (int r = y; r < std::min(y + block, source.Height()); ++r)
                        pointers.push_back(rows.data() + 3 * static_cast<std::size_t>(r) * source.Width());
                    if (block == 1) dither(pointers[0]);
                    else dither(pointers.data(), static_cast<int>(pointers.size()));
                }
                EXPECT_EQ(rows, whole) << Name(method) << " blocks of " << block;
            }
        }
}

namespace {

// FNV-1a over every picture's dithered bytes, for each of the settings and
// each method: checksums[settings][method].
using Checksums = std::vector<std::array<std::uint64_t, 4>>;

Checksums DitheredChecksums(const std::vector<BottomUpPicture>& pictures) {
    // Thresholds near the ends make errors pile up to the clamps.
    const std::vector<TConversionSettings> settings = {
        BlackAndWhite(),          BlackAndWhite(8),         BlackAndWhite(250), FourShades(),
        FourShades(200, 100, 50), FourShades(10, 128, 250), FourShadesMidway()};
    Checksums checksums(settings.size());
    for (std::size_t s = 0; s < settings.size(); ++s)
        for (const DitherMethod method : kAllMethods) {
            std::uint64_t hash = 14695981039346656037ull;
            for (const BottomUpPicture& picture : pictures)
                for (const std::uint8_t byte : Dithered(picture, method, settings[s]))
                    hash = (hash ^ byte) * 1099511628211ull;
            checksums[s][static_cast<std::size_t>(method)] = hash;
        }
    return checksums;
}

void ExpectChecksums(const Checksums& actual, const Checksums& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t s = 0; s < expected.size(); ++s)
        for (const DitherMethod method : kAllMethods) {
            const std::size_t m = static_cast<std::size_t>(method);
            EXPECT_EQ(actual[s][m], expected[s][m])
                << Name(method) << " settings " << s << std::hex << " 0x" << actual[s][m];
        }
}

}  // namespace

// The exact output, pinned: any change to the implementation must leave every
// byte as it is. One checksum per method and settings over pictures of many
// shapes: narrow ones (the edges meet), heights that fill no block of rows
// evenly, noise (errors of every size) and a noisy ramp (small errors).
TEST(Dithering, OutputIsPinned) {
    const std::vector<BottomUpPicture> pictures = [] {
        std::vector<BottomUpPicture> list;
        std::uint32_t seed = 1;
        for (const auto& [w, h] : {std::pair{1, 6}, {2, 7}, {3, 5}, {4, 1}, {5, 3}, {77, 41}, {130, 9}, {9, 130}})
            list.push_back(Noise(w, h, seed++));
        BottomUpPicture ramp(200, 37);
        std::mt19937 random(99);
        for (int y = 0; y < ramp.Height(); ++y)
            for (int x = 0; x < ramp.Width(); ++x)
                ramp.SetGray(x, y,
                             static_cast<std::uint8_t>(std::clamp(x + y + static_cast<int>(random() % 9) - 4, 0, 255)));
        list.push_back(ramp);
        list.push_back(Field(33, 100));
        return list;
    }();
    ExpectChecksums(DitheredChecksums(pictures),
                    {
                        {0x56e73577bb86899cull, 0xae8107495ab94d7eull, 0xf6218dda1d9183dcull, 0x7c9a73a8748e5761ull},
                        {0x464b27d70dd822bfull, 0x5f0a7eb6b94b684eull, 0x700ee92f0b046307ull, 0x4264fa99ea22d9bfull},
                        {0xc3ab28a88a4f13c5ull, 0x49e4b9a39b6c072aull, 0x16ccef92279a7a2full, 0xe43ff675404ec328ull},
                        {0x5ca1bb38ff74f0b5ull, 0x64050b88816592a1ull, 0x5c352f76e1b4e6bdull, 0x36d5f233e96d04a7ull},
                        {0xdb0ee3107b118c0cull, 0x5d3fd74cc99219a7ull, 0xc1065f63cff26249ull, 0xf7847fdf684e89e1ull},
                        {0xec02095124a3fe05ull, 0xe1532b92d3a9150aull, 0xd77648064403da67ull, 0xe48ef1a5b023e827ull},
                        {0x1bd0a16645a9f0c6ull, 0xc61ff08e5e6073beull, 0x21d642102c25544ull, 0x9222f2dde8569dafull},
                    });
}

// The same on shapes around the blocks of rows that error diffusion takes at
// once: tall pictures narrower than the rows' stagger, and wide ones whose
// rows are dithered in several stretches.
TEST(Dithering, OutputIsPinnedOnBlocksOfRows) {
    std::vector<BottomUpPicture> pictures;
    std::uint32_t seed = 100;
    for (const auto& [w, h] : {std::pair{1, 70}, {2, 61}, {3, 33}, {17, 64}, {31, 45}, {45, 90}, {59, 31}, {600, 61}})
        pictures.push_back(Noise(w, h, seed++));
    ExpectChecksums(DitheredChecksums(pictures),
                    {
                        {0xfe83f9637ca69ceull, 0xd6d6e11222e39079ull, 0x810d39e609d61778ull, 0x53298429abc70a0bull},
                        {0x2443a6d2291da02cull, 0xb24d5c6cab775170ull, 0xbb8d2d8681538b08ull, 0x421744bf24c66871ull},
                        {0x2490d0b43ae16d7aull, 0xebecacf9b3da5c44ull, 0x4828a62e987f144ull, 0xdd9f2d8034c5d13aull},
                        {0x31ab40f839b74211ull, 0xe153f2150c11f421ull, 0xce696fc4c98897a8ull, 0x44e98e8c2d887615ull},
                        {0x75958d5d730ba676ull, 0xd0f6812316626e82ull, 0xf4ccdb55441491f1ull, 0x94f3277ff37e4d19ull},
                        {0x6bf22d7f03af457aull, 0x5499d8152e6f9747ull, 0xf6b74310700cd7c7ull, 0xb1ffab7b13bee04dull},
                        {0x1ac678f74ca14332ull, 0xab1f8b436f74c408ull, 0xb04c075841891a03ull, 0x82651e7f198d17feull},
                    });
}

// The error diffusion's lanes in 128-bit vectors (WebAssembly's SIMD in the
// web page) give what the AVX2 lanes give, on any values and state, at
// every kind of step: the rows' stagger at the start, the middle, the ends.
TEST(Dithering, The128BitLanesMatchTheAvx2Lanes) {
    if (!avx2::Available() || !lanes128::Available()) GTEST_SKIP() << "needs AVX2 and SSE4.1 to compare";
    std::mt19937 random(2024);
    constexpr std::ptrdiff_t kStride = 256;
    for (int round = 0; round < 400; ++round) {
        avx2::DiffusionRule rule{};
        rule.atkinson = round % 2 == 1;
        rule.fourShades = round / 2 % 2 == 1;
        rule.width = 1 + static_cast<int>(random() % 300);
        std::array<int, 3> above = {static_cast<int>(random() % 4096), static_cast<int>(random() % 4096),
                                    static_cast<int>(random() % 4096)};
        std::sort(above.begin(), above.end());
        for (int t = 0; t < 3; ++t) rule.above[t] = static_cast<std::int16_t>(above[static_cast<std::size_t>(t)]);
        const int t0 = 16 * static_cast<int>(random() % 24);
        const int tiles = 1 + static_cast<int>(random() % 16);
        std::vector<std::int16_t> lanes(static_cast<std::size_t>(avx2::kDiffusionLanes * kStride));
        for (std::int16_t& v : lanes) v = static_cast<std::int16_t>(static_cast<int>(random() % 6000) - 1000);
        avx2::DiffusionState state;
        for (auto& row : state.lanes)
            for (std::int16_t& v : row) v = static_cast<std::int16_t>(static_cast<int>(random() % 2000) - 1000);
        std::vector<std::int16_t> vectorLanes = lanes;
        avx2::DiffusionState vectorState = state;
        avx2::DiffuseSteps(lanes.data(), kStride, t0, tiles, rule, state);
        lanes128::DiffuseSteps(vectorLanes.data(), kStride, t0, tiles, rule, vectorState);
        ASSERT_EQ(vectorLanes, lanes) << "round " << round;
        for (std::size_t k = 0; k < std::size(state.lanes); ++k)
            ASSERT_TRUE(
                std::equal(std::begin(state.lanes[k]), std::end(state.lanes[k]), std::begin(vectorState.lanes[k])))
                << "round " << round << " state " << k;
    }
}

// The 128-bit row kernels (reduce, reduce against an ordered dither's cells,
// pack, the diffusion's scaled means and grays) give what the AVX2 ones
// give, on random rows of every width around their groups of pixels.
TEST(Dithering, The128BitRowKernelsMatchTheAvx2Ones) {
    if (!avx2::Available() || !lanes128::Available()) GTEST_SKIP() << "needs AVX2 and SSE4.1 to compare";
    std::mt19937 random(77);
    const std::uint8_t grays[] = {gray::Black, gray::Dark, gray::Light, gray::White};
    for (int round = 0; round < 300; ++round) {
        const int width = static_cast<int>(random() % 100);
        const auto w = static_cast<std::size_t>(width);
        std::vector<std::uint8_t> row(3 * w + 64);
        for (std::uint8_t& v : row) v = static_cast<std::uint8_t>(random());
        // Rows of level grays too, which is what the packer is given.
        std::vector<std::uint8_t> levels(3 * w + 64);
        for (std::size_t x = 0; x < w + 21; ++x)
            levels[3 * x] = levels[3 * x + 1] = levels[3 * x + 2] = grays[random() % 4];
        // Each kernel on its own copy; the widths they handled must agree
        // and so must every byte.
        auto same = [&](const char* what, auto avx2Kernel, auto kernel128, std::vector<std::uint8_t> bytes) {
            std::vector<std::uint8_t> mine = bytes;
            const int a = avx2Kernel(bytes.data());
            const int b = kernel128(mine.data());
            // The 128-bit kernels take 16 pixels a step, the AVX2 ones 32:
            // the remainder's share is the portable loop's, not compared.
            const auto common = 3 * static_cast<std::size_t>(std::min(a, b));
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(common), mine.begin()))
                << what << " round " << round;
            EXPECT_EQ(b, width / 16 * 16) << what;
        };
        std::array<int, 3> bound = {static_cast<int>(random() % 767), static_cast<int>(random() % 767),
                                    static_cast<int>(random() % 767)};
        std::sort(bound.begin(), bound.end());
        const avx2::SumBounds sums{3, {bound[0], bound[1], bound[2]}, {gray::Dark, gray::Light, gray::White}};
        const avx2::SumBounds one{1, {bound[1], 0, 0}, {gray::White, 0, 0}};
        avx2::CellBounds cells{3, {}, {gray::Dark, gray::Light, gray::White}};
        for (auto& level : cells.bound)
            for (std::int16_t& b : level) b = static_cast<std::int16_t>(random() % 767);
        for (const avx2::SumBounds* bounds : {&sums, &one})
            same(
                "ReduceRow", [&](std::uint8_t* p) { return avx2::ReduceRow(p, width, *bounds); },
                [&](std::uint8_t* p) { return lanes128::ReduceRow(p, width, *bounds); }, row);
        same(
            "ReduceRowCells", [&](std::uint8_t* p) { return avx2::ReduceRowCells(p, width, cells); },
            [&](std::uint8_t* p) { return lanes128::ReduceRowCells(p, width, cells); }, row);

        for (const bool four : {false, true}) {
            std::vector<std::uint8_t> plane1(w / 8 + 8), plane2(w / 8 + 8), mine1(plane1), mine2(plane2);
            const int a = avx2::PackRow(levels.data(), width, plane1.data(), four ? plane2.data() : nullptr);
            const int b = lanes128::PackRow(levels.data(), width, mine1.data(), four ? mine2.data() : nullptr);
            const auto bytes = static_cast<std::ptrdiff_t>(std::min(a, b) / 8);
            EXPECT_TRUE(std::equal(plane1.begin(), plane1.begin() + bytes, mine1.begin())) << "PackRow round " << round;
            EXPECT_TRUE(std::equal(plane2.begin(), plane2.begin() + bytes, mine2.begin())) << "PackRow round " << round;
        }

        std::vector<std::int16_t> means(w + 32), mineMeans(w + 32);
        const int a = avx2::ScaledMeans(row.data(), width, means.data());
        const int b = lanes128::ScaledMeans(row.data(), width, mineMeans.data());
        EXPECT_TRUE(std::equal(means.begin(), means.begin() + std::min(a, b), mineMeans.begin())) << "ScaledMeans";
        std::vector<std::int16_t> scaled(w + 32);
        for (std::int16_t& v : scaled) v = static_cast<std::int16_t>(16 * grays[random() % 4]);
        same(
            "WriteScaledGrays", [&](std::uint8_t* p) { return avx2::WriteScaledGrays(scaled.data(), width, p); },
            [&](std::uint8_t* p) { return lanes128::WriteScaledGrays(scaled.data(), width, p); }, row);
    }
}
