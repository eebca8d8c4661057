#pragma once
// Feeds bytes to every decoder behind TPicture. A decoder may refuse the
// input with an Exception; anything else (a crash, a sanitizer report,
// another exception type, a broken result) is a finding. The fuzz target and
// the regression test run exactly this, so a kept input replays the finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "BmpDecoder.h"
#include "ByteSource.h"
#include "Exceptions.h"
#include "Icon.h"
#include "Metafile.h"

namespace granulon {

// A lower size limit keeps each run fast; the checks are the same.
inline constexpr BmpLimits kFuzzLimits{.maxPixels = std::int64_t{1} << 20};

inline void DecodeEverything(std::span<const std::uint8_t> bytes, const BmpLimits& limits) {
    try {
        TBitmap bitmap = DecodeBmp(bytes, limits);
        const int bits = BitsPerPixel(bitmap.PixelFormat());
        if (bits <= 8 && bitmap.Palette().size() != (std::size_t{1} << bits)) std::abort();
        // Converting reads every pixel, so a row left short would show here.
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        if (bitmap.PixelFormat() != TPixelFormat::pf24bit) std::abort();
        // Row by row, the same picture: the headers were accepted once, so
        // they must be again. Only pixel data cut short, which the desktop
        // program tolerates, may be refused, and then from the first row on.
        std::unique_ptr<TPictureRows> rows;
        std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(bitmap.Width()));
        try {
            rows = OpenBmpRows(MemorySource({bytes.begin(), bytes.end()}), limits);
            if (rows->Width() != bitmap.Width() || rows->Height() != bitmap.Height()) std::abort();
            if (bitmap.Height() > 0) rows->ReadRow(row.data());
        } catch (const EInvalidGraphic& e) {
            if (!std::string_view(e.what()).starts_with("damaged bitmap file: the file ends too early, ")) std::abort();
            rows.reset();
        }
        for (int y = 0; rows && y < bitmap.Height(); ++y) {
            if (y > 0) rows->ReadRow(row.data());
            if (!row.empty() && std::memcmp(row.data(), bitmap.ScanLine(y), row.size()) != 0) std::abort();
        }
    } catch (const Exception&) {
    }
    try {
        CheckIcon(bytes);
    } catch (const Exception&) {
    }
    try {
        CheckMetafile(bytes);
    } catch (const Exception&) {
    }
}

}  // namespace granulon
