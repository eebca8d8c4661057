#include "Geometry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckedSize.h"
#include "Exceptions.h"
#include "OrientedRows.h"

namespace granulon {

namespace {

// The rectangle of the picture that the crop keeps, one source row held.
class TCroppedRows final : public TPictureRows {
public:
    TCroppedRows(std::unique_ptr<TPictureRows> source, const TCrop& crop)
        : source_(std::move(source)), crop_(crop), row_(3 * static_cast<std::size_t>(source_->Width())) {}

    int Width() const override { return crop_.Width; }
    int Height() const override { return crop_.Height; }
    std::uint64_t WholePictureBytes() const override { return source_->WholePictureBytes(); }

    void ReadRow(std::uint8_t* bgr) override {
        if (next_ >= crop_.Height) throw std::logic_error("more rows than the picture has");
        if (next_++ == 0)
            for (int y = 0; y < crop_.Y; ++y) source_->ReadRow(row_.data());
        source_->ReadRow(row_.data());
        std::memcpy(bgr, row_.data() + 3 * static_cast<std::size_t>(crop_.X),
                    3 * static_cast<std::size_t>(crop_.Width));
        // The rows below the crop are read all the same, so that a damaged
        // end of the file fails the picture whatever the crop.
        if (next_ == crop_.Height)
            for (int y = crop_.Y + crop_.Height; y < source_->Height(); ++y) source_->ReadRow(row_.data());
    }

private:
    std::unique_ptr<TPictureRows> source_;
    TCrop crop_;
    std::vector<std::uint8_t> row_;
    int next_ = 0;
};

std::string CropText(const TCrop& c) {
    return std::to_string(c.X) + "," + std::to_string(c.Y) + "," + std::to_string(c.Width) + "," +
           std::to_string(c.Height);
}

// The rotation, then the flip, as one turn.
TOrientation UserTurn(int rotate, TFlip flip) {
    TOrientation turn;
    switch (rotate) {
        case 90: turn = {true, false, true}; break;
        case 180: turn = {false, true, true}; break;
        case 270: turn = {true, true, false}; break;
        default: break;
    }
    // Mirroring the turned picture's sides mirrors the stored picture's
    // sides that they come from.
    const bool h = flip == TFlip::Horizontal, v = flip == TFlip::Vertical;
    turn.MirrorX ^= turn.Transpose ? v : h;
    turn.MirrorY ^= turn.Transpose ? h : v;
    return turn;
}

// a * b / c to the nearest whole number, halves up (all positive).
std::int64_t RoundedRatio(std::int64_t a, std::int64_t b, std::int64_t c) { return (2 * a * b + c) / (2 * c); }

// One side of the canvas as the picture (after the crop and the turn) comes onto it.
struct TSide {
    int Canvas = 0;
    std::int64_t Scaled = 0;
    std::int64_t Offset = 0;  // where the scaled picture starts on the canvas
};

// The canvas and the scaled picture on it for a w x h picture. A scaled side
// is rounded to the nearest pixel, at least 1; an odd difference leaves the
// extra pixel of band or of overflow on the right and at the bottom.
std::array<TSide, 2> Plan(std::int64_t w, std::int64_t h, const TGeometry& g) {
    std::int64_t width = g.Width, height = g.Height;
    if (width == 0) width = std::max<std::int64_t>(1, RoundedRatio(w, height, h));
    if (height == 0) height = std::max<std::int64_t>(1, RoundedRatio(h, width, w));
    if (!PictureSizeAllowed(width, height))
        throw Exception(
            Message("--size gives this picture a %sx%s canvas, larger than the largest picture taken "
                    "(%s pixels a side, %s in all)",
                    width, height, kMaxBitmapSide, kMaxBitmapPixels));
    std::int64_t sw = w, sh = h;
    // Contain fits the side whose ratio is the smaller, cover the larger.
    const bool byWidth = g.Fit == TFit::Contain ? width * h <= height * w : width * h >= height * w;
    switch (g.Fit) {
        case TFit::Contain:
        case TFit::Cover:
            if (byWidth) {
                sw = width;
                sh = std::max<std::int64_t>(1, RoundedRatio(h, width, w));
            } else {
                sh = height;
                sw = std::max<std::int64_t>(1, RoundedRatio(w, height, h));
            }
            break;
        case TFit::Stretch:
            sw = width;
            sh = height;
            break;
        case TFit::None: break;
    }
    return {TSide{static_cast<int>(width), sw, (width - sw) / 2},
            TSide{static_cast<int>(height), sh, (height - sh) / 2}};
}

TKernel KernelOf(TResample resample, std::int64_t source, std::int64_t scaled) {
    switch (resample) {
        case TResample::Box: return TKernel::Area;
        case TResample::Nearest: return TKernel::Nearest;
        case TResample::Lanczos: return TKernel::Lanczos;
        case TResample::Auto: break;
    }
    // Area enlarging a whole number of times is nearest: pixel art stays crisp.
    return scaled <= source || scaled % source == 0 ? TKernel::Area : TKernel::Lanczos;
}

// The largest factor of 2, 4 and 8 by which the reader may shrink the
// picture for the resize: at most the resize's own shrink on each side, and
// the crop's edges on whole blocks of that many pixels (or on the picture's
// edge, where the reader's last pixel is a partial block).
int ReaderShrink(const TGeometry& g, int width, int height, const TCrop& crop, std::int64_t scaledX,
                 std::int64_t scaledY) {
    if (g.Resample == TResample::Nearest) return 1;
    for (int k = 8; k >= 2; k /= 2) {
        if (k * scaledX > crop.Width || k * scaledY > crop.Height) continue;
        if (crop.X % k != 0 || crop.Y % k != 0) continue;
        if (crop.Width % k != 0 && crop.X + crop.Width != width) continue;
        if (crop.Height % k != 0 && crop.Y + crop.Height != height) continue;
        return k;
    }
    return 1;
}

}  // namespace

std::unique_ptr<TPictureRows> ApplyGeometry(std::unique_ptr<TPictureRows> source, const TGeometry& g,
                                            TTurnPlace place) {
    const int width = source->Width(), height = source->Height();
    TCrop crop{0, 0, width, height};
    if (g.Crop) {
        crop = *g.Crop;
        if (std::int64_t{crop.X} + crop.Width > width || std::int64_t{crop.Y} + crop.Height > height)
            throw Exception(
                Message("--crop %s goes outside the picture, which is %sx%s", CropText(crop), width, height));
    }
    // A picture without pixels is refused after this.
    if (width == 0 || height == 0) return source;
    const TOrientation turn = UserTurn(g.Rotate, g.Flip);
    const bool resize = g.Width > 0 || g.Height > 0;

    auto cut = [&crop](std::unique_ptr<TPictureRows> rows) -> std::unique_ptr<TPictureRows> {
        if (crop.X == 0 && crop.Y == 0 && crop.Width == rows->Width() && crop.Height == rows->Height()) return rows;
        return std::make_unique<TCroppedRows>(std::move(rows), crop);
    };
    if (!resize) return Oriented(cut(std::move(source)), turn);

    // The canvas is planned on the turned picture; the resize may run on the
    // picture as it comes (the turn then turns the canvas), each side of the
    // canvas mapped back onto the side of the picture it comes from.
    const std::array<TSide, 2> side =
        Plan(turn.Transpose ? crop.Height : crop.Width, turn.Transpose ? crop.Width : crop.Height, g);
    const TSide& alongX = side[turn.Transpose ? 1 : 0];  // the canvas side along the picture's rows
    const TSide& alongY = side[turn.Transpose ? 0 : 1];

    if (const int k = ReaderShrink(g, width, height, crop, alongX.Scaled, alongY.Scaled);
        k > 1 && source->DecodeScaled(k)) {
        const bool toRight = crop.X + crop.Width == width, toBottom = crop.Y + crop.Height == height;
        crop.X /= k;
        crop.Y /= k;
        crop.Width = toRight ? source->Width() - crop.X : crop.Width / k;
        crop.Height = toBottom ? source->Height() - crop.Y : crop.Height / k;
    }

    auto axis = [&g](int sourceSide, const TSide& s, bool reversed) {
        return TAxis{sourceSide, s.Scaled, s.Canvas, s.Offset, KernelOf(g.Resample, sourceSide, s.Scaled), reversed};
    };
    const bool wholeTurn = turn.Transpose || turn.MirrorY;
    const bool turnFirst = place == TTurnPlace::BeforeResize ||
                           (place == TTurnPlace::Smaller && wholeTurn &&
                            std::int64_t{crop.Width} * crop.Height < std::int64_t{side[0].Canvas} * side[1].Canvas);
    std::unique_ptr<TPictureRows> rows = cut(std::move(source));
    if (turnFirst) {
        rows = Oriented(std::move(rows), turn);
        const int w = rows->Width(), h = rows->Height();
        return Resampled(std::move(rows), axis(w, side[0], false), axis(h, side[1], false), g.Background);
    }
    rows = Resampled(std::move(rows), axis(crop.Width, alongX, turn.MirrorX), axis(crop.Height, alongY, turn.MirrorY),
                     g.Background);
    return Oriented(std::move(rows), turn);
}

}  // namespace granulon
