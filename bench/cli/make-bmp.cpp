// Writes a large 24-bit BMP for timing granulon-bin against other tools.
// The content mixes smooth gradients with noise, so every channel average
// occurs and no tool gains from long runs of equal pixels.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <string_view>

#include "Bitmap.h"
#include "BmpWriter.h"

namespace {

bool ParseSide(std::string_view text, int& side) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
    return error == std::errc{} && end == text.data() + text.size() && side > 0;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 0, height = 0;
    if (argc < 4 || !ParseSide(argv[1], width) || !ParseSide(argv[2], height)) {
        std::fprintf(stderr, "usage: granulon-make-bmp WIDTH HEIGHT OUTPUT.bmp...\n");
        return 2;
    }
    try {
        // Each output gets noise of its own; the files are written plainly,
        // without a flush each, so that thousands of frames come quickly.
        for (int output = 3; output < argc; ++output) {
            granulon::TBitmap bitmap;
            bitmap.SetSize(width, height);
            std::uint32_t state = 0x9E3779B9u + static_cast<std::uint32_t>(output);
            for (int y = 0; y < height; ++y) {
                std::uint8_t* row = bitmap.ScanLine(y);
                for (int x = 0; x < width; ++x, row += 3) {
                    // xorshift32: cheap, deterministic noise
                    state ^= state << 13;
                    state ^= state >> 17;
                    state ^= state << 5;
                    const unsigned noise = state & 63u;
                    row[0] = static_cast<std::uint8_t>((x * 255 / width + noise) & 255u);
                    row[1] = static_cast<std::uint8_t>((y * 255 / height + (noise >> 1)) & 255u);
                    row[2] = static_cast<std::uint8_t>(((x + y) & 255) ^ (state >> 24));
                }
            }
            const std::vector<std::uint8_t> bytes = granulon::EncodeBitmap24(bitmap);
            std::ofstream file(argv[output], std::ios::binary);
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!file.flush()) throw std::runtime_error(std::string("cannot write ") + argv[output]);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "granulon-make-bmp: %s\n", error.what());
        return 1;
    }
    return 0;
}
