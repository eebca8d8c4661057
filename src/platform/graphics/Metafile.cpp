#include "Metafile.h"

#include <limits>

#include "ByteReader.h"
#include "Exceptions.h"

namespace granulon {

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::uint32_t kEnhMetaHeaderSize = 88;
constexpr std::int64_t kScreenPixelsPerInch = 96;

[[noreturn]] void Invalid() { throw EInvalidGraphic(Tr(kInvalidMetafileMessage)); }

// The 18-byte header every Windows metafile starts with (after the
// placeable header when there is one).
void CheckMetaHeader(ByteReader& in) {
    const std::uint16_t type = in.U16();  // 1: in memory, 2: on disk
    const std::uint16_t headerWords = in.U16();
    const std::uint16_t version = in.U16();
    in.Skip(12);  // size, object count, largest record, unused
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300)) Invalid();
}

int ToPixels(std::int64_t extent, std::int64_t unitsPerInch) {
    const std::int64_t pixels = (extent * kScreenPixelsPerInch + unitsPerInch / 2) / unitsPerInch;
    if (pixels > std::numeric_limits<int>::max()) Invalid();
    return static_cast<int>(pixels);
}

TGraphicSize CheckPlaceable(ByteReader& in) {
    // The checksum is the XOR of the ten 16-bit words before it.
    const std::size_t start = in.Position();
    std::uint16_t checksum = 0;
    for (int i = 0; i < 10; ++i) checksum = static_cast<std::uint16_t>(checksum ^ in.U16());
    in.Seek(start + 6);
    const std::int16_t left = in.I16(), top = in.I16(), right = in.I16(), bottom = in.I16();
    const std::uint16_t unitsPerInch = in.U16();
    in.Skip(4);
    if (in.U16() != checksum || unitsPerInch == 0 || right <= left || bottom <= top) Invalid();
    CheckMetaHeader(in);
    return {ToPixels(std::int64_t{right} - left, unitsPerInch), ToPixels(std::int64_t{bottom} - top, unitsPerInch)};
}

TGraphicSize CheckEnhanced(ByteReader& in, std::size_t fileSize) {
    in.Skip(4);  // record type
    const std::uint32_t recordSize = in.U32();
    in.Skip(16);  // bounds in device pixels
    const std::int64_t left = in.I32(), top = in.I32(), right = in.I32(), bottom = in.I32();
    const std::uint32_t signature = in.U32();
    in.Skip(kEnhMetaHeaderSize - 48);
    if (signature != kEmfSignature || recordSize < kEnhMetaHeaderSize || recordSize > fileSize || right < left ||
        bottom < top)
        Invalid();
    // The frame is in hundredths of a millimetre, 2540 to the inch.
    return {ToPixels(right - left, 2540), ToPixels(bottom - top, 2540)};
}

}  // namespace

TGraphicSize CheckMetafile(std::span<const std::uint8_t> file) {
    ByteReader in(file);
    const std::uint32_t first = in.U32();
    in.Seek(0);
    if (first == kPlaceableKey) return CheckPlaceable(in);
    if (first == kEmrHeader) return CheckEnhanced(in, file.size());
    CheckMetaHeader(in);
    return {};
}

}  // namespace granulon
