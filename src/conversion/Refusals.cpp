#include "Refusals.h"

#include <cstdint>
#include <string_view>

#include "Exceptions.h"
#include "Texts.h"

namespace granulon {

TLayout RequestedLayout(const TConversionRequest& request) {
    TLayout layout = request.Layout;
    layout.FourShades = request.Settings.FourShades;
    return layout;
}

std::string PixelsText(int width, int height) { return Message("%s x %s pixels", width, height); }

void CheckSize(const TLayout& layout, int width, int height) {
    if (const std::string refusal = SizeRefusalText(layout, width, height); !refusal.empty()) throw Exception(refusal);
}

std::string SizeRefusalText(const TLayout& layout, int width, int height) {
    const char* const found = LayoutSizeRefusal(layout, width, height);
    if (found == nullptr) return {};
    // By text: the same literal may lie at two addresses in two files.
    const std::string_view refusal = found;
    if (refusal == kHeightNotMultipleOf8) return Message("height %s is not a multiple of 8", height);
    if (refusal == kWidthNotMultipleOf4) return Message("width %s is not a multiple of 4", width);
    if (refusal == kSidesNotMultipleOf8 && width % 8 != 0 && height % 8 != 0)
        return Message("width %s and height %s are not multiples of 8", width, height);
    if (refusal == kSidesNotMultipleOf8 && width % 8 == 0) return Message("height %s is not a multiple of 8", height);
    return Message("width %s is not a multiple of 8", width);
}

std::string FramesRefusalText(const TFramesRefusal& refusal, std::size_t frameBytes) {
    const std::uint64_t size = refusal.FileBytes;
    std::string packed;
    switch (refusal.Fault) {
        case TFramesFault::None: return {};
        case TFramesFault::NotWholeFrames:
            return Message("the file holds %s bytes, not a whole number of frames of %s bytes", size, frameBytes);
        case TFramesFault::FrameUnpack:
            return Message("frame %s does not unpack to %s bytes", refusal.Index, frameBytes);
        case TFramesFault::TooShortForOffsets:
            packed = Message("it holds %s bytes, too few for the offsets of one frame", size);
            break;
        case TFramesFault::FirstOffset:
            packed = Message("its first offset, %s, is not 4 x (frames + 1) within its %s bytes", refusal.Offset, size);
            break;
        case TFramesFault::OffsetOrder:
            packed = Message("offset %s, %s, goes back or past the end of its %s bytes", refusal.Index, refusal.Offset,
                             size);
            break;
        case TFramesFault::LastOffset:
            packed = Message("its last offset, %s, is not its size, %s bytes", refusal.Offset, size);
            break;
    }
    return Message("the file is not one of frames packed with PackBits: %s", packed);
}

}  // namespace granulon
