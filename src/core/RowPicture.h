#pragma once
// The only view of a picture the conversion core has: its size and its rows.
// Row y (0 = top) is 3 * Width() bytes, blue, green, red per pixel; nothing
// is assumed about where rows lie relative to one another, so bottom-up
// storage and padded rows work unchanged.
#include <concepts>
#include <cstdint>

namespace granulon {

template <class P>
concept RowPicture = requires(P& picture, int y) {
    { picture.Width() } -> std::convertible_to<int>;
    { picture.Height() } -> std::convertible_to<int>;
    { picture.ScanLine(y) } -> std::convertible_to<const std::uint8_t*>;
};

template <class P>
concept WritableRowPicture = RowPicture<P> && requires(P& picture, int y) {
    { picture.ScanLine(y) } -> std::same_as<std::uint8_t*>;
};

}  // namespace granulon
