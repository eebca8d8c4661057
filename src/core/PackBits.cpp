/*
 * Packs bytes into PackBits runs and unpacks them again. PackBitsAppend walks its input once,
 * asking RunAt at each step whether a repeat starts there and otherwise gathering a literal run.
 * UnpackBits reads the headers back and checks both buffers' bounds before it copies a run. No
 * state is kept between calls, so each call handles one self-contained string.
 */
#include "PackBits.h"

#include <algorithm>

namespace granulon {

namespace {

constexpr std::size_t kMostRun = 128;

// How many bytes from `at` equal the one there, at most kMostRun.
std::size_t RunAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    const std::size_t end = std::min(bytes.size(), at + kMostRun);
    std::size_t i = at + 1;
    while (i < end && bytes[i] == bytes[at]) ++i;
    return i - at;
}

}  // namespace

void PackBitsAppend(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::size_t run = RunAt(bytes, i);
        if (run >= 2) {
            // Runs of 2 to 128 give the bytes 255 down to 129, which read back as -1 to -127: 5 5
            // 5 7 packs to 254 5 0 7.
            out.push_back(static_cast<std::uint8_t>(257 - run));
            out.push_back(bytes[i]);
            i += run;
            continue;
        }
        // A literal run ends where three equal bytes start: there a repeat
        // saves a byte; two equal bytes inside it cost no more as they are.
        const std::size_t start = i++;
        while (i < n && i - start < kMostRun && !(i + 2 < n && bytes[i] == bytes[i + 1] && bytes[i] == bytes[i + 2]))
            ++i;
        out.push_back(static_cast<std::uint8_t>(i - start - 1));
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start),
                   bytes.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

bool UnpackBits(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out) {
    std::size_t in = 0, at = 0;
    while (in < packed.size()) {
        const int header = static_cast<std::int8_t>(packed[in++]);
        if (header == -128) continue;
        if (header >= 0) {
            const auto count = static_cast<std::size_t>(header) + 1;
            // Neither index passes its size, so these subtractions cannot wrap, and a run that
            // does not fit is refused before any of it is written.
            if (count > packed.size() - in || count > out.size() - at) return false;
            std::copy_n(packed.begin() + static_cast<std::ptrdiff_t>(in), count,
                        out.begin() + static_cast<std::ptrdiff_t>(at));
            in += count;
            at += count;
        } else {
            const auto count = static_cast<std::size_t>(1 - header);
            if (in >= packed.size() || count > out.size() - at) return false;
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), count, packed[in++]);
            at += count;
        }
    }
    return at == out.size();
}

}  // namespace granulon
