#pragma once
// PackBits, the run-length scheme of TIFF and MacPaint: a header byte n
// (signed), then for 0..127 the next n + 1 bytes as they are, for -1..-127
// the next byte repeated 1 - n times; -128 is skipped. Chosen
// for frames on small controllers because a decoder is a dozen lines and
// needs no memory of its own.
#include <cstdint>
#include <span>
#include <vector>

namespace granulon {

// Appends the packed form of `bytes` to `out`. Runs of 3 or more equal
// bytes (2 or more where no literal run is open) become repeats; the rest
// literal runs of at most 128 bytes. A run may cross rows: the bytes are
// packed as one string.
void PackBitsAppend(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

// Unpacks `packed` into `out`; false unless it gives exactly out.size()
// bytes with nothing left over (a run past the end, a cut header).
bool UnpackBits(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out);

}  // namespace granulon
