#pragma once
// Many frames of one size in one output (--frames): the frames' bytes in a
// layout, one after another, each PackBits-packed when asked, with where
// each starts and how long it shows. The files are made from it by
// FramesFile (OutputFormats.h); a .bin of frames is read back here.
//
// A .bin of frames is the frames' bytes one after another. Packed, it
// starts with frames + 1 offsets, 32-bit little-endian, counted from the
// file's first byte: frame i is the bytes from offset i up to offset i + 1,
// so the first offset, 4 x (frames + 1), tells the count and the last one
// is the file's size.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

namespace granulon {

// PackBits packs frames; RLE and LZ4 are LVGL's own image compressions.
enum class TCompression { None, PackBits, Rle, Lz4 };

// The most frames one output holds, a sheet's cells counted one by one, and
// the most a .bin of frames is read back with.
inline constexpr std::size_t kMaxFrames = 65536;

class TFrameSet {
public:
    TFrameSet() = default;
    // Frames of width x height pixels, frameBytes bytes each in their layout.
    TFrameSet(int width, int height, std::size_t frameBytes, TCompression compression);

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::size_t FrameBytes() const { return frameBytes_; }  // one frame, unpacked
    TCompression Compression() const { return compression_; }
    std::size_t Count() const { return delaysMs_.size(); }
    // Whether a frame came from an animation: only then do the delays mean
    // anything to a player (a still picture's frames count 0 ms).
    bool Animated() const { return animated_; }
    std::span<const int> DelaysMs() const { return delaysMs_; }
    // The frames' bytes, packed or not, one after another.
    std::span<const std::uint8_t> Data() const { return data_; }
    // Count() + 1 offsets into Data(): frame i is [offset i, offset i + 1).
    std::span<const std::uint64_t> Offsets() const { return offsets_; }

    // Adds a frame of FrameBytes() bytes, packed when the set is.
    void Add(std::span<const std::uint8_t> frame, int delayMs);
    void MarkAnimated() { animated_ = true; }
    // Appends the frames of another set of the same size, layout and
    // compression, taking its bytes when this one is still empty.
    void Append(TFrameSet&& other);

private:
    int width_ = 0, height_ = 0;
    std::size_t frameBytes_ = 0;
    TCompression compression_ = TCompression::None;
    bool animated_ = false;
    std::vector<std::uint8_t> data_;
    std::vector<std::uint64_t> offsets_{0};
    std::vector<int> delaysMs_;
};

// Why bytes are not a .bin of frames; the words are the caller's
// (conversion). FileBytes is the file's size; Index and Offset name the
// offset (or the frame) at fault.
enum class TFramesFault { None, NotWholeFrames, TooShortForOffsets, FirstOffset, OffsetOrder, LastOffset, FrameUnpack };
struct TFramesRefusal {
    TFramesFault Fault = TFramesFault::None;
    std::uint64_t FileBytes = 0;
    std::uint64_t Index = 0;
    std::uint64_t Offset = 0;
};

// The frames a .bin of frames holds, unpacked, frameBytes each, one after
// another; the count is the file's (above). Returns why the bytes are not
// such a file, or Fault None with `frames` filled.
TFramesRefusal ReadFramesBin(std::span<const std::uint8_t> file, std::size_t frameBytes, TCompression compression,
                             std::vector<std::uint8_t>& frames);

// Frames of gray levels (width x height bytes each, one after another) laid
// side by side on one picture for a preview: left to right, at most
// kSheetColumns a row (fewer when the row would pass kMostSheetWidth), rows
// top to bottom; the places after the last frame white.
inline constexpr int kSheetColumns = 16;
inline constexpr int kMostSheetWidth = 65535;
struct TFrameSheet {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Gray;
};
// The sheet's size alone, 64 bits a side, for a check before it is made.
struct TFrameSheetSize {
    std::int64_t Width = 0, Height = 0;
};
TFrameSheetSize FrameSheetSize(std::size_t count, int width, int height);
TFrameSheet FramesSideBySide(std::span<const std::uint8_t> frames, std::size_t count, int width, int height);
// How many frames of that width such a sheet lays in a row.
std::size_t SheetColumns(std::size_t count, int width);

}  // namespace granulon
