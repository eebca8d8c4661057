/*
 * Serves reads from a block refilled at offset_, and after each fetch releases the source up to
 * the new offset_.
 */
#include "SequentialReader.h"

#include <algorithm>
#include <cstring>

namespace granulon {

// Overwrites the block, so it may run only once at_ has reached end_.
bool TSequentialReader::Refill() {
    at_ = 0;
    end_ = source_.ReadAt(offset_, std::span<std::uint8_t>(block_));
    offset_ += end_;
    source_.Release(offset_);
    return end_ > 0;
}

std::size_t TSequentialReader::Read(std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
        if (at_ == end_) {
            // A large request goes straight into the caller's memory.
            if (into.size() - done >= kBlockSize) {
                // The block is used up here, so offset_ is the next unread byte and nothing
                // buffered is skipped.
                const std::size_t n = source_.ReadAt(offset_, into.subspan(done));
                offset_ += n;
                source_.Release(offset_);
                return done + n;
            }
            if (!Refill()) break;
        }
        const std::size_t n = std::min(end_ - at_, into.size() - done);
        std::memcpy(into.data() + done, block_.data() + at_, n);
        at_ += n;
        done += n;
    }
    return done;
}

}  // namespace granulon
