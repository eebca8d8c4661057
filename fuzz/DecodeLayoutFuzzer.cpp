// --decode under libFuzzer: every layout, its size taken from the input.
// The first byte picks the layout, the next two the width; the height is
// the largest the rest of the input holds. The picture read back must pack
// into the same bytes (padding bits aside, which decoding ignores): decode
// and the layout encoder are written independently, so each checks the
// other.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "Layout.h"

namespace {

using namespace granulon;

TLayout LayoutOf(std::uint8_t bits) {
    TLayout layout;
    layout.FourShades = bits & 1;
    layout.Arrangement = static_cast<TArrangement>((bits >> 1) & 3);
    layout.BitOrder = static_cast<TBitOrder>((bits >> 3) % 3);
    layout.Invert = (bits >> 5) & 1;
    layout.PadRows = (bits >> 6) & 1;
    layout.PadOnes = (bits >> 7) & 1;
    // Packed pixels need four shades (a usage error otherwise).
    if (layout.Arrangement == TArrangement::Packed) layout.FourShades = true;
    return layout;
}

// The width made acceptable to the layout: whole bytes of rows, whole
// tiles, whole bytes of packed pixels, unless the layout pads them.
int AcceptedWidth(const TLayout& layout, int width) {
    if ((layout.Arrangement == TArrangement::Rows && !layout.PadRows) || layout.Arrangement == TArrangement::Tiles)
        return width / 8 * 8;
    if (layout.Arrangement == TArrangement::Packed && !layout.PadRows) return width / 4 * 4;
    return width;
}

// Whether bytes hold padding bits, which decoding ignores and packing writes
// as the layout's own.
bool HasPadding(const TLayout& layout, int width, int height) {
    switch (layout.Arrangement) {
        case TArrangement::Rows: return width % 8 != 0;
        case TArrangement::Packed: return width % 4 != 0;
        case TArrangement::Pages: return height % 8 != 0;
        case TArrangement::Tiles: return false;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const TLayout layout = LayoutOf(data[0]);
    const int width = AcceptedWidth(layout, 1 + (data[1] | (data[2] << 8)) % 600);
    const std::span<const std::uint8_t> rest(data + 3, size - 3);
    // Pages (unless padded) and tiles come 8 rows at a time; any other layout
    // takes any height.
    const bool wholePages = layout.Arrangement == TArrangement::Pages && !layout.PadRows;
    const int step = wholePages || layout.Arrangement == TArrangement::Tiles ? 8 : 1;
    int height = 0;
    while (width > 0 && LayoutSize(layout, width, height + step) <= rest.size()) height += step;
    if (LayoutSizeRefusal(layout, width, height)) std::abort();
    const std::span<const std::uint8_t> bytes = rest.first(LayoutSize(layout, width, height));

    const std::vector<std::uint8_t> gray = DecodeLayout(layout, width, height, bytes);
    if (gray.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) std::abort();
    for (const std::uint8_t v : gray) {
        const bool level = v == GrayOfColour(0, layout.FourShades) || v == GrayOfColour(1, layout.FourShades) ||
                           v == GrayOfColour(2, layout.FourShades) || v == GrayOfColour(3, layout.FourShades);
        if (!level) std::abort();
    }

    // Packed again from 24-bit rows, as the converter gives them.
    std::vector<std::uint8_t> packed(bytes.size());
    TLayoutPacker packer(layout, width, height, packed);
    std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            std::fill_n(bgr.begin() + 3 * x, 3, gray[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]);
        packer.PackRow(bgr.data());
    }
    if (HasPadding(layout, width, height) ? DecodeLayout(layout, width, height, packed) != gray
                                  : !std::equal(packed.begin(), packed.end(), bytes.begin()))
        std::abort();
    return 0;
}
