#pragma once
// Writes a picture of gray levels (one byte a pixel, rows top to bottom, as
// DecodeLayout gives them) as the file granulon-bin --decode produces: PNG
// (8-bit grayscale, through libspng), binary PGM, or a 24-bit BMP.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace granulon {

enum class TGrayPictureFormat { Png, Pgm, Bmp };

// By the name's extension, in any case: ".png", ".pgm", ".bmp"; nullopt otherwise.
std::optional<TGrayPictureFormat> GrayPictureFormatOf(const std::string& fileName);

// The whole file. `gray` holds width * height bytes. Raises EOutOfResources
// when the format cannot hold the size.
std::vector<std::uint8_t> EncodeGrayPicture(TGrayPictureFormat format, int width, int height,
                                            std::span<const std::uint8_t> gray);

// The most memory EncodeGrayPicture holds on the way to its file, and the
// file itself copied once, besides the gray picture: for a memory budget.
std::uint64_t GrayPictureMemory(TGrayPictureFormat format, int width, int height);

}  // namespace granulon
