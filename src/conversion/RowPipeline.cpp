#include "RowPipeline.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Dithering.h"
#include "Reduction.h"

namespace granulon {

void TGrayTally::Add(const TGrayTally& other) {
    for (std::size_t g = 0; g < Grays.size(); ++g) Grays[g] += other.Grays[g];
    Light += other.Light;
    Pixels += other.Pixels;
}

bool IsLightPhotograph(const TGrayTally& tally, DitherMethod dither) {
    constexpr int kPhotographGrays = 32;
    if (tally.Pixels == 0 || 2 * tally.Light <= tally.Pixels) return false;
    if (dither != DitherMethod::None) return true;
    int grays = 0;
    for (const std::uint64_t count : tally.Grays)
        if (1000 * count >= tally.Pixels) ++grays;
    return grays >= kPhotographGrays;
}

void ReduceRows(TPictureRows& rows, int height, const TConversionRequest& request, TLayoutPacker* packer,
                std::uint8_t* gray, TGrayTally* tally) {
    const int width = rows.Width();
    const auto w = static_cast<std::size_t>(width);
    // Error diffusion runs fastest on blocks of kBlockRows rows. The other
    // methods take a few rows at a time and go through them one by one, each
    // reduced and packed while it is in the cache; the reader's buffer stays
    // small, and fresh memory is dear.
    const bool inBlocks = DiffusesErrors(request.Dither);
    const int turn = inBlocks ? RowDitherer::kBlockRows : 8;
    RowDitherer dither(request.Dither, request.Levels, width);
    // With a tally, the pixels of each channel sum (no division a pixel),
    // made grays once at the end.
    std::vector<std::uint64_t> sums(tally ? 766 : 0);
    // A share is all a tally needs: about a million pixels of every picture,
    // evenly spread rows (every one of a picture up to that size).
    const int tallyStep =
        static_cast<int>(std::max<std::int64_t>(1, std::int64_t{width} * height / (std::int64_t{1} << 20)));
    std::vector<std::uint8_t> buffer;  // for a reader that lends no rows
    std::vector<std::uint8_t*> read;
    for (int y = 0; y < height;) {
        const int count = std::min(turn, height - y);
        std::span<std::uint8_t* const> block = rows.LendRows(count);
        if (block.empty()) {
            if (buffer.empty()) {
                buffer.resize(static_cast<std::size_t>(turn) * 3 * w);
                for (int r = 0; r < turn; ++r) read.push_back(buffer.data() + 3 * w * static_cast<std::size_t>(r));
            }
            block = std::span<std::uint8_t* const>(read.data(), static_cast<std::size_t>(count));
            for (std::uint8_t* row : block) rows.ReadRow(row);
        }
        const std::size_t group = inBlocks ? block.size() : 1;
        for (std::size_t first = 0; first < block.size(); first += group) {
            const std::span<std::uint8_t* const> rowsNow = block.subspan(first, group);
            if (request.Gray != TGrayRule::Mean)
                for (std::uint8_t* row : rowsNow) GrayRuleRow(request.Gray, row, width);
            auto tallied = [&](std::size_t r) { return tally && (y + static_cast<int>(r)) % tallyStep == 0; };
            for (std::size_t r = 0; r < rowsNow.size(); ++r)
                if (tallied(r)) {
                    const std::uint8_t* row = rowsNow[r];
                    for (std::size_t x = 0; x < w; ++x) ++sums[row[3 * x] + row[3 * x + 1] + row[3 * x + 2]];
                }
            dither(rowsNow.data(), static_cast<int>(rowsNow.size()));
            for (std::size_t r = 0; r < rowsNow.size(); ++r)
                if (tallied(r)) {
                    const std::uint8_t* row = rowsNow[r];
                    for (std::size_t x = 0; x < w; ++x) tally->Light += row[3 * x] > 128;
                    tally->Pixels += w;
                }
            for (const std::uint8_t* row : rowsNow) {
                if (packer) packer->PackRow(row);
                if (gray) {
                    std::uint8_t* out = gray + w * static_cast<std::size_t>(y);
                    for (std::size_t x = 0; x < w; ++x) out[x] = row[3 * x];
                }
                ++y;
            }
        }
    }
    for (std::size_t sum = 0; sum < sums.size(); ++sum) tally->Grays[sum / 3] += sums[sum];
}

namespace {

// Each part of a big picture is converted on a thread of its own; a part has
// at least this many pixels, so that a thread always has work worth its start.
constexpr std::int64_t kPartPixels = std::int64_t{1} << 20;

// Where the parts of the picture start: rows that are multiples of 8, so
// that each part starts a page, a row of tiles and a turn of the ordered
// dither's matrix, and its bytes are those of one run over every row. One
// part when the request has one thread, when the method carries errors from
// row to row, or when the reader cannot give rows from further down.
std::vector<std::unique_ptr<TPictureRows>> PartReaders(TPictureRows& rows, const TConversionRequest& request,
                                                       std::vector<int>& starts) {
    const int height = rows.Height();
    const std::int64_t pixels = std::int64_t{rows.Width()} * height;
    const auto parts = DiffusesErrors(request.Dither)
                           ? 1
                           : std::clamp<std::int64_t>(std::min<std::int64_t>(pixels / kPartPixels, height / 8), 1,
                                                      std::max(request.Threads, 1));
    std::vector<std::unique_ptr<TPictureRows>> readers;
    starts = {0};
    for (std::int64_t k = 1; k < parts; ++k) {
        const auto first = static_cast<int>(height * k / parts / 8 * 8);
        std::unique_ptr<TPictureRows> reader = rows.RowsFrom(first);
        if (!reader) break;
        starts.push_back(first);
        readers.push_back(std::move(reader));
    }
    starts.push_back(height);
    return readers;
}

}  // namespace

void ReduceInParts(TPictureRows& rows, const TConversionRequest& request, const TLayout* layout,
                   std::span<std::uint8_t> out, std::uint8_t* gray, TGrayTally* tally) {
    const int width = rows.Width(), height = rows.Height();
    std::vector<int> starts;
    const std::vector<std::unique_ptr<TPictureRows>> readers = PartReaders(rows, request, starts);
    const std::size_t parts = starts.size() - 1;
    std::vector<std::exception_ptr> errors(parts);
    std::vector<TGrayTally> tallies(tally ? parts : 0);
    auto convert = [&](std::size_t part) {
        try {
            TPictureRows& reader = part == 0 ? rows : *readers[part - 1];
            std::optional<TLayoutPacker> packer;
            if (layout) packer.emplace(*layout, width, height, out, starts[part]);
            const std::size_t skipped = static_cast<std::size_t>(width) * static_cast<std::size_t>(starts[part]);
            ReduceRows(reader, starts[part + 1] - starts[part], request, packer ? &*packer : nullptr,
                       gray ? gray + skipped : nullptr, tally ? &tallies[part] : nullptr);
        } catch (...) {
            errors[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts);
    try {
        for (std::size_t part = 1; part < parts; ++part) threads.emplace_back(convert, part);
    } catch (const std::system_error&) {
        // No more threads to be had: the parts left run here.
    }
    convert(0);
    for (std::size_t part = threads.size() + 1; part < parts; ++part) convert(part);
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
    for (const TGrayTally& part : tallies) tally->Add(part);
}

}  // namespace granulon
