// granulon-bin's netpbm reader under libFuzzer, from memory and as a stream.
#include <cstddef>
#include <cstdint>

#include "PictureReaders.h"
#include "ReadEveryRow.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    granulon::ReadEveryRowBothWays(granulon::OpenPnmRows, {data, size});
    return 0;
}
