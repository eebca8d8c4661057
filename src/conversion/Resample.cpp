#include "Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace granulon {

namespace {

using TPixel = TAxisTaps::TPixel;

// Lanczos weights are scaled to this many units (more when shrinking, so
// that the many small taps keep their shape), short of what lets a column of
// 8-bit values times the weights overflow 32 bits.
constexpr double kLanczosUnits = 1 << 14;
constexpr double kMostLanczosWidening = 128;
constexpr double kLanczosLobes = 3;

double Lanczos(double x) {
    x = std::fabs(x);
    if (x < 1e-12) return 1;
    if (x >= kLanczosLobes) return 0;
    const double px = std::numbers::pi * x;
    return kLanczosLobes * std::sin(px) * std::sin(px / kLanczosLobes) / (px * px);
}

// The taps of scaled pixel s of a side of `source` pixels scaled to `scaled`.
void ScaledPixelTaps(TKernel kernel, std::int64_t source, std::int64_t scaled, std::int64_t s, TPixel& pixel,
                     std::vector<std::int32_t>& weights) {
    pixel.Start = static_cast<int>(weights.size());
    if (source == scaled) kernel = TKernel::Nearest;
    switch (kernel) {
        case TKernel::Nearest: {
            pixel.First = static_cast<int>((2 * s + 1) * source / (2 * scaled));
            pixel.Count = 1;
            pixel.Total = 1;
            weights.push_back(1);
            return;
        }
        case TKernel::Area: {
            // In units of 1/d source pixel, scaled pixel s spans
            // [s * u, (s + 1) * u) and source pixel i spans [i * d, (i + 1) * d).
            const std::int64_t g = std::gcd(source, scaled);
            const std::int64_t u = source / g, d = scaled / g;
            const std::int64_t begin = s * u, end = begin + u;
            const std::int64_t first = begin / d, last = (end - 1) / d;
            pixel.First = static_cast<int>(first);
            pixel.Count = static_cast<int>(last - first + 1);
            pixel.Total = u;
            for (std::int64_t i = first; i <= last; ++i)
                weights.push_back(static_cast<std::int32_t>(std::min((i + 1) * d, end) - std::max(i * d, begin)));
            return;
        }
        case TKernel::Lanczos: {
            const double widening = std::max(1.0, static_cast<double>(source) / static_cast<double>(scaled));
            const double reach = kLanczosLobes * widening;
            // The centre of s in source pixels is ((2s + 1) source - scaled) / (2 scaled).
            const std::int64_t twice = 2 * scaled;
            const std::int64_t centre = (2 * s + 1) * source - scaled;  // in 1/twice pixels
            const double at = static_cast<double>(centre) / static_cast<double>(twice);
            const auto first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(at - reach)) + 1);
            const auto last = std::min<std::int64_t>(source - 1, static_cast<std::int64_t>(std::ceil(at + reach)) - 1);
            std::vector<double> w;
            double sum = 0;
            for (std::int64_t i = first; i <= last; ++i) {
                w.push_back(Lanczos(static_cast<double>(twice * i - centre) / static_cast<double>(twice) / widening));
                sum += w.back();
            }
            const double units = kLanczosUnits * std::min(widening, kMostLanczosWidening);
            std::int64_t total = 0;
            for (double v : w) {
                weights.push_back(static_cast<std::int32_t>(std::lround(v / sum * units)));
                total += weights.back();
            }
            if (w.empty() || total <= 0) {
                weights.resize(static_cast<std::size_t>(pixel.Start));
                ScaledPixelTaps(TKernel::Nearest, source, scaled, s, pixel, weights);
                return;
            }
            pixel.First = static_cast<int>(first);
            pixel.Count = static_cast<int>(last - first + 1);
            pixel.Total = total;
            return;
        }
    }
}

// A canvas pixel of `sum` out of `total` (after both sides), to the nearest
// 8-bit value, halves up; Lanczos may swing outside 0..255.
std::uint8_t Rounded(std::int64_t sum, std::int64_t total) {
    if (sum <= 0) return 0;
    const std::int64_t q = (2 * sum + total) / (2 * total);
    return static_cast<std::uint8_t>(std::min<std::int64_t>(q, 255));
}

// sums[i] (+)= w * values[i]. A weight of 0..257 times an 8-bit value fits
// 16 bits, which SSE2 multiplies eight at a time; the weights of a shrink are
// nearly always that small.
void Accumulate(std::int32_t* sums, const std::uint8_t* values, std::size_t n, std::int32_t w, bool fresh) {
    if (w >= 0 && w <= 257) {
        const auto w16 = static_cast<std::uint16_t>(w);
        if (fresh)
            for (std::size_t i = 0; i < n; ++i) sums[i] = static_cast<std::uint16_t>(w16 * values[i]);
        else
            for (std::size_t i = 0; i < n; ++i) sums[i] += static_cast<std::uint16_t>(w16 * values[i]);
        return;
    }
    if (fresh)
        for (std::size_t i = 0; i < n; ++i) sums[i] = w * std::int32_t{values[i]};
    else
        for (std::size_t i = 0; i < n; ++i) sums[i] += w * std::int32_t{values[i]};
}

class TResampledRows final : public TPictureRows {
public:
    TResampledRows(std::unique_ptr<TPictureRows> source, const TAxis& x, const TAxis& y, std::uint8_t background)
        : source_(std::move(source)), x_(AxisTaps(x)), y_(AxisTaps(y)), background_(background) {
        if (source_->Width() != x.Source || source_->Height() != y.Source)
            throw std::logic_error("the resize's sides are not the picture's");
        // The source columns that any canvas pixel takes, and the canvas rows
        // that show the picture.
        columnEnd_ = 0;
        columnBegin_ = x.Source;
        for (const TPixel& p : x_.Pixels)
            if (p.Count > 0) {
                columnBegin_ = std::min(columnBegin_, p.First);
                columnEnd_ = std::max(columnEnd_, p.First + p.Count);
            }
        if (columnEnd_ < columnBegin_) columnBegin_ = columnEnd_ = 0;
        rowBegin_ = y.Canvas;
        for (int r = 0; r < y.Canvas; ++r)
            if (y_.Pixels[static_cast<std::size_t>(r)].Count > 0) {
                rowBegin_ = std::min(rowBegin_, r);
                rowEnd_ = r + 1;
            }
        if (rowEnd_ < rowBegin_) rowBegin_ = rowEnd_;
        scan_ = rowBegin_;
        accFirst_ = rowBegin_;
        singleRows_ = std::all_of(y_.Pixels.begin(), y_.Pixels.end(), [this](const TPixel& p) {
            return p.Count == 0 || (p.Count == 1 && p.Total == 1 && y_.Weights[static_cast<std::size_t>(p.Start)] == 1);
        });
        // A run of canvas pixels that are the source pixels themselves is copied.
        copyColumns_ = true;
        int expected = -1;
        for (const TPixel& p : x_.Pixels) {
            if (p.Count == 0) continue;
            if (p.Count != 1 || p.Total != 1 || (expected >= 0 && p.First != expected)) copyColumns_ = false;
            expected = p.First + 1;
        }
        row_.resize(3 * static_cast<std::size_t>(x.Source));
    }

    int Width() const override { return static_cast<int>(x_.Pixels.size()); }
    int Height() const override { return static_cast<int>(y_.Pixels.size()); }
    std::uint64_t WholePictureBytes() const override { return source_->WholePictureBytes(); }

    void ReadRow(std::uint8_t* bgr) override {
        if (next_ >= Height()) throw std::logic_error("more rows than the picture has");
        const int r = next_++;
        const TPixel& p = y_.Pixels[static_cast<std::size_t>(r)];
        if (p.Count == 0) {
            std::memset(bgr, background_, 3 * static_cast<std::size_t>(Width()));
        } else if (singleRows_) {
            while (nextSource_ <= p.First) ReadSource();
            Across(row_.data() + 3 * static_cast<std::size_t>(columnBegin_), 1, bgr);
        } else {
            while (nextSource_ < p.First + p.Count) Distribute(ReadSource());
            EmitAccumulated(r, p.Total, bgr);
        }
        if (next_ == Height())
            while (nextSource_ < source_->Height()) ReadSource();
    }

private:
    struct TAccumulator {
        std::vector<std::int32_t> Sums;
        bool Fresh = true;  // nothing added yet
    };

    int ReadSource() {
        source_->ReadRow(row_.data());
        return nextSource_++;
    }

    std::size_t SpanValues() const { return 3 * static_cast<std::size_t>(columnEnd_ - columnBegin_); }

    TAccumulator& AccumulatorOf(int r) {
        while (accFirst_ + static_cast<int>(accumulators_.size()) <= r) {
            TAccumulator acc;
            if (!spare_.empty()) {
                acc.Sums = std::move(spare_.back());
                spare_.pop_back();
            }
            acc.Sums.resize(SpanValues());
            accumulators_.push_back(std::move(acc));
        }
        return accumulators_[static_cast<std::size_t>(r - accFirst_)];
    }

    // Source row j into every canvas row whose window holds it. Windows move
    // down monotonically, so the rows that can still take rows start at scan_.
    void Distribute(int j) {
        const std::uint8_t* values = row_.data() + 3 * static_cast<std::size_t>(columnBegin_);
        const std::size_t n = SpanValues();
        for (int r = scan_; r < rowEnd_; ++r) {
            const TPixel& p = y_.Pixels[static_cast<std::size_t>(r)];
            if (p.First > j) break;
            if (p.First + p.Count <= j) {
                if (r == scan_) ++scan_;
                continue;
            }
            const std::int32_t w = y_.Weights[static_cast<std::size_t>(p.Start + j - p.First)];
            TAccumulator& acc = AccumulatorOf(r);
            if (w == 0) continue;
            Accumulate(acc.Sums.data(), values, n, w, acc.Fresh);
            acc.Fresh = false;
        }
    }

    void EmitAccumulated(int r, std::int64_t rowTotal, std::uint8_t* bgr) {
        TAccumulator& acc = AccumulatorOf(r);
        if (acc.Fresh) std::fill(acc.Sums.begin(), acc.Sums.end(), 0);
        Across(acc.Sums.data(), rowTotal, bgr);
        spare_.push_back(std::move(acc.Sums));
        accumulators_.pop_front();
        ++accFirst_;
    }

    // One canvas row from the values of source columns columnBegin_ on,
    // which hold rowTotal times the pixels' weighted values.
    template <class T>
    void Across(const T* values, std::int64_t rowTotal, std::uint8_t* bgr) const {
        const int width = Width();
        if constexpr (sizeof(T) == 1) {
            if (copyColumns_) {
                // The picture's columns are the source's own: bands, the span, bands.
                int x = 0;
                while (x < width && x_.Pixels[static_cast<std::size_t>(x)].Count == 0) ++x;
                std::memset(bgr, background_, 3 * static_cast<std::size_t>(x));
                int end = x;
                while (end < width && x_.Pixels[static_cast<std::size_t>(end)].Count != 0) ++end;
                if (end > x)
                    std::memcpy(bgr + 3 * static_cast<std::size_t>(x),
                                values + 3 * static_cast<std::size_t>(x_.Pixels[static_cast<std::size_t>(x)].First -
                                                                      columnBegin_),
                                3 * static_cast<std::size_t>(end - x));
                std::memset(bgr + 3 * static_cast<std::size_t>(end), background_,
                            3 * static_cast<std::size_t>(width - end));
                return;
            }
        }
        for (int c = 0; c < width; ++c, bgr += 3) {
            const TPixel& p = x_.Pixels[static_cast<std::size_t>(c)];
            if (p.Count == 0) {
                bgr[0] = bgr[1] = bgr[2] = background_;
                continue;
            }
            std::int64_t sum[3] = {0, 0, 0};
            const T* v = values + 3 * static_cast<std::size_t>(p.First - columnBegin_);
            const std::int32_t* w = x_.Weights.data() + p.Start;
            for (int k = 0; k < p.Count; ++k, v += 3) {
                sum[0] += std::int64_t{w[k]} * v[0];
                sum[1] += std::int64_t{w[k]} * v[1];
                sum[2] += std::int64_t{w[k]} * v[2];
            }
            const std::int64_t total = p.Total * rowTotal;
            bgr[0] = Rounded(sum[0], total);
            bgr[1] = Rounded(sum[1], total);
            bgr[2] = Rounded(sum[2], total);
        }
    }

    std::unique_ptr<TPictureRows> source_;
    TAxisTaps x_, y_;
    std::uint8_t background_;
    int columnBegin_ = 0, columnEnd_ = 0;    // source columns taken
    int rowBegin_ = 0, rowEnd_ = 0;          // canvas rows that show the picture
    bool singleRows_ = false;                // each canvas row is one source row as it is
    bool copyColumns_ = false;               // the picture's canvas columns are source columns as they are
    int next_ = 0;                           // next canvas row
    int nextSource_ = 0;                     // next source row
    int scan_ = 0;                           // first canvas row whose window may take the next source row
    std::vector<std::uint8_t> row_;          // the last source row read
    std::deque<TAccumulator> accumulators_;  // canvas rows accFirst_ on that have taken a source row
    int accFirst_ = 0;
    std::vector<std::vector<std::int32_t>> spare_;
};

}  // namespace

TAxisTaps AxisTaps(const TAxis& axis) {
    TAxisTaps taps;
    taps.Pixels.resize(static_cast<std::size_t>(axis.Canvas));
    for (int c = 0; c < axis.Canvas; ++c) {
        // A reversed side is the mirror image of the side read forwards.
        const int forward = axis.Reversed ? axis.Canvas - 1 - c : c;
        const std::int64_t s = forward - axis.Offset;
        TPixel& pixel = taps.Pixels[static_cast<std::size_t>(c)];
        if (s < 0 || s >= axis.Scaled) continue;
        ScaledPixelTaps(axis.Kernel, axis.Source, axis.Scaled, s, pixel, taps.Weights);
        if (axis.Reversed) {
            pixel.First = axis.Source - pixel.First - pixel.Count;
            std::reverse(taps.Weights.begin() + pixel.Start, taps.Weights.end());
        }
    }
    return taps;
}

std::unique_ptr<TPictureRows> Resampled(std::unique_ptr<TPictureRows> source, const TAxis& x, const TAxis& y,
                                        std::uint8_t background) {
    return std::make_unique<TResampledRows>(std::move(source), x, y, background);
}

}  // namespace granulon
