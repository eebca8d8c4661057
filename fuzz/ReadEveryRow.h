#pragma once
// What the row readers' fuzz targets run: a reader over the input held in
// memory, and again over the same bytes as a stream that comes in pieces of
// the sizes the input's length picks, as standard input does. Refusals are
// the reader's exceptions (Exception); anything else (a crash, a sanitizer
// report, another exception type, two different pictures) is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "ByteSource.h"
#include "Exceptions.h"
#include "PictureReaders.h"
#include "PictureRows.h"

namespace granulon {

// A lower size limit keeps each run fast (a few kB of deflate data make
// megapixels); the checks are the same, and a row may still be 65535 wide.
inline constexpr std::int64_t kFuzzPixels = std::int64_t{1} << 16;

// At most this many frames of an animation are read; the rest of the
// animation repeats what these already reach.
inline constexpr int kFuzzFrames = 16;

// Every row, one after another, of every frame when the reader gives
// frames, or nothing when the reader refuses. `open(source, maxPixels)`.
template <class TOpen>
std::vector<std::uint8_t> ReadEveryRow(TOpen open, std::unique_ptr<TByteSource> source) {
    try {
        const auto rows = open(std::move(source), kFuzzPixels);
        if (rows->Width() < 0 || rows->Height() < 0 || std::int64_t{rows->Width()} * rows->Height() > kFuzzPixels)
            std::abort();
        const std::size_t rowBytes = 3 * static_cast<std::size_t>(rows->Width());
        const std::size_t frameBytes = rowBytes * static_cast<std::size_t>(rows->Height());
        std::vector<std::uint8_t> picture;
        for (int frame = 0; frame < kFuzzFrames; ++frame) {
            picture.resize(picture.size() + frameBytes);
            std::uint8_t* const start = picture.data() + picture.size() - frameBytes;
            for (int y = 0; y < rows->Height(); ++y) rows->ReadRow(start + rowBytes * static_cast<std::size_t>(y));
            if constexpr (std::is_base_of_v<TPictureFrames, typename decltype(rows)::element_type>) {
                if (rows->DelayMs() < 0) std::abort();
                if (!rows->NextFrame()) break;
            } else {
                break;
            }
        }
        // A marker byte tells an accepted picture without pixels from a refusal.
        picture.push_back(1);
        return picture;
    } catch (const Exception&) {
        return {};
    }
}

// The picture, as ReadEveryRow gives it, read both ways.
template <class TOpen>
std::vector<std::uint8_t> ReadEveryRowBothWays(TOpen open, std::span<const std::uint8_t> bytes) {
    const auto inMemory = ReadEveryRow(open, MemorySource({bytes.begin(), bytes.end()}));
    const std::size_t piece = 1 + bytes.size() % 7;
    std::size_t at = 0;
    const auto streamed =
        ReadEveryRow(open, StreamSource(
                               [&](std::span<std::uint8_t> into) {
                                   const std::size_t n = std::min({into.size(), piece, bytes.size() - at});
                                   if (n > 0) std::memcpy(into.data(), bytes.data() + at, n);
                                   at += n;
                                   return n;
                               },
                               bytes.size()));
    if (inMemory != streamed) std::abort();
    return inMemory;
}

}  // namespace granulon
