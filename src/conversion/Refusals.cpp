/*
 * Puts into words why a picture's size, an LVGL image or a file of frames is refused. The two
 * checks raise Exception with such a text when a rule is broken and return silently otherwise. The
 * other functions just build text from a refusal that the caller already has.
 */
#include "Refusals.h"

#include <cstdint>

#include "Exceptions.h"
#include "LvglImages.h"
#include "Texts.h"

namespace granulon {

std::string PixelsText(int width, int height) { return Message("%s x %s pixels", width, height); }

void CheckSize(const TLayout& layout, int width, int height) {
    if (const auto refusal = LayoutSizeRefusal(layout, width, height)) throw Exception(SizeRefusalText(*refusal));
}

// A format that is no LVGL file passes at once. Otherwise the sides, the number of levels and the
// row's bytes are tested in turn, and the first fault is the one reported. The levels must come
// before the stride, which needs the bits of the colour format found for them.
void CheckFormatSize(TOutputFormat format, const TOutputDescription& d) {
    const auto kind = LvglFileKind(format);
    if (!kind) return;
    const char* version = kind->Version == TLvglVersion::V9 ? "v9" : "v8";
    const int largest = LvglLargestSide(kind->Version);
    if (d.Width > largest || d.Height > largest)
        throw Exception(Message("an LVGL %s image is at most %s pixels a side: this one is %s", version, largest,
                                PixelsText(d.Width, d.Height)));
    const auto colours = LvglColourFormat(*kind, d.Levels);
    if (!colours) throw Exception(Message("LVGL has no image of %s levels", d.Levels));
    const std::size_t stride = LvglStride(d.Width, colours->Bits, d.Align);
    // Alignment can push a row over the limit even when its pixels fit: 65535 bytes aligned to 4
    // become 65536, one more than 16 bits hold.
    if (kind->Version == TLvglVersion::V9 && stride > 0xFFFF)
        throw Exception(
            Message("an LVGL v9 image's rows are at most 65535 bytes: --align %s makes these %s", d.Align, stride));
}

// Expects at least one of the two flags to be set, as the last return takes the width to be at
// fault. A width of 130 against a multiple of 8 gives "width 130 is not a multiple of 8".
std::string SizeRefusalText(const TSizeRefusal& refusal) {
    const int width = refusal.PictureWidth, height = refusal.PictureHeight;
    if (refusal.Width && refusal.Height)
        return Message("width %s and height %s are not multiples of %s", width, height, refusal.Multiple);
    if (refusal.Height) return Message("height %s is not a multiple of %s", height, refusal.Multiple);
    return Message("width %s is not a multiple of %s", width, refusal.Multiple);
}

std::string PaddingText(const TSizeRefusal& refusal) {
    const int width = refusal.PaddedWidth(), height = refusal.PaddedHeight();
    // Just the side at fault is named, so a lone number refers to the side that SizeRefusalText
    // complains of.
    if (!refusal.Height) return Message("pad it to %s", width);
    if (!refusal.Width) return Message("pad it to %s", height);
    return Message("pad it to %s", std::to_string(width) + " x " + std::to_string(height));
}

// The faults of plain frames and of unpacking return a whole sentence. The four faults of the
// offset table fill `packed` instead, which the last line sets behind a common opening.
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
            // The first frame starts right after the table of 4-byte offsets, which has one more
            // entry than there are frames: 3 frames give 4 offsets and a first offset of 16.
            packed = Message("its first offset, %s, is not 4 x (frames + 1) within its %s bytes", refusal.Offset, size);
            break;
        case TFramesFault::OffsetOrder:
            packed = Message("offset %s, %s, goes back or past the end of its %s bytes", refusal.Index, refusal.Offset,
                             size);
            break;
        case TFramesFault::LastOffset:
            // The extra offset marks the end of the last frame, so it has to equal the file's
            // size.
            packed = Message("its last offset, %s, is not its size, %s bytes", refusal.Offset, size);
            break;
    }
    return Message("the file is not one of frames packed with PackBits: %s", packed);
}

}  // namespace granulon
