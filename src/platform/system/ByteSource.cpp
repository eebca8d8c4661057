#include "ByteSource.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <utility>

#include "Files.h"

namespace granulon {

namespace {

class BytesSource final : public TByteSource {
public:
    explicit BytesSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t Size() const override { return bytes_.size(); }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        // An empty span may have no address, which memcpy must not see.
        if (offset >= bytes_.size() || into.empty()) return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), bytes_.size() - offset));
        std::memcpy(into.data(), bytes_.data() + offset, n);
        return n;
    }

    bool SharedReads() const override { return true; }

private:
    std::vector<std::uint8_t> bytes_;
};

class BorrowedBytes final : public TByteSource {
public:
    explicit BorrowedBytes(TByteSource& source) : source_(source) {}
    std::uint64_t Size() const override { return source_.Size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        return source_.ReadAt(offset, into);
    }
    std::uint64_t ReadScatteredAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) override {
        return source_.ReadScatteredAt(offset, pieces);
    }
    bool SharedReads() const override { return true; }

private:
    TByteSource& source_;
};

// The stream's bytes in blocks, so that keeping a large picture never copies
// what was read (as a growing array would) and releasing drops whole blocks.
class StreamBytes final : public TByteSource {
public:
    StreamBytes(TStreamRead read, std::uint64_t limit)
        : read_(std::move(read)), limit_(limit),
          block_(static_cast<std::size_t>(std::clamp<std::uint64_t>(limit, 1, kBlock))) {}

    std::uint64_t Size() const override {
        FillTo(limit_);
        return end_;
    }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        if (offset < first_) throw std::logic_error("a stream read again before what was released");
        if (into.empty()) return 0;
        FillTo(offset + into.size());
        std::size_t done = 0;
        while (done < into.size() && offset + done < end_) {
            const std::uint64_t at = offset + done - first_;
            const std::size_t inBlock = static_cast<std::size_t>(at % block_);
            const auto n = static_cast<std::size_t>(
                std::min<std::uint64_t>({into.size() - done, block_ - inBlock, end_ - (offset + done)}));
            std::memcpy(into.data() + done, blocks_[static_cast<std::size_t>(at / block_)].get() + inBlock, n);
            done += n;
        }
        return done;
    }

    void Release(std::uint64_t offset) override {
        while (!blocks_.empty() && first_ + block_ <= std::min(offset, end_)) {
            blocks_.pop_front();
            first_ += block_;
        }
    }

private:
    // A stream shorter than a block (a limit below it) takes one block of
    // its limit's size.
    static constexpr std::uint64_t kBlock = std::uint64_t{1} << 20;

    // Reads until the stream holds `offset` bytes, ends or reaches the limit.
    void FillTo(std::uint64_t offset) const {
        offset = std::min(offset, limit_);
        while (end_ < offset && !ended_) {
            const std::uint64_t at = end_ - first_;
            // Blocks are left uninitialised: a page is only committed once
            // the stream's bytes land in it.
            if (at / block_ == blocks_.size()) blocks_.emplace_back(new std::uint8_t[block_]);
            const std::size_t inBlock = static_cast<std::size_t>(at % block_);
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block_ - inBlock, limit_ - end_));
            const std::size_t n = read_({blocks_.back().get() + inBlock, want});
            if (n == 0) ended_ = true;
            end_ += n;
        }
    }

    TStreamRead read_;
    std::uint64_t limit_;
    std::size_t block_;  // at most kBlock
    // Read lazily by Size() and ReadAt() alike.
    mutable std::deque<std::unique_ptr<std::uint8_t[]>> blocks_;
    mutable std::uint64_t first_ = 0;  // the offset of the first kept block
    mutable std::uint64_t end_ = 0;    // bytes read from the stream so far
    mutable bool ended_ = false;
};

}  // namespace

std::uint64_t TByteSource::ReadScatteredAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) {
    std::uint64_t total = 0;
    for (const auto& piece : pieces) {
        const std::size_t n = ReadAt(offset + total, piece);
        total += n;
        if (n < piece.size()) break;
    }
    return total;
}

std::unique_ptr<TByteSource> BorrowedSource(TByteSource& source) {
    if (!source.SharedReads()) throw std::logic_error("a stream cannot be read from two places at once");
    return std::make_unique<BorrowedBytes>(source);
}

std::unique_ptr<TByteSource> MemorySource(std::vector<std::uint8_t> bytes) {
    return std::make_unique<BytesSource>(std::move(bytes));
}

std::unique_ptr<TByteSource> StreamSource(TStreamRead read, std::uint64_t limit) {
    return std::make_unique<StreamBytes>(std::move(read), limit);
}

std::unique_ptr<TByteSource> StandardInputSource(std::uint64_t limit) {
    return StreamSource([](std::span<std::uint8_t> into) { return ReadStandardInput(into); }, limit);
}

}  // namespace granulon
