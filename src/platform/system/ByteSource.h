#pragma once
// Where a picture's bytes come from: a regular file, read with positioned
// reads so that a decoder takes only the parts its headers point at, or
// bytes already in memory (standard input, read whole; test fixtures).
// Decoders read through this and nothing else, which keeps the system calls
// in one place.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace granulon {

class TByteSource {
public:
    virtual ~TByteSource() = default;

    // The size when the source was opened; a file may shrink afterwards, in
    // which case reads simply come back short.
    virtual std::uint64_t Size() const = 0;

    // Fills `into` from `offset` on and returns the bytes read: fewer than
    // asked only at the end of the source. Raises EReadError when the system
    // fails to read.
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;

    // Fills the pieces in turn from `offset` on, as one ReadAt into their
    // concatenation would; returns the bytes read. Lets a decoder put rows
    // straight where they belong with few system calls.
    virtual std::uint64_t ReadScatteredAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces);
};

// Opens a regular file; anything else (a folder, a named pipe, a device) or
// a file that cannot be opened raises EFOpenError
// "Impossible d'ouvrir le fichier NAME". A named pipe never blocks the open.
std::unique_ptr<TByteSource> OpenFileSource(const std::string& fileName);

std::unique_ptr<TByteSource> MemorySource(std::vector<std::uint8_t> bytes);

}  // namespace granulon
