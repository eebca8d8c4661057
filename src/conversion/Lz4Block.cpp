/*
 * Packs and unpacks LZ4 raw blocks through liblz4, and hands the two functions out through the
 * getters at the end. Each direction sizes its buffer before the call: packing by LZ4's worst
 * case, unpacking by the size the caller states. A failure to pack throws, while a block that does
 * not unpack gives nullopt.
 */
#include "Lz4Block.h"

#include <limits>
#include <stdexcept>

#if defined(GRANULON_LZ4)
#include <lz4.h>
#endif

namespace granulon {

#if defined(GRANULON_LZ4)

namespace {

std::vector<std::uint8_t> CompressBlock(std::span<const std::uint8_t> bytes) {
    // An LVGL image's data is at most 65535 rows of 65535 bytes and a
    // palette, under LZ4's limit of about 2 GB a block, but a caller is
    // not trusted with that.
    if (bytes.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE))
        throw std::length_error("the data passes LZ4's largest block");
    const int size = static_cast<int>(bytes.size());
    // The worst case leaves room for bytes that do not compress; the vector is cut to the written
    // length below.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(LZ4_compressBound(size)));
    const int written = LZ4_compress_default(reinterpret_cast<const char*>(bytes.data()),
                                             reinterpret_cast<char*>(out.data()), size, static_cast<int>(out.size()));
    if (written <= 0) throw std::runtime_error("LZ4 could not compress the data");
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<std::vector<std::uint8_t>> DecompressBlock(std::span<const std::uint8_t> block, std::size_t size) {
    constexpr auto kMost = static_cast<std::size_t>(std::numeric_limits<int>::max());
    // liblz4 takes its lengths as int, so a larger one would not survive the casts below.
    if (block.size() > kMost || size > kMost) return std::nullopt;
    std::vector<std::uint8_t> out(size);
    const int made =
        LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(out.data()),
                            static_cast<int>(block.size()), static_cast<int>(size));
    // A raw block does not record its unpacked length, so one that makes 90 bytes where 100 were
    // stated is refused too.
    if (made < 0 || static_cast<std::size_t>(made) != size) return std::nullopt;
    return out;
}

}  // namespace

TLz4Compressor Lz4Compressor() { return CompressBlock; }
TLz4Decompressor Lz4Decompressor() { return DecompressBlock; }

#else

TLz4Compressor Lz4Compressor() { return nullptr; }
TLz4Decompressor Lz4Decompressor() { return nullptr; }

#endif

}  // namespace granulon
