#pragma once
// What the loader and the writers need from the operating system, in one
// small seam with a POSIX side (SystemFilesPosix.cpp) and a Win32 side
// (SystemFilesWin32.cpp), one of which is built. Everything above it is the
// same code on both systems. File names are UTF-8 here as everywhere in the
// program; the Win32 side converts them to UTF-16, so any name works.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace granulon::os {

// Where the last part of a path, the file's own name, starts: after the
// last "/" on POSIX; after the last "\\" or "/", or a drive's colon ("C:x"),
// on Windows.
inline std::size_t NameStart(const std::string& fileName) {
#ifdef _WIN32
    const std::size_t separator = fileName.find_last_of("\\/:");
#else
    const std::size_t separator = fileName.rfind('/');
#endif
    return separator == std::string::npos ? 0 : separator + 1;
}

// A system call failed; what() is the system's own reason
// ("No such file or directory"), for the caller's message.
class SystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A regular file open for reading with positioned reads.
class InputFile {
public:
    // Only regular files open: a folder, a named pipe or a device gives
    // nothing, and a named pipe never blocks the open.
    static std::optional<InputFile> Open(const std::string& fileName);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    ~InputFile();

    // The size when the file was opened; it may shrink afterwards, in which
    // case reads come back short.
    std::uint64_t Size() const { return size_; }

    // Fills the pieces in turn from `offset` on until they are full or the
    // file ends; returns the bytes read. Raises SystemError.
    std::uint64_t ReadAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) const;
    std::uint64_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
        return ReadAt(offset, std::span<const std::span<std::uint8_t>>(&into, 1));
    }

private:
    InputFile(std::intptr_t handle, std::uint64_t size) : handle_(handle), size_(size) {}
    std::intptr_t handle_;  // a file descriptor or a HANDLE
    std::uint64_t size_;
};

// Makes fileName hold exactly `bytes`, or leaves it as it was: the bytes go
// to a temporary file in the same folder, which is flushed to the disk and
// then renamed over the target in one step. A replaced file keeps its
// permissions (a read-only one stays read-only); a new one gets the usual
// ones for a data file. Raises SystemError; the temporary file never stays.
void ReplaceAtomically(const std::string& fileName, std::span<const std::uint8_t> bytes);

// What tells two names of one file apart from names of two files: device
// and inode, or volume serial number and file index.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Nothing when the file does not exist or cannot be examined.
std::optional<FileIdentity> IdentityOf(const std::string& fileName);

// Standard input read to its end, byte for byte. Raises SystemError.
std::vector<std::uint8_t> ReadStandardInput();

// Standard output passes bytes through unchanged (no CR before LF).
void UseBinaryStandardOutput();

// The program's arguments in UTF-8: argv itself on POSIX; on Windows the
// UTF-16 command line converted, since argv there is in the ANSI code page
// and loses every character outside it.
std::vector<std::string> Arguments(int argc, char** argv);

}  // namespace granulon::os
