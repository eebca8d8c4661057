// --decode's reading of a C header under libFuzzer: any text gives arrays
// or none, and the bytes of one or a refusal, never a crash; an array read
// as numbers with its closing brace has values that its text holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "CArrays.h"
#include "Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<granulon::TCArray> arrays = granulon::CArraysIn(text);
    for (const granulon::TCArray& array : arrays)
        if (array.Name.empty() || text.find(array.Name) == std::string_view::npos || array.Values.size() > size)
            std::abort();
    try {
        std::string chosen;
        const std::vector<std::uint8_t> bytes = granulon::CArrayBytes(arrays, "picture", chosen);
        if (bytes.size() > size) std::abort();
    } catch (const granulon::Exception&) {
    }
    return 0;
}
