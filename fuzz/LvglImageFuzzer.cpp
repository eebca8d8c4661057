// --decode of an LVGL image under libFuzzer: the first byte picks v9 or v8,
// the rest is the file (RLE unpacked; LZ4 is the conversion's, not here).
// A refusal is an answer; a file read back holds a gray for each pixel of
// the size its header gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "LvglImages.h"

using namespace granulon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const TLvglVersion version = data[0] & 1 ? TLvglVersion::V8 : TLvglVersion::V9;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    TLvglDecoded decoded;
    if (DecodeLvglImage(file, version, nullptr, decoded) != TLvglRefusal::None) return 0;
    if (decoded.Gray.size() != static_cast<std::size_t>(decoded.Width) * static_cast<std::size_t>(decoded.Height))
        std::abort();
    const auto header = ReadLvglHeader(file, version);
    if (!header || header->Width != decoded.Width || header->Height != decoded.Height) std::abort();
    return 0;
}
