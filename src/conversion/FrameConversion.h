#pragma once
// Every frame of an animation (--frames) as a picture of its own, each cut
// into cells first when asked (--sheet), into one .bin of frames.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ConversionRequest.h"
#include "Bitmap.h"  // kMaxBitmapPixels
#include "Frames.h"

namespace granulon {

// One input's frames (--frames), in its layout, packed when asked.
struct TFramesConversion {
    TFrameSet Frames;                         // of 0 x 0 pixels for a picture without pixels
    std::optional<TSizeRefusal> SizeRefusal;  // why the layout refuses the frames' size; then no frame is kept
    std::vector<std::uint8_t> Gray;           // when asked, every frame's reduced picture one after another
};

// Every frame of the file as its own picture, in order, converted as
// ConvertPictureFile converts a picture: each frame of an animated GIF (as
// browsers composite it) or WebP, a still picture as one frame; with a
// sheet, each of these cut into cells left to right, top to bottom (a size
// that is no whole number of cells raises Exception naming both). The
// frames are marked animated when the file holds more than one. Holds the
// reader's state (a GIF's canvas, a WebP file), one frame's bytes, one row
// of cells, and what is kept: the frames' bytes and, when asked, grays.
//
// Bounded: at most kMaxFrames frames (cells included), and frames that show
// at most kMaxFramePixels of the reader's canvas in all; the memory held,
// the frames kept included, within the budget (MemoryBudget.h), else
// EOutOfResources.
inline constexpr std::uint64_t kMaxFramePixels = std::uint64_t{4} * kMaxBitmapPixels;
TFramesConversion ConvertPictureFrames(const std::string& fileName, const TConversionRequest& request);

// Raises EOutOfResources when `count` frames of width x height side by
// side (FramesSideBySide) would make a picture beyond the limits of a side
// and of pixels that every picture the program reads or writes keeps.
void CheckFrameSheet(std::size_t count, int width, int height);

}  // namespace granulon
