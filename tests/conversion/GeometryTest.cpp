// The geometry on pictures held in memory: crop, rotation, flip and the fits
// exactly, on pictures of flat blocks whose edges fall on the scaled grid;
// the properties that hold for any picture (four quarter turns, two flips,
// the turn before or after the resize); the resampling's rounding; and what
// the geometry asks of a reader that shrinks pictures itself.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "ByteSource.h"
#include "Exceptions.h"
#include "Geometry.h"
#include "PictureBuilders.h"
#include "PictureReaders.h"

namespace granulon::test {
namespace {

struct Pic {
    int w = 0, h = 0;
    std::vector<std::uint8_t> bgr;

    Pic() = default;
    Pic(int width, int height, std::uint8_t fill = 0)
        : w(width), h(height), bgr(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}
    std::uint8_t* At(int x, int y) { return bgr.data() + 3 * (static_cast<std::size_t>(y) * w + x); }
    const std::uint8_t* At(int x, int y) const { return bgr.data() + 3 * (static_cast<std::size_t>(y) * w + x); }
    void Set(int x, int y, const std::uint8_t* p) { std::copy(p, p + 3, At(x, y)); }
    friend bool operator==(const Pic&, const Pic&) = default;
};

std::ostream& operator<<(std::ostream& out, const Pic& p) {
    out << p.w << "x" << p.h << ":";
    for (int y = 0; y < p.h && y < 12; ++y) {
        out << "\n ";
        for (int x = 0; x < p.w && x < 12; ++x) {
            const std::uint8_t* q = p.At(x, y);
            out << " " << int{q[0]} << "/" << int{q[1]} << "/" << int{q[2]};
        }
    }
    return out;
}

// A picture held in memory, read strictly once, top to bottom. It may
// answer DecodeScaled by averaging blocks of k x k pixels (a partial block at
// the edges), as a JPEG reader's scaled decoding roughly does.
class MemoryRows final : public TPictureRows {
public:
    explicit MemoryRows(Pic pic, bool scales = false) : pic_(std::move(pic)), scales_(scales) {}
    int Width() const override { return pic_.w; }
    int Height() const override { return pic_.h; }
    void ReadRow(std::uint8_t* out) override {
        if (next_ >= pic_.h) throw std::logic_error("read past the last row");
        std::copy(pic_.At(0, next_), pic_.At(0, next_) + 3 * pic_.w, out);
        ++next_;
    }
    bool DecodeScaled(int k) override {
        if (next_ != 0) throw std::logic_error("DecodeScaled after the first row");
        asked_.push_back(k);
        if (!scales_) return false;
        Pic small((pic_.w + k - 1) / k, (pic_.h + k - 1) / k);
        for (int y = 0; y < small.h; ++y)
            for (int x = 0; x < small.w; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0, n = 0;
                    for (int v = y * k; v < std::min(pic_.h, y * k + k); ++v)
                        for (int u = x * k; u < std::min(pic_.w, x * k + k); ++u, ++n) sum += pic_.At(u, v)[c];
                    small.At(x, y)[c] = static_cast<std::uint8_t>((sum + n / 2) / n);
                }
        pic_ = std::move(small);
        return true;
    }
    int RowsRead() const { return next_; }
    const std::vector<int>& Asked() const { return asked_; }

private:
    Pic pic_;
    bool scales_;
    int next_ = 0;
    std::vector<int> asked_;
};

Pic ReadAll(TPictureRows& rows) {
    Pic out(rows.Width(), rows.Height());
    for (int y = 0; y < out.h; ++y) rows.ReadRow(out.At(0, y));
    return out;
}

Pic Geometry(const Pic& pic, const TGeometry& g) {
    auto source = std::make_unique<MemoryRows>(pic);
    MemoryRows& reader = *source;
    auto rows = ApplyGeometry(std::move(source), g);
    Pic out = ReadAll(*rows);
    EXPECT_EQ(reader.RowsRead(), pic.h) << "every source row is read, once";
    return out;
}

Pic GeometryAt(const Pic& pic, const TGeometry& g, TTurnPlace place) {
    auto rows = ApplyGeometry(std::make_unique<MemoryRows>(pic), g, place);
    return ReadAll(*rows);
}

// --- independent references: whole pictures, pixel by pixel ---

Pic Cropped(const Pic& p, int x0, int y0, int w, int h) {
    Pic out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.Set(x, y, p.At(x0 + x, y0 + y));
    return out;
}

Pic Clockwise(const Pic& p) {  // the left column becomes the top row
    Pic out(p.h, p.w);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) out.Set(x, y, p.At(y, p.h - 1 - x));
    return out;
}

Pic Mirrored(const Pic& p) {
    Pic out(p.w, p.h);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) out.Set(x, y, p.At(p.w - 1 - x, y));
    return out;
}

Pic UpsideDown(const Pic& p) {
    Pic out(p.w, p.h);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) out.Set(x, y, p.At(x, p.h - 1 - y));
    return out;
}

// `small` placed on a w x h canvas of `fill` at (x0, y0), cut at its edges.
Pic Placed(const Pic& small, int w, int h, int x0, int y0, std::uint8_t fill) {
    Pic out(w, h, fill);
    for (int y = 0; y < small.h; ++y)
        for (int x = 0; x < small.w; ++x)
            if (x + x0 >= 0 && x + x0 < w && y + y0 >= 0 && y + y0 < h) out.Set(x + x0, y + y0, small.At(x, y));
    return out;
}

// Every pixel of `p` as a bw x bh block.
Pic Blown(const Pic& p, int bw, int bh) {
    Pic out(p.w * bw, p.h * bh);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) out.Set(x, y, p.At(x / bw, y / bh));
    return out;
}

Pic Random(int w, int h, std::mt19937& rng) {
    Pic p(w, h);
    for (auto& v : p.bgr) v = static_cast<std::uint8_t>(rng());
    return p;
}

// A picture of distinct colours, one a pixel.
Pic Distinct(int w, int h) {
    Pic p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* q = p.At(x, y);
            q[0] = static_cast<std::uint8_t>(17 * x + 3 * y + 1);
            q[1] = static_cast<std::uint8_t>(5 * x + 29 * y + 2);
            q[2] = static_cast<std::uint8_t>(11 * x * y + 3);
        }
    return p;
}

TGeometry Sized(int w, int h, TFit fit = TFit::Contain) {
    TGeometry g;
    g.Width = w;
    g.Height = h;
    g.Fit = fit;
    return g;
}

// --- crop, rotation, flip ---

TEST(Geometry, NothingAskedIsThePictureItself) {
    auto source = std::make_unique<MemoryRows>(Distinct(3, 2));
    TPictureRows* raw = source.get();
    EXPECT_EQ(ApplyGeometry(std::move(source), TGeometry{}).get(), raw);
}

TEST(Geometry, CropRotateAndFlipMatchTheirReferences) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 40; ++trial) {
        const Pic pic = Random(1 + static_cast<int>(rng() % 9), 1 + static_cast<int>(rng() % 9), rng);
        TGeometry g;
        TCrop c;
        c.X = static_cast<int>(rng() % static_cast<unsigned>(pic.w));
        c.Y = static_cast<int>(rng() % static_cast<unsigned>(pic.h));
        c.Width = 1 + static_cast<int>(rng() % static_cast<unsigned>(pic.w - c.X));
        c.Height = 1 + static_cast<int>(rng() % static_cast<unsigned>(pic.h - c.Y));
        if (trial % 3 != 0) g.Crop = c;
        g.Rotate = 90 * static_cast<int>(rng() % 4);
        g.Flip = static_cast<TFlip>(rng() % 3);
        Pic expected = g.Crop ? Cropped(pic, c.X, c.Y, c.Width, c.Height) : pic;
        for (int r = 0; r < g.Rotate; r += 90) expected = Clockwise(expected);
        if (g.Flip == TFlip::Horizontal) expected = Mirrored(expected);
        if (g.Flip == TFlip::Vertical) expected = UpsideDown(expected);
        EXPECT_EQ(Geometry(pic, g), expected) << "rotate " << g.Rotate << " flip " << static_cast<int>(g.Flip);
    }
}

TEST(Geometry, FourQuarterTurnsAndTwoFlipsAreTheIdentity) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 20; ++trial) {
        const Pic pic = Random(1 + static_cast<int>(rng() % 13), 1 + static_cast<int>(rng() % 13), rng);
        TGeometry quarter;
        quarter.Rotate = 90;
        Pic turned = pic;
        for (int i = 0; i < 4; ++i) turned = Geometry(turned, quarter);
        EXPECT_EQ(turned, pic);
        for (TFlip flip : {TFlip::Horizontal, TFlip::Vertical}) {
            TGeometry g;
            g.Flip = flip;
            EXPECT_EQ(Geometry(Geometry(pic, g), g), pic);
        }
    }
}

TEST(Geometry, CropOutsideThePictureNamesItsSize) {
    for (const TCrop& c : {TCrop{0, 0, 6, 4}, TCrop{5, 0, 1, 1}, TCrop{0, 3, 1, 1}, TCrop{2147483647, 0, 1, 1}}) {
        TGeometry g;
        g.Crop = c;
        try {
            Geometry(Distinct(5, 3), g);
            ADD_FAILURE() << "crop accepted";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find("5x3"), std::string::npos) << e.Message();
        }
    }
    TGeometry whole;
    whole.Crop = TCrop{0, 0, 5, 3};
    EXPECT_EQ(Geometry(Distinct(5, 3), whole), Distinct(5, 3));
}

// --- the fits, on blocks whose edges fall on the scaled grid ---

TEST(Geometry, ContainScalesBlocksToPixelsBetweenBands) {
    const Pic blocks = Distinct(12, 6);
    // 36 x 18 shrunk by 3 is 12 x 6, centred on 12 x 12 with 3 rows of band above and below.
    EXPECT_EQ(Geometry(Blown(blocks, 3, 3), Sized(12, 12)), Placed(blocks, 12, 12, 0, 3, 255));
    // Upright: bands left and right, an odd band's extra pixel on the right.
    TGeometry g = Sized(9, 6);
    g.Background = 40;
    EXPECT_EQ(Geometry(Blown(Distinct(3, 3), 2, 2), g), Placed(Blown(Distinct(3, 3), 2, 2), 9, 6, 1, 0, 40));
    const Pic square = Distinct(3, 3);
    EXPECT_EQ(Geometry(Blown(square, 4, 4), Sized(6, 3)), Placed(square, 6, 3, 1, 0, 255));
    TGeometry black = Sized(10, 6);
    black.Background = 0;
    EXPECT_EQ(Geometry(Blown(square, 4, 4), black), Placed(Blown(square, 2, 2), 10, 6, 2, 0, 0));
}

TEST(Geometry, CoverFillsAndCutsTheOverflowCentred) {
    const Pic blocks = Distinct(12, 6);
    // 36 x 18 to 6 x 6: shrunk by 3 to 12 x 6, columns 3 to 8 kept.
    EXPECT_EQ(Geometry(Blown(blocks, 3, 3), Sized(6, 6, TFit::Cover)), Cropped(blocks, 3, 0, 6, 6));
    // An odd overflow: 12 x 6 onto 7 x 6 keeps columns 2 to 8, the extra one cut on the right.
    EXPECT_EQ(Geometry(Blown(blocks, 3, 3), Sized(7, 6, TFit::Cover)), Cropped(blocks, 2, 0, 7, 6));
}

TEST(Geometry, StretchScalesEachSideByItself) {
    const Pic blocks = Distinct(6, 6);
    EXPECT_EQ(Geometry(Blown(blocks, 6, 3), Sized(6, 6, TFit::Stretch)), blocks);
    // Shrunk one way, enlarged a whole number of times the other.
    EXPECT_EQ(Geometry(Blown(blocks, 4, 1), Sized(6, 12, TFit::Stretch)), Blown(blocks, 1, 2));
}

TEST(Geometry, NonePadsOrCutsTheUnscaledPicture) {
    const Pic pic = Distinct(5, 3);
    TGeometry pad = Sized(8, 4, TFit::None);
    pad.Background = 0;
    EXPECT_EQ(Geometry(pic, pad), Placed(pic, 8, 4, 1, 0, 0));
    EXPECT_EQ(Geometry(pic, Sized(3, 2, TFit::None)), Cropped(pic, 1, 0, 3, 2));
    EXPECT_EQ(Geometry(Distinct(97, 2), Sized(104, 2, TFit::None)), Placed(Distinct(97, 2), 104, 2, 3, 0, 255));
}

TEST(Geometry, OneSideGivenKeepsTheAspectRounded) {
    const Pic blocks = Distinct(4, 2);
    EXPECT_EQ(Geometry(Blown(blocks, 5, 5), Sized(4, 0)), blocks);
    EXPECT_EQ(Geometry(Blown(blocks, 5, 5), Sized(0, 2)), blocks);
    // 20 x 10 to width 7: height 3.5 rounds to 4; to width 5: 2.5 rounds to 3.
    EXPECT_EQ(Geometry(Blown(blocks, 5, 5), Sized(7, 0)).h, 4);
    EXPECT_EQ(Geometry(Blown(blocks, 5, 5), Sized(5, 0)).h, 3);
    // A side rounded to nothing is 1 pixel: 200 x 1 into 10 x 10.
    const Pic thin = Geometry(Pic(200, 1, 90), Sized(10, 10));
    EXPECT_EQ(thin, Placed(Pic(10, 1, 90), 10, 10, 0, 4, 255));
}

TEST(Geometry, ACanvasPastTheLimitsFailsThePicture) {
    EXPECT_THROW(Geometry(Distinct(1000, 1), Sized(0, 65535)), Exception);
    EXPECT_THROW(Geometry(Distinct(1, 2), Sized(40000, 0)), Exception);
}

TEST(Geometry, EnlargingWholeTimesRepeatsPixels) {
    const Pic pic = Distinct(3, 2);
    EXPECT_EQ(Geometry(pic, Sized(9, 6)), Blown(pic, 3, 3));
    TGeometry nearest = Sized(9, 6);
    nearest.Resample = TResample::Nearest;
    EXPECT_EQ(Geometry(pic, nearest), Blown(pic, 3, 3));
}

TEST(Geometry, RotationComesBeforeTheFit) {
    const Pic blocks = Distinct(12, 6);
    TGeometry g = Sized(6, 16);
    g.Rotate = 90;
    g.Flip = TFlip::Horizontal;
    // 36 x 18 turned is 18 x 36, shrunk by 3 to 6 x 12, 2 rows of band above and below.
    EXPECT_EQ(Geometry(Blown(blocks, 3, 3), g), Placed(Mirrored(Clockwise(blocks)), 6, 16, 0, 2, 255));
    g.Crop = TCrop{3, 0, 30, 18};  // before the turn: 30 x 18, shrunk to 6 x 10
    EXPECT_EQ(Geometry(Blown(blocks, 3, 3), g),
              Placed(Mirrored(Clockwise(Cropped(blocks, 1, 0, 10, 6))), 6, 16, 0, 3, 255));
}

// --- the resampling's arithmetic ---

TEST(Resample, FlatColourStaysExactlyThatColour) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 60; ++trial) {
        Pic flat(1 + static_cast<int>(rng() % 40), 1 + static_cast<int>(rng() % 40));
        const std::uint8_t colour[3] = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                                        static_cast<std::uint8_t>(rng())};
        for (int y = 0; y < flat.h; ++y)
            for (int x = 0; x < flat.w; ++x) flat.Set(x, y, colour);
        TGeometry g = Sized(1 + static_cast<int>(rng() % 50), 1 + static_cast<int>(rng() % 50), TFit::Stretch);
        g.Resample = static_cast<TResample>(trial % 4);
        const Pic out = Geometry(flat, g);
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x)
                ASSERT_TRUE(std::equal(colour, colour + 3, out.At(x, y)))
                    << flat.w << "x" << flat.h << " -> " << out.w << "x" << out.h << " resample " << trial % 4;
    }
}

TEST(Resample, ACheckerboardHalvedIsItsMean) {
    Pic board(8, 6);
    for (int y = 0; y < board.h; ++y)
        for (int x = 0; x < board.w; ++x) std::fill(board.At(x, y), board.At(x, y) + 3, (x + y) % 2 ? 255 : 0);
    for (TResample r : {TResample::Auto, TResample::Box}) {
        TGeometry g = Sized(4, 3);
        g.Resample = r;
        EXPECT_EQ(Geometry(board, g), Pic(4, 3, 128));
    }
}

TEST(Resample, AreaWeighsWhatEachSourcePixelCovers) {
    // 3 pixels to 2: (2a + b) / 3 and (b + 2c) / 3, rounded.
    Pic row(3, 1);
    const std::uint8_t a[3] = {0, 0, 0}, b[3] = {100, 100, 100}, c[3] = {200, 201, 202};
    row.Set(0, 0, a);
    row.Set(1, 0, b);
    row.Set(2, 0, c);
    const Pic out = Geometry(row, Sized(2, 1, TFit::Stretch));
    EXPECT_EQ(int{out.At(0, 0)[0]}, 33);   // 100 / 3
    EXPECT_EQ(int{out.At(1, 0)[0]}, 167);  // 500 / 3
    EXPECT_EQ(int{out.At(1, 0)[1]}, 167);  // 502 / 3 = 167.3
    EXPECT_EQ(int{out.At(1, 0)[2]}, 168);  // 504 / 3
}

TEST(Resample, NearestTakesThePixelUnderTheCentre) {
    const Pic pic = Distinct(6, 1);
    TGeometry g = Sized(3, 1, TFit::Stretch);
    g.Resample = TResample::Nearest;
    // Centres at 1, 3 and 5: on a boundary, the later pixel.
    const Pic out = Geometry(pic, g);
    for (int x = 0; x < 3; ++x) EXPECT_TRUE(std::equal(out.At(x, 0), out.At(x, 0) + 3, pic.At(2 * x + 1, 0)));
}

TEST(Resample, LanczosIsSymmetric) {
    Pic step(4, 1);
    for (int x = 0; x < 4; ++x) std::fill(step.At(x, 0), step.At(x, 0) + 3, x < 2 ? 0 : 255);
    TGeometry g = Sized(10, 1, TFit::Stretch);  // 2.5 times: not whole, so Lanczos
    const Pic out = Geometry(step, g);
    EXPECT_LT(out.At(4, 0)[0], 128);
    EXPECT_GT(out.At(5, 0)[0], 128);
    // Mirror symmetric: the step's two halves come out as each other's opposite.
    for (int x = 0; x < 10; ++x) EXPECT_EQ(out.At(x, 0)[0] + out.At(9 - x, 0)[0], 255) << x;
}

// The turn may run before or after the resize: the bytes are the same for
// any picture, kernel, fit and turn.
TEST(Resample, TurningBeforeOrAfterTheResizeGivesTheSamePicture) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 120; ++trial) {
        const Pic pic = Random(1 + static_cast<int>(rng() % 23), 1 + static_cast<int>(rng() % 23), rng);
        TGeometry g =
            Sized(static_cast<int>(rng() % 30), 1 + static_cast<int>(rng() % 30), static_cast<TFit>(rng() % 4));
        g.Resample = static_cast<TResample>(rng() % 4);
        g.Rotate = 90 * static_cast<int>(rng() % 4);
        g.Flip = static_cast<TFlip>(rng() % 3);
        g.Background = static_cast<std::uint8_t>(rng());
        EXPECT_EQ(GeometryAt(pic, g, TTurnPlace::BeforeResize), GeometryAt(pic, g, TTurnPlace::AfterResize))
            << pic.w << "x" << pic.h << " to " << g.Width << "x" << g.Height << " fit " << static_cast<int>(g.Fit)
            << " resample " << static_cast<int>(g.Resample) << " rotate " << g.Rotate << " flip "
            << static_cast<int>(g.Flip);
    }
}

// --- the reader's own shrinking ---

struct ShrinkCase {
    int w, h;
    std::optional<TCrop> crop;
    int sizeW, sizeH;
    TResample resample;
    std::vector<int> asked;  // what the geometry asks the reader
};

TEST(Geometry, AsksTheReaderToShrinkByWhatTheResizeAllows) {
    const ShrinkCase cases[] = {
        {1200, 800, {}, 128, 64, TResample::Auto, {8}},   // 12.5 times
        {800, 600, {}, 200, 150, TResample::Auto, {4}},   // 4 times exactly
        {800, 600, {}, 201, 151, TResample::Auto, {2}},   // not quite 4
        {800, 600, {}, 500, 500, TResample::Auto, {}},    // under 2
        {800, 600, {}, 100, 75, TResample::Nearest, {}},  // nearest samples the picture itself
        {800, 600, {}, 100, 75, TResample::Lanczos, {8}},
        {800, 600, TCrop{16, 8, 400, 304}, 50, 30, TResample::Box, {8}},
        {800, 600, TCrop{4, 8, 400, 304}, 50, 30, TResample::Box, {4}},   // x on 4-pixel blocks only
        {800, 600, TCrop{16, 8, 400, 300}, 50, 30, TResample::Box, {4}},  // the height too
        {801, 600, TCrop{16, 8, 785, 304}, 50, 30, TResample::Box, {8}},  // to the edge, a partial block
        {800, 600, TCrop{16, 8, 780, 304}, 50, 30, TResample::Box, {4}},
    };
    for (const ShrinkCase& c : cases) {
        auto source = std::make_unique<MemoryRows>(Pic(c.w, c.h, 77), true);
        MemoryRows& reader = *source;
        TGeometry g = Sized(c.sizeW, c.sizeH);
        g.Crop = c.crop;
        g.Resample = c.resample;
        auto rows = ApplyGeometry(std::move(source), g);
        EXPECT_EQ(reader.Asked(), c.asked) << c.w << "x" << c.h << " to " << c.sizeW << "x" << c.sizeH;
        EXPECT_EQ(ReadAll(*rows), Geometry(Pic(c.w, c.h, 77), g)) << "the same flat picture";
    }
}

TEST(Geometry, AShrunkPictureIsFinishedByTheResample) {
    // Blocks of 8 x 8 shrunk by the reader are the blocks' colours: the
    // resample finishes from there, the crop taken on the shrunk picture.
    const Pic blocks = Distinct(20, 12);
    TGeometry g = Sized(5, 3);
    g.Crop = TCrop{40, 16, 80, 48};
    auto rows = ApplyGeometry(std::make_unique<MemoryRows>(Blown(blocks, 8, 8), true), g);
    const Pic expected = Geometry(Cropped(blocks, 5, 2, 10, 6), Sized(5, 3));
    EXPECT_EQ(ReadAll(*rows), expected);
}

// The JPEG reader's scaled decoding, as the geometry asks for it: blocks of
// 16 x 16 flat colours (whole blocks of the DCT) shrunk by 8 come out as the blocks'
// colours, as near as the full decoding averaged by the resample.
TEST(Geometry, AJpegIsShrunkByItsDecoder) {
    const Pic blocks = Distinct(8, 6);
    const Pic big = Blown(blocks, 16, 16);
    JpegFields fields;
    fields.width = big.w;
    fields.height = big.h;
    fields.quality = 100;
    fields.horizontalSampling = fields.verticalSampling = 1;  // no chroma spilling across blocks
    for (std::size_t i = 0; i < big.bgr.size(); i += 3)
        fields.samples.insert(fields.samples.end(), {big.bgr[i + 2], big.bgr[i + 1], big.bgr[i]});
    const std::vector<std::uint8_t> jpeg = BuildJpeg(fields);

    // A reader that tells what the geometry asked of it.
    class Asked final : public TPictureRows {
    public:
        explicit Asked(std::unique_ptr<TPictureRows> rows, std::vector<int>& asked)
            : rows_(std::move(rows)), asked_(asked) {}
        int Width() const override { return rows_->Width(); }
        int Height() const override { return rows_->Height(); }
        void ReadRow(std::uint8_t* bgr) override { rows_->ReadRow(bgr); }
        bool DecodeScaled(int k) override {
            asked_.push_back(k);
            return rows_->DecodeScaled(k);
        }

    private:
        std::unique_ptr<TPictureRows> rows_;
        std::vector<int>& asked_;
    };
    std::vector<int> asked;
    auto rows = ApplyGeometry(std::make_unique<Asked>(OpenJpegRows(MemorySource(jpeg)), asked), Sized(16, 12));
    const Pic shrunk = ReadAll(*rows);
    EXPECT_EQ(asked, std::vector<int>{8});
    auto whole = OpenJpegRows(MemorySource(jpeg));
    const Pic full = Geometry(ReadAll(*whole), Sized(16, 12));
    ASSERT_EQ(shrunk.w, 16);
    ASSERT_EQ(shrunk.h, 12);
    for (std::size_t i = 0; i < full.bgr.size(); ++i) EXPECT_NEAR(shrunk.bgr[i], full.bgr[i], 2) << i;
    for (std::size_t i = 0; i < full.bgr.size(); ++i) EXPECT_NEAR(full.bgr[i], Blown(blocks, 2, 2).bgr[i], 3) << i;
}

}  // namespace
}  // namespace granulon::test
