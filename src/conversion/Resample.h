#pragma once
// Resizing as rows flow: the picture scaled on each side by that side's
// kernel and placed on a canvas, centred, with bands of one gray where it
// does not reach and its overflow cut away.
//
// Every weight is a whole number and each canvas pixel is the exact weighted
// sum of its source pixels' 8-bit values over the sum of the weights,
// rounded once, to the nearest (halves up), at the end: a flat colour stays
// exactly that colour, a 1-pixel checkerboard halved is its mean rounded
// (128), and the order in which the two sides are done changes nothing, so
// a picture turned before the resize comes out as the same picture turned
// after it.
#include <cstdint>
#include <memory>
#include <vector>

#include "PictureRows.h"

namespace granulon {

enum class TKernel {
    Area,     // each source pixel weighs what of it the canvas pixel covers
    Nearest,  // the source pixel under the canvas pixel's centre (the later one on a boundary)
    Lanczos,  // Lanczos with 3 lobes, widened by the shrink factor when shrinking
};

// One side: Source pixels scaled to Scaled, placed on Canvas pixels at
// Offset (negative: the first -Offset scaled pixels are cut away). Reversed
// gives the mirror image of the side, taps and all, so that a mirrored
// picture resized is exactly the resized picture mirrored.
struct TAxis {
    int Source = 0;
    std::int64_t Scaled = 0;
    int Canvas = 0;
    std::int64_t Offset = 0;
    TKernel Kernel = TKernel::Area;
    bool Reversed = false;
};

// What each canvas pixel of a side takes: the weights of source pixels
// First .. First + Count - 1, out of Total.
struct TAxisTaps {
    struct TPixel {
        int First = 0;
        int Count = 0;  // 0: a pixel of the bands
        int Start = 0;  // where its weights start in Weights
        std::int64_t Total = 0;
    };
    std::vector<TPixel> Pixels;
    std::vector<std::int32_t> Weights;
};

TAxisTaps AxisTaps(const TAxis& axis);

// The rows of `source` (axis x.Source x y.Source pixels) resized onto the
// x.Canvas x y.Canvas canvas, the bands `background` gray. Holds the rows
// of one canvas row's accumulators at a time, a few for Lanczos: the source
// rows themselves are added into them as they arrive and not kept. Reads
// every source row, so that a damaged end of the file is still noticed.
std::unique_ptr<TPictureRows> Resampled(std::unique_ptr<TPictureRows> source, const TAxis& x, const TAxis& y,
                                        std::uint8_t background);

}  // namespace granulon
