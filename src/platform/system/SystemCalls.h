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
#include <utility>

#include "ByteSource.h"

namespace granulon {

// "cannot write NAME: REASON", in the program's words (Texts.h).
std::string WriteFailure(const std::string& fileName, const std::string& reason);
// Raise EWriteError, EFOpenError or EReadError with the program's message,
// naming the file or stream and the cause.
[[noreturn]] void ThrowWriteError(const std::string& fileName, const std::string& reason);
[[noreturn]] void ThrowStandardOutputError(const std::string& reason);
[[noreturn]] void ThrowOpenError(const std::string& fileName, const std::string& cause);
[[noreturn]] void ThrowReadError(const std::string& fileName, const std::string& reason);
[[noreturn]] void ThrowStandardInputError(const std::string& reason);

// What one system read or write did: the bytes it moved (0 at the end of
// what a read can give), or why it failed. A side retries an interrupted
// call itself.
struct TTransfer {
    std::size_t Bytes = 0;
    std::string Failure;  // empty: no failure
};

// Fills `into` with readOnce(done, rest) calls, each given the bytes read so
// far and the part still empty, until it is full or a read gives nothing;
// returns the bytes read. Raises EReadError naming fileName when a read fails.
template <class ReadOnce>
std::size_t ReadUntilFull(std::span<std::uint8_t> into, ReadOnce readOnce, const std::string& fileName) {
    std::size_t done = 0;
    while (done < into.size()) {
        const TTransfer step = readOnce(done, into.subspan(done));
        if (!step.Failure.empty()) ThrowReadError(fileName, step.Failure);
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

// Undoes a half-done step (a temporary file created, not yet handed over)
// when the scope ends before Keep().
template <class Undo>
class TUndoUnlessKept {
public:
    explicit TUndoUnlessKept(Undo undo) : undo_(std::move(undo)) {}
    ~TUndoUnlessKept() {
        if (!kept_) undo_();
    }
    TUndoUnlessKept(const TUndoUnlessKept&) = delete;
    TUndoUnlessKept& operator=(const TUndoUnlessKept&) = delete;
    void Keep() { kept_ = true; }

private:
    Undo undo_;
    bool kept_ = false;
};

// A regular file a side has opened: Side::Handle is what the side holds (a
// descriptor, a HANDLE), Side::Close closes it and Side::ReadOnceAt is one
// positioned read. Opening, and what may be opened, is the side's.
template <class Side>
class TFileSourceOn : public TByteSource {
public:
    TFileSourceOn(typename Side::Handle handle, std::uint64_t size, std::string fileName)
        : handle_(handle), fileName_(std::move(fileName)), size_(size) {}
    ~TFileSourceOn() override { Side::Close(handle_); }
    TFileSourceOn(const TFileSourceOn&) = delete;
    TFileSourceOn& operator=(const TFileSourceOn&) = delete;

    std::uint64_t Size() const override { return size_; }
    bool SharedReads() const override { return true; }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        return ReadUntilFull(
            into,
            [&](std::size_t done, std::span<std::uint8_t> rest) {
                return Side::ReadOnceAt(handle_, offset + done, rest);
            },
            fileName_);
    }

protected:
    typename Side::Handle handle_;
    std::string fileName_;  // for the messages

private:
    std::uint64_t size_;
};

// Each side's one read of standard input and one write to standard output,
// in binary (no CR added or removed on Windows).
TTransfer ReadStandardInputOnce(std::span<std::uint8_t> into);
TTransfer WriteStandardOutputOnce(std::span<const std::uint8_t> bytes);

// The running program's own file, by its full name; empty when the system
// cannot say. Whether a name is a folder (a link to one counts).
std::string ProgramFileName();
bool IsFolder(const std::string& name);

}  // namespace granulon
