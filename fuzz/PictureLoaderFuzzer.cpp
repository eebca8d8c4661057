// Feeds arbitrary bytes to every decoder behind TPicture. A decoder may
// refuse the input with an Exception; anything else (a crash, a sanitizer
// report, another exception type, a broken result) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "BmpDecoder.h"
#include "Exceptions.h"
#include "Icon.h"
#include "Metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace granulon;
    const std::span<const std::uint8_t> bytes(data, size);

    // A lower size limit keeps each run fast; the checks around it are the same.
    try {
        TBitmap bitmap = DecodeBmp(bytes, BmpLimits{.maxPixels = std::int64_t{1} << 20});
        const int bits = BitsPerPixel(bitmap.PixelFormat());
        if (bits <= 8 && bitmap.Palette().size() != (std::size_t{1} << bits)) std::abort();
        // Converting reads every pixel, so a row left short would show here.
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        if (bitmap.PixelFormat() != TPixelFormat::pf24bit) std::abort();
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
    return 0;
}
