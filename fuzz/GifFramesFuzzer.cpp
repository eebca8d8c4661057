// granulon-bin's GIF reader under libFuzzer: every frame composited (up to
// a limit), from memory and as a stream; the first frame alone must be the
// still picture's reader's picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PictureReaders.h"
#include "ReadEveryRow.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto frames = granulon::ReadEveryRowBothWays(
        [](std::unique_ptr<granulon::TByteSource> source, std::int64_t most) {
            return granulon::OpenGifFrames(std::move(source), most);
        },
        {data, size});
    const auto still =
        granulon::ReadEveryRowBothWays([](std::unique_ptr<granulon::TByteSource> source,
                                          std::int64_t most) { return granulon::OpenGifRows(std::move(source), most); },
                                       {data, size});
    // The still picture is the first frame (its marker byte aside).
    if (!frames.empty() && !still.empty() &&
        (still.size() > frames.size() || std::memcmp(still.data(), frames.data(), still.size() - 1) != 0))
        std::abort();
    return 0;
}
