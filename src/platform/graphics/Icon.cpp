/*
 * Checks an icon's directory and the first bytes of each image it lists, without decoding pixels.
 * ByteReader guards the directory reads; the images are read through raw pointers, so each entry's
 * range is checked first.
 */
#include "Icon.h"

#include <cstring>

#include "ByteReader.h"
#include "CheckedSize.h"
#include "Exceptions.h"

namespace granulon {

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic(Tr(kInvalidIconMessage)); }

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

}  // namespace

TGraphicSize CheckIcon(std::span<const std::uint8_t> file) {
    ByteReader in(file);
    const std::uint16_t reserved = in.U16();
    const std::uint16_t type = in.U16();
    const std::uint16_t count = in.U16();
    // Type 2 is a cursor, which this loader does not take for an icon.
    if (reserved != 0 || type != 1 || count == 0) Invalid();

    // 6 header bytes plus 16 per entry: with 2 entries, images may start at 38 or later.
    const std::uint64_t directoryEnd = 6 + std::uint64_t{count} * 16;
    const auto directory = in.Bytes(std::uint64_t{count} * 16);
    TGraphicSize size;
    for (unsigned i = 0; i < count; ++i) {
        const auto entry = directory.subspan(std::size_t{i} * 16, 16);
        const std::uint32_t bytes = Le32(entry.data() + 8);
        const std::uint32_t offset = Le32(entry.data() + 12);
        // The 8-byte minimum covers the signature comparison and the header size read below,
        // neither of which checks bounds itself.
        if (offset < directoryEnd || bytes < 8) Invalid();
        const auto end = CheckedAdd(offset, bytes);
        // Both fields are widened to 64 bits, so their sum cannot wrap back inside the file.
        if (!end || *end > file.size()) Invalid();
        // Each image is a DIB without file header, or a PNG stream.
        const std::uint8_t* image = file.data() + offset;
        static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        const std::uint32_t headerSize = Le32(image);
        if (std::memcmp(image, kPng, sizeof kPng) != 0 && headerSize != 12 && headerSize < 40) Invalid();
        if (i == 0) size = {entry[0] == 0 ? 256 : entry[0], entry[1] == 0 ? 256 : entry[1]};
    }
    return size;
}

}  // namespace granulon
