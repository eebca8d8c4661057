#pragma once
// The layout a request asks for, and the program's words for a size or a
// .bin that the layout refuses: core says what is wrong, these say it.
#include <cstddef>
#include <string>

#include "ConversionRequest.h"
#include "Frames.h"
#include "Layout.h"

namespace granulon {

// The request's layout options with the request's mode.
TLayout RequestedLayout(const TConversionRequest& request);

// "97 x 40 pixels", as the refusals name a picture's size.
std::string PixelsText(int width, int height);

// Raises Exception with SizeRefusalText when the layout refuses the size.
void CheckSize(const TLayout& layout, int width, int height);

// Why the layout refuses a width x height picture, naming the side and its
// size ("width 97 is not a multiple of 8"); empty when it takes it.
std::string SizeRefusalText(const TLayout& layout, int width, int height);

// Why bytes are not a .bin of frames of frameBytes each, in the program's
// words; empty for none.
std::string FramesRefusalText(const TFramesRefusal& refusal, std::size_t frameBytes);

}  // namespace granulon
