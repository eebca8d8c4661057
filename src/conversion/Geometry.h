#pragma once
// The geometry between a picture's reader and the reduction, in this order:
// the crop (in the upright picture's pixels), the rotation, the flip, then
// the resize onto the canvas with its fit. Each step is a TPictureRows that
// reads the one before it, so rows flow from the reader into the reduction
// and a step holds only what it needs (docs/DESIGN.md says what).
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "GeometryChoices.h"
#include "PictureRows.h"
#include "Resample.h"

namespace granulon {

struct TCrop {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const TCrop&) const = default;  // TGeometry's comparison needs it
};

struct TGeometry {
    std::optional<TCrop> Crop;  // in the upright picture's pixels
    int Rotate = 0;             // clockwise: 0, 90, 180 or 270
    TFlip Flip = TFlip::None;   // after the rotation
    // The canvas; a side of 0 follows the picture's aspect (Wx, xH). Both 0:
    // the picture keeps its size, and neither the fit nor the resampling applies.
    int Width = 0, Height = 0;
    TFit Fit = TFit::Contain;
    std::uint8_t Background = 255;  // the gray of the bands
    TResample Resample = TResample::Auto;

    bool operator==(const TGeometry&) const = default;
};

// Where a turn that needs the whole picture (90 or 270 degrees, or upside
// down) holds it: by default on whichever is smaller, the picture before the
// resize or the canvas after it. Both give the same bytes; tests force each.
enum class TTurnPlace { Smaller, BeforeResize, AfterResize };

// The rows of `source` put through the geometry; `source` itself when there
// is nothing to do. Asks the reader to shrink the picture itself (JPEG) when
// the resize shrinks it by 2 or more and the kernel is not Nearest. Raises
// Exception for a crop outside the picture (naming its size WxH) and for a
// canvas beyond the picture size limits.
std::unique_ptr<TPictureRows> ApplyGeometry(std::unique_ptr<TPictureRows> source, const TGeometry& geometry,
                                            TTurnPlace place = TTurnPlace::Smaller);

}  // namespace granulon
