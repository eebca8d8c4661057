#include "OrientedRows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "CheckedSize.h"
#include "LargeMemory.h"

namespace granulon {

TOrientation TOrientation::FromExif(int tag) {
    switch (tag) {
        case 2: return {false, true, false};
        case 3: return {false, true, true};
        case 4: return {false, false, true};
        case 5: return {true, false, false};
        case 6: return {true, false, true};
        case 7: return {true, true, true};
        case 8: return {true, true, false};
        default: return {};
    }
}

namespace {

class OrientedRows final : public TPictureRows {
public:
    OrientedRows(std::unique_ptr<TPictureRows> rows, TOrientation orientation)
        : rows_(std::move(rows)), orientation_(orientation) {}

    int Width() const override { return orientation_.Transpose ? rows_->Height() : rows_->Width(); }
    int Height() const override { return orientation_.Transpose ? rows_->Width() : rows_->Height(); }

    bool DecodeScaled(int denominator) override { return y_ == 0 && rows_->DecodeScaled(denominator); }

    // A turn other than a mirror holds the stored picture, 3 bytes a pixel.
    std::uint64_t WholePictureBytes() const override {
        const bool whole = orientation_.Transpose || orientation_.MirrorY;
        return rows_->WholePictureBytes() +
               (whole ? 3 * static_cast<std::uint64_t>(rows_->Width()) * static_cast<std::uint64_t>(rows_->Height())
                      : 0);
    }

    void ReadRow(std::uint8_t* bgr) override {
        if (y_ >= Height()) throw std::logic_error("more rows than the picture has");
        const std::size_t w = static_cast<std::size_t>(rows_->Width());
        const std::size_t h = static_cast<std::size_t>(rows_->Height());
        const std::size_t y = static_cast<std::size_t>(y_++);
        if (!orientation_.Transpose && !orientation_.MirrorY) {
            // Mirrored left and right only: the stored row, reversed.
            row_.resize(3 * w);
            rows_->ReadRow(row_.data());
            Mirror(row_.data(), bgr, w);
            return;
        }
        if (!picture_) ReadWhole(w, h);
        if (!orientation_.Transpose) {
            const std::uint8_t* row = picture_.get() + 3 * w * (h - 1 - y);
            if (orientation_.MirrorX) Mirror(row, bgr, w);
            else std::copy(row, row + 3 * w, bgr);
            return;
        }
        // Row y of the turned picture is column u of the stored one, read
        // down or up. Columns are gathered kBlock at a time, so that each
        // stored row is visited once per block rather than once per column.
        if (y % kBlock == 0) GatherColumns(y, w, h);
        const std::uint8_t* row = block_.data() + 3 * h * (y % kBlock);
        std::copy(row, row + 3 * h, bgr);
    }

private:
    static void Mirror(const std::uint8_t* from, std::uint8_t* to, std::size_t width) {
        for (std::size_t x = 0; x < width; ++x)
            std::copy(from + 3 * (width - 1 - x), from + 3 * (width - x), to + 3 * x);
    }

    // Turned rows y to y + kBlock - 1 into block_.
    void GatherColumns(std::size_t y, std::size_t w, std::size_t h) {
        const std::size_t count = std::min<std::size_t>(kBlock, static_cast<std::size_t>(Height()) - y);
        block_.resize(3 * h * kBlock);
        for (std::size_t x = 0; x < h; ++x) {
            const std::size_t v = orientation_.MirrorY ? h - 1 - x : x;
            const std::uint8_t* stored = picture_.get() + 3 * w * v;
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t u = orientation_.MirrorX ? w - 1 - (y + i) : y + i;
                std::copy(stored + 3 * u, stored + 3 * u + 3, block_.data() + 3 * (h * i + x));
            }
        }
    }

    // Left uninitialised and on fresh pages: the rows fill it as they come,
    // so that a file cut short fails having touched only the rows it gave.
    // (new[] without (): what make_unique_for_overwrite does, which
    // emscripten's standard library lacks.)
    void ReadWhole(std::size_t w, std::size_t h) {
        try {
            picture_ = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[3 * w * h]);
        } catch (const std::bad_alloc&) {
            ThrowPictureTooLarge(static_cast<std::int64_t>(w), static_cast<std::int64_t>(h));
        }
        AdviseHugePages(picture_.get(), 3 * w * h);
        for (std::size_t y = 0; y < h; ++y) rows_->ReadRow(picture_.get() + 3 * w * y);
    }

    std::unique_ptr<TPictureRows> rows_;
    TOrientation orientation_;
    int y_ = 0;
    std::vector<std::uint8_t> row_;            // mirroring only
    std::unique_ptr<std::uint8_t[]> picture_;  // every other turn: the stored picture
    static constexpr std::size_t kBlock = 16;
    std::vector<std::uint8_t> block_;  // turned on their side: kBlock turned rows
};

}  // namespace

std::unique_ptr<TPictureRows> Oriented(std::unique_ptr<TPictureRows> rows, TOrientation orientation) {
    if (orientation.IsIdentity()) return rows;
    return std::make_unique<OrientedRows>(std::move(rows), orientation);
}

}  // namespace granulon
