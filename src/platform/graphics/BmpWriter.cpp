#include "BmpWriter.h"

#include <cstring>
#include <limits>
#include <span>

#include "Exceptions.h"
#include "Files.h"

namespace granulon {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize;
// 72 dots per inch, what most tools write when the resolution is unknown.
constexpr std::uint32_t kPixelsPerMeter = 2835;

void Put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> Encode(const TBitmap& bitmap) {
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    const std::size_t stride = TBitmap::StrideFor(width, TPixelFormat::pf24bit);
    const std::size_t pixelBytes = stride * static_cast<std::size_t>(height);
    // The header stores sizes in 32 bits; TBitmap's own limits keep real
    // pictures far below this, but the format must never be written wrong.
    if (pixelBytes > std::numeric_limits<std::uint32_t>::max() - kPixelOffset)
        throw EOutOfResources(Tr("picture too large for the BMP format"));
    const std::size_t fileSize = kPixelOffset + pixelBytes;

    std::vector<std::uint8_t> out(fileSize, 0);  // zero also fills the row padding
    std::uint8_t* h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, static_cast<std::uint32_t>(fileSize));
    Put32(h + 10, static_cast<std::uint32_t>(kPixelOffset));
    std::uint8_t* info = h + kFileHeaderSize;
    Put32(info + 0, static_cast<std::uint32_t>(kInfoHeaderSize));
    Put32(info + 4, static_cast<std::uint32_t>(width));
    Put32(info + 8, static_cast<std::uint32_t>(height));  // positive: bottom-up
    Put16(info + 12, 1);                                  // planes
    Put16(info + 14, 24);                                 // bits per pixel
    Put32(info + 16, 0);                                  // BI_RGB
    Put32(info + 20, static_cast<std::uint32_t>(pixelBytes));
    Put32(info + 24, kPixelsPerMeter);
    Put32(info + 28, kPixelsPerMeter);

    // Only the pixel bytes are copied: whatever lies in the bitmap's own
    // row padding is not part of the picture.
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    std::uint8_t* pixels = h + kPixelOffset;
    for (int y = 0; y < height; ++y) {
        const std::size_t fileRow = static_cast<std::size_t>(height - 1 - y);
        if (rowBytes > 0) std::memcpy(pixels + fileRow * stride, bitmap.ScanLine(y), rowBytes);
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> EncodeBitmap24(const TBitmap& bitmap) {
    if (bitmap.PixelFormat() == TPixelFormat::pf24bit) return Encode(bitmap);
    TBitmap converted;
    converted.Assign(bitmap);
    converted.SetPixelFormat(TPixelFormat::pf24bit);
    return Encode(converted);
}

void SaveBitmapToFile(const TBitmap& bitmap, const std::string& fileName) {
    const std::vector<std::uint8_t> bytes = EncodeBitmap24(bitmap);
    WriteFileAtomically(fileName, std::span<const std::uint8_t>(bytes));
}

}  // namespace granulon
