#pragma once
// PNG files built field by field, like the BMP builder: any colour type,
// bit depth, palette, tRNS chunk and Adam7 interlacing, with the image data
// in stored (uncompressed) deflate blocks so a test controls every byte.
#include <cstdint>
#include <string>
#include <vector>

namespace granulon::test {

struct PngFields {
    std::uint32_t width = 1, height = 1;
    std::uint8_t bitDepth = 8;
    std::uint8_t colorType = 2;  // 0 gray, 2 RGB, 3 palette, 4 gray + alpha, 6 RGBA
    bool interlaced = false;
    std::vector<std::uint8_t> palette;  // RGB triples (PLTE); empty: no PLTE chunk
    std::vector<std::uint8_t> trns;     // the tRNS chunk's data; empty: none
    // Sample values, row by row, channels of each pixel in the file's order.
    std::vector<std::uint16_t> samples;
    // Whole chunks (PngChunk) put before and after the IDAT chunk.
    std::vector<std::vector<std::uint8_t>> before, after;
    // The IDAT chunk's data as given, instead of the samples compressed.
    std::vector<std::uint8_t> imageData;
    bool end = true;  // the IEND chunk
};

int PngChannels(std::uint8_t colorType);

std::vector<std::uint8_t> BuildPng(const PngFields& fields);

// A chunk with its length and CRC, to splice into a file.
std::vector<std::uint8_t> PngChunk(const std::string& type, const std::vector<std::uint8_t>& data);

}  // namespace granulon::test
