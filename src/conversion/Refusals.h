#pragma once
// granulon-bin's words for a size or a .bin that a layout refuses: core says
// what is wrong, as a value; these say it.
#include <cstddef>
#include <string>

#include "Frames.h"
#include "Layout.h"
#include "OutputFormats.h"

namespace granulon {

// "97 x 40 pixels", as the refusals name a picture's size.
std::string PixelsText(int width, int height);

// Raises Exception with SizeRefusalText when the layout refuses the size.
void CheckSize(const TLayout& layout, int width, int height);

// Raises Exception when the format's own file cannot hold a picture of
// this size (an LVGL image's 16-bit sides and stride, v8's 11-bit sides),
// naming the limit; the description gives the levels and alignment.
void CheckFormatSize(TOutputFormat format, const TOutputDescription& description);

// A size refusal, naming the side and its size ("width 97 is not a multiple
// of 8"), and the padding that would take it ("pad it to 104").
std::string SizeRefusalText(const TSizeRefusal& refusal);
std::string PaddingText(const TSizeRefusal& refusal);

// Why bytes are not a .bin of frames of frameBytes each, in the program's
// words; empty for none.
std::string FramesRefusalText(const TFramesRefusal& refusal, std::size_t frameBytes);

}  // namespace granulon
