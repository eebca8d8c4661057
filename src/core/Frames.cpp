/*
 * Collects frames in one byte buffer with offsets and delays, reads frames back from a file, and
 * lays decoded frames out on a sheet. TFrameSet stores them plain or PackBits-compressed;
 * compressed frames differ in length, so the offsets tell where each ends. ReadFramesBin checks
 * the whole offset table before it unpacks anything. FrameSheetSize and FramesSideBySide share
 * SheetColumns, so measured and drawn sizes agree.
 */
#include "Frames.h"

#include <algorithm>
#include <stdexcept>

#include "PackBits.h"

namespace granulon {

namespace {

// The top byte is widened before its shift, since in an int a byte from 0x80 up would reach the
// sign bit. The caller makes sure that four bytes are there.
std::uint64_t Little32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint64_t{bytes[at + 3]} << 24);
}

}  // namespace

TFrameSet::TFrameSet(int width, int height, std::size_t frameBytes, TCompression compression)
    : width_(width), height_(height), frameBytes_(frameBytes), compression_(compression) {}

void TFrameSet::Add(std::span<const std::uint8_t> frame, int delayMs) {
    if (frame.size() != frameBytes_) throw std::invalid_argument("a frame of another size");
    if (compression_ == TCompression::PackBits) PackBitsAppend(frame, data_);
    else data_.insert(data_.end(), frame.begin(), frame.end());
    // Taken after the frame is stored, so the last offset is the end of the data so far.
    offsets_.push_back(data_.size());
    delaysMs_.push_back(delayMs);
}

void TFrameSet::Append(TFrameSet&& other) {
    if (other.width_ != width_ || other.height_ != height_ || other.frameBytes_ != frameBytes_ ||
        other.compression_ != compression_)
        throw std::invalid_argument("frames of another size or layout");
    animated_ = animated_ || other.animated_;
    if (Count() == 0) {
        data_ = std::move(other.data_);
        offsets_ = std::move(other.offsets_);
        delaysMs_ = std::move(other.delaysMs_);
        return;
    }
    // Read before the insert, as the other set's offsets move by the size held until now. Its
    // first offset is skipped because that position is already the last one here: with 10 bytes
    // held, 0, 4, 9 add 14 and 19.
    const std::uint64_t base = data_.size();
    data_.insert(data_.end(), other.data_.begin(), other.data_.end());
    for (std::size_t i = 1; i < other.offsets_.size(); ++i) offsets_.push_back(base + other.offsets_[i]);
    delaysMs_.insert(delaysMs_.end(), other.delaysMs_.begin(), other.delaysMs_.end());
}

TFramesRefusal ReadFramesBin(std::span<const std::uint8_t> file, std::size_t frameBytes, TCompression compression,
                             std::vector<std::uint8_t>& frames) {
    const std::uint64_t size = file.size();
    if (compression == TCompression::None) {
        if (file.empty() || file.size() % frameBytes != 0) return {TFramesFault::NotWholeFrames, size};
        frames.assign(file.begin(), file.end());
        return {};
    }
    if (file.size() < 8) return {TFramesFault::TooShortForOffsets, size};
    const std::uint64_t first = Little32(file, 0);
    // The table holds one offset per frame and one for the end, four bytes each, so the first
    // offset is also the table's length: 12 means 12 / 4 - 1 = 2 frames. Its upper bound keeps the
    // reads below inside the file.
    if (first % 4 != 0 || first < 8 || first > file.size()) return {TFramesFault::FirstOffset, size, 0, first};
    const auto count = static_cast<std::size_t>(first / 4 - 1);
    std::vector<std::uint64_t> offsets(count + 1);
    for (std::size_t i = 0; i <= count; ++i) {
        offsets[i] = Little32(file, 4 * i);
        if (offsets[i] < (i == 0 ? first : offsets[i - 1]) || offsets[i] > file.size())
            return {TFramesFault::OffsetOrder, size, i, offsets[i]};
    }
    if (offsets[count] != file.size()) return {TFramesFault::LastOffset, size, count, offsets[count]};
    frames.resize(count * frameBytes);
    for (std::size_t i = 0; i < count; ++i)
        if (!UnpackBits(file.subspan(static_cast<std::size_t>(offsets[i]),
                                     static_cast<std::size_t>(offsets[i + 1] - offsets[i])),
                        std::span<std::uint8_t>(frames).subspan(i * frameBytes, frameBytes)))
            return {TFramesFault::FrameUnpack, size, i};
    return {};
}

std::size_t SheetColumns(std::size_t count, int width) {
    const auto w = static_cast<std::size_t>(std::max(width, 1));
    // At least one column, even for no frames or a very wide one, so callers can divide by it.
    return std::max<std::size_t>(
        1, std::min<std::size_t>({count, kSheetColumns, static_cast<std::size_t>(kMostSheetWidth) / w}));
}

TFrameSheetSize FrameSheetSize(std::size_t count, int width, int height) {
    const std::size_t columns = SheetColumns(count, width);
    // Rounds up: 5 frames in 2 columns give 3 rows.
    const std::size_t rows = (count + columns - 1) / columns;
    return {static_cast<std::int64_t>(columns) * width, static_cast<std::int64_t>(rows) * height};
}

TFrameSheet FramesSideBySide(std::span<const std::uint8_t> frames, std::size_t count, int width, int height) {
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    if (frames.size() != count * w * h) throw std::invalid_argument("frames of another size");
    const std::size_t columns = SheetColumns(count, width);
    const std::size_t rows = (count + columns - 1) / columns;
    TFrameSheet sheet;
    sheet.Width = static_cast<int>(columns * w);
    sheet.Height = static_cast<int>(rows * h);
    // Cells left over in the last row stay white.
    sheet.Gray.assign(columns * w * rows * h, 255);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* frame = frames.data() + i * w * h;
        // With 2 columns of 10 x 4 frames, frame 3 starts at 1 * 4 * 2 * 10 + 1 * 10 = 90, which
        // is x = 10, y = 4.
        std::uint8_t* corner = sheet.Gray.data() + (i / columns) * h * columns * w + (i % columns) * w;
        for (std::size_t y = 0; y < h; ++y) std::copy_n(frame + y * w, w, corner + y * columns * w);
    }
    return sheet;
}

}  // namespace granulon
