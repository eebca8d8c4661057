// The picture loader's decoders under libFuzzer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "DecodeEverything.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    granulon::DecodeEverything(std::span<const std::uint8_t>(data, size), granulon::kFuzzLimits);
    return 0;
}
