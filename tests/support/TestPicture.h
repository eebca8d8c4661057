#pragma once
// A picture that keeps its rows bottom-up with filler bytes after each row,
// so a core routine that assumed contiguous top-down rows, or touched the
// filler, is caught.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace granulon::test {

class BottomUpPicture {
public:
    static constexpr int kFiller = 5;
    static constexpr std::uint8_t kFillerByte = 0xA5;

    BottomUpPicture(int width, int height)
        : width_(width), height_(height), stride_(3 * width + kFiller),
          bytes_(static_cast<std::size_t>(stride_) * height, kFillerByte) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint8_t* ScanLine(int y) { return bytes_.data() + Offset(y); }
    const std::uint8_t* ScanLine(int y) const { return bytes_.data() + Offset(y); }

    void SetPixel(int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        std::uint8_t* p = ScanLine(y) + 3 * x;
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    void SetGray(int x, int y, std::uint8_t v) { SetPixel(x, y, v, v, v); }
    // Fills row y from gray values, left to right.
    void SetGrayRow(int y, std::initializer_list<int> values) {
        int x = 0;
        for (int v : values) SetGray(x++, y, static_cast<std::uint8_t>(v));
    }

    bool FillerIntact() const {
        for (int y = 0; y < height_; ++y)
            for (int i = 0; i < kFiller; ++i)
                if (ScanLine(y)[3 * width_ + i] != kFillerByte) return false;
        return true;
    }

private:
    std::size_t Offset(int y) const {
        return static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(stride_);
    }
    int width_, height_, stride_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace granulon::test
