#pragma once
// Where a picture's bytes come from: a regular file, read with positioned
// reads so that a decoder takes only the parts its headers point at; a
// stream (standard input), kept in memory from the first byte a decoder may
// still ask for; or bytes already in memory (test fixtures).
// Decoders read through this and nothing else, which keeps the system calls
// in one place.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace granulon {

class TByteSource {
public:
    virtual ~TByteSource() = default;

    // The size when the source was opened; a file may shrink afterwards, in
    // which case reads simply come back short. A stream is read to its end
    // (or its limit) to know it.
    virtual std::uint64_t Size() const = 0;

    // Fills `into` from `offset` on and returns the bytes read: fewer than
    // asked only at the end of the source. Raises EReadError when the system
    // fails to read.
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;

    // Fills the pieces in turn from `offset` on, as one ReadAt into their
    // concatenation would; returns the bytes read. Lets a decoder put rows
    // straight where they belong with few system calls.
    virtual std::uint64_t ReadScatteredAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces);

    // No later read asks for bytes before `offset`: a decoder that reads front
    // to back says so, and a stream lets those bytes go. Files ignore it.
    virtual void Release(std::uint64_t offset) { (void)offset; }

    // Whether several threads may read at once, each at its own offsets: a
    // file (positioned reads) and bytes in memory may, a stream may not.
    virtual bool SharedReads() const { return false; }
};

// Reads through `source`, which must outlive it and allow shared reads: a
// second reader of the same file for another thread.
std::unique_ptr<TByteSource> BorrowedSource(TByteSource& source);

// Opens a regular file; anything else (a folder, a named pipe, a device) or
// a file that cannot be opened raises EFOpenError
// "Impossible d'ouvrir le fichier NAME". A named pipe never blocks the open.
std::unique_ptr<TByteSource> OpenFileSource(const std::string& fileName);

std::unique_ptr<TByteSource> MemorySource(std::vector<std::uint8_t> bytes);

// Reads a stream front to back with `read`, which fills the start of a span
// with what the stream has next and returns how much (0 at its end), or
// raises EReadError. Never more than `limit` bytes are read: the source ends
// there, as a file ends, however long the stream is. Reads go as far as
// asked; bytes are kept from the last Release on (a read before that raises
// std::logic_error), so a decoder that releases holds a block of the stream
// and one that does not holds what it has read.
using TStreamRead = std::function<std::size_t(std::span<std::uint8_t>)>;
std::unique_ptr<TByteSource> StreamSource(TStreamRead read, std::uint64_t limit);

// Standard input as a stream source.
std::unique_ptr<TByteSource> StandardInputSource(std::uint64_t limit);

}  // namespace granulon
