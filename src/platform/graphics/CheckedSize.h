#pragma once
// Size arithmetic for decoders. Every product or sum that comes from a file
// header goes through these, so a forged header cannot wrap a size around to
// something small that then gets allocated and overrun.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "Bitmap.h"
#include "Exceptions.h"

namespace granulon {

inline std::optional<std::uint64_t> CheckedMul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result)) return std::nullopt;
    return result;
}

inline std::optional<std::uint64_t> CheckedAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) return std::nullopt;
    return result;
}

// Bytes in one row of a DIB: width * bits rounded up to whole 32-bit words.
inline std::optional<std::uint64_t> DibStride(std::uint64_t width, std::uint64_t bitsPerPixel) {
    const auto bits = CheckedMul(width, bitsPerPixel);
    if (!bits) return std::nullopt;
    const auto rounded = CheckedAdd(*bits, 31);
    if (!rounded) return std::nullopt;
    return (*rounded / 32) * 4;
}

// Whether a picture of this size is within what TBitmap agrees to hold.
// Takes 64-bit sides because a header's height may be the negation of the
// most negative 32-bit value.
inline bool PictureSizeAllowed(std::int64_t width, std::int64_t height, std::int64_t maxPixels = kMaxBitmapPixels) {
    return width >= 0 && height >= 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           width * height <= maxPixels;
}

// The refusal of a picture beyond the limits, the same from TBitmap and from
// every decoder.
[[noreturn]] inline void ThrowPictureTooLarge(std::int64_t width, std::int64_t height) {
    throw EOutOfResources(Message("picture too large (%s x %s pixels)", width, height));
}

}  // namespace granulon
