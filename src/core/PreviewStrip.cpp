/*
 * Fills one row with black, dark, light and white runs whose lengths come from the clamped
 * positions.
 */
#include "PreviewStrip.h"

#include "ConversionSettings.h"

namespace granulon {

void FillPreviewRow(PreviewRow& row, bool fourShades, int p1, int p2, int p3) {
    constexpr int kStep = 6;  // one position = two pixels of three bytes
    p1 = std::clamp(p1, 0, 255);
    p2 = fourShades ? std::clamp(p2, p1, 255) : p1;
    p3 = fourShades ? std::clamp(p3, p2, 255) : p1;
    std::uint8_t* out = row.data();
    auto run = [&out](int steps, std::uint8_t value) {
        std::memset(out, value, static_cast<std::size_t>(steps * kStep));
        out += steps * kStep;
    };
    // The steps add up to 256, so 1536 bytes; with two shades the dark and light runs are empty.
    run(p1, gray::Black);
    run(p2 - p1, gray::Dark);
    run(p3 - p2, gray::Light);
    run(256 - p3, gray::White);
}

}  // namespace granulon
