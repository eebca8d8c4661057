// granulon-bin's JPEG reader under libFuzzer, from memory and as a stream,
// with the EXIF orientation applied as the converter reads it (a turned
// picture is held whole) and as stored: both must give the same size of
// picture, turned or not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "PictureReaders.h"
#include "ReadEveryRow.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto upright = granulon::ReadEveryRowBothWays(
        [](std::unique_ptr<granulon::TByteSource> source, std::int64_t maxPixels) {
            return granulon::OpenJpegRows(std::move(source), true, maxPixels);
        },
        {data, size});
    const auto stored = granulon::ReadEveryRowBothWays(
        [](std::unique_ptr<granulon::TByteSource> source, std::int64_t maxPixels) {
            return granulon::OpenJpegRows(std::move(source), false, maxPixels);
        },
        {data, size});
    if (upright.size() != stored.size()) std::abort();
    return 0;
}
