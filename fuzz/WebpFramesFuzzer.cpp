// granulon-bin's WebP reader under libFuzzer: every frame of an animation
// (up to a limit) and the still picture, from memory and as a stream.
#include <cstddef>
#include <cstdint>

#include "PictureReaders.h"
#include "ReadEveryRow.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    granulon::ReadEveryRowBothWays([](std::unique_ptr<granulon::TByteSource> source,
                                      std::int64_t most) { return granulon::OpenWebpFrames(std::move(source), most); },
                                   {data, size});
    granulon::ReadEveryRowBothWays([](std::unique_ptr<granulon::TByteSource> source,
                                      std::int64_t most) { return granulon::OpenWebpRows(std::move(source), most); },
                                   {data, size});
    return 0;
}
