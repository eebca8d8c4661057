#pragma once
// Reads a byte source front to back in large blocks, so that formats read
// as a stream (PNG chunks, netpbm samples) cost one system call per block
// rather than one per field. It never reads a byte twice, and tells the
// source so: a stream keeps no more than a block.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ByteSource.h"

namespace granulon {

class TSequentialReader {
public:
    explicit TSequentialReader(TByteSource& source) : source_(source), block_(kBlockSize) {}

    // Fills as much of `into` as the source holds; fewer bytes only at its end.
    std::size_t Read(std::span<std::uint8_t> into);

    // The next byte, or -1 at the end of the source.
    int Next() {
        if (at_ == end_ && !Refill()) return -1;
        return block_[at_++];
    }

private:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 16;
    bool Refill();

    TByteSource& source_;
    std::vector<std::uint8_t> block_;
    std::size_t at_ = 0, end_ = 0;
    std::uint64_t offset_ = 0;  // of the byte after the block
};

}  // namespace granulon
