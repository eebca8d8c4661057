#pragma once
// Between the portable part of the seam (Files.cpp) and its two sides
// (FilesPosix.cpp, FilesWin32.cpp), for them only. A side calls the system
// and says why a call failed, in the system's words ("No space left on
// device"); the user's messages are worded here, once, and so are the loops
// around calls that move fewer bytes than asked.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace granulon {

// "Impossible d'écrire le fichier NAME : REASON"
std::string WriteFailure(const std::string& fileName, const std::string& reason);
// Raise EWriteError, EFOpenError or EReadError with the program's message.
[[noreturn]] void ThrowWriteError(const std::string& fileName, const std::string& reason);
[[noreturn]] void ThrowStandardOutputError(const std::string& reason);
[[noreturn]] void ThrowOpenError(const std::string& fileName);
[[noreturn]] void ThrowReadError();

// What one system read or write did: the bytes it moved (0 at the end of
// what a read can give), or why it failed. A side retries an interrupted
// call itself.
struct TTransfer {
    std::size_t Bytes = 0;
    std::string Failure;  // empty: no failure
};

// Fills `into` with readOnce(done, rest) calls, each given the bytes read so
// far and the part still empty, until it is full or a read gives nothing;
// returns the bytes read. Raises EReadError when a read fails.
template <class ReadOnce>
std::size_t ReadUntilFull(std::span<std::uint8_t> into, ReadOnce readOnce) {
    std::size_t done = 0;
    while (done < into.size()) {
        const TTransfer step = readOnce(done, into.subspan(done));
        if (!step.Failure.empty()) ThrowReadError();
        if (step.Bytes == 0) break;
        done += step.Bytes;
    }
    return done;
}

// Writes every byte with writeOnce(rest) calls; returns the empty string, or
// why the write that failed did.
template <class WriteOnce>
std::string WriteUntilDone(std::span<const std::uint8_t> bytes, WriteOnce writeOnce) {
    while (!bytes.empty()) {
        TTransfer step = writeOnce(bytes);
        if (!step.Failure.empty()) return std::move(step.Failure);
        bytes = bytes.subspan(step.Bytes);
    }
    return {};
}

// Each side's one read of standard input and one write to standard output,
// in binary (no CR added or removed on Windows).
TTransfer ReadStandardInputOnce(std::span<std::uint8_t> into);
TTransfer WriteStandardOutputOnce(std::span<const std::uint8_t> bytes);

}  // namespace granulon
