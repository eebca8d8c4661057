/*
 * Reads files at given offsets, replaces them in one step and examines them through POSIX calls.
 * Where failure is reported by exception, Fail turns errno into a SystemError; Open and IdentityOf
 * return nothing instead. ReplaceAtomically leaves its cleanup to TemporaryFile, whose destructor
 * runs on each early exit.
 */
#include "SystemFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace granulon::os {

namespace {

// Takes the error by value, so that closing and unlinking during unwinding cannot change the
// reason reported.
[[noreturn]] void Fail(int error) { throw SystemError(std::strerror(error)); }

// Closes and removes the temporary file unless the replace went through.
struct TemporaryFile {
    std::string path;
    int fd = -1;
    bool keep = false;
    ~TemporaryFile() {
        if (fd >= 0) ::close(fd);
        if (!keep && !path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

std::optional<InputFile> InputFile::Open(const std::string& fileName) {
    // Non-blocking so that a named pipe given as a picture cannot stall the
    // program; only regular files are pictures.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    // The open descriptor is examined rather than the name, so the answer holds for the very file
    // that will be read.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        return std::nullopt;
    }
    return InputFile(fd, static_cast<std::uint64_t>(info.st_size));
}

// The source is left with -1, so that the descriptor is closed once only.
InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_) {}

InputFile::~InputFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::uint64_t InputFile::ReadAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) const {
    // A working copy, since a short read moves the start of a piece.
    std::vector<iovec> left(pieces.size());
    std::transform(pieces.begin(), pieces.end(), left.begin(),
                   [](std::span<std::uint8_t> piece) { return iovec{piece.data(), piece.size()}; });
    std::span<iovec> rest(left);
    std::uint64_t total = 0;
    while (!rest.empty()) {
        // preadv refuses more than IOV_MAX pieces at once; the others wait for a later round.
        const auto count = static_cast<int>(std::min<std::size_t>(rest.size(), IOV_MAX));
        const ssize_t n = ::preadv(static_cast<int>(handle_), rest.data(), count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(errno);
        if (n == 0) break;
        offset += static_cast<std::uint64_t>(n);
        total += static_cast<std::uint64_t>(n);
        auto done = static_cast<std::size_t>(n);
        // Drops the pieces now full and trims the one partly filled. With pieces of 4 and 8 bytes
        // and n = 6, the first goes, done falls to 2, and the second continues 2 bytes in with 6
        // left.
        while (!rest.empty() && done >= rest.front().iov_len) {
            done -= rest.front().iov_len;
            rest = rest.subspan(1);
        }
        if (done > 0) {
            rest.front().iov_base = static_cast<std::uint8_t*>(rest.front().iov_base) + done;
            rest.front().iov_len -= done;
        }
    }
    return total;
}

void ReplaceAtomically(const std::string& fileName, std::span<const std::uint8_t> bytes) {
    // The same folder means the same file system, which rename needs; mkstemp writes the final
    // name over the X's.
    std::string pattern = fileName.substr(0, NameStart(fileName)) + ".granulon-XXXXXX";
    TemporaryFile temp;
    temp.fd = ::mkstemp(pattern.data());
    if (temp.fd < 0) Fail(errno);
    temp.path = pattern;

    // A replaced file keeps the permissions it had; a new one gets the usual
    // ones for a data file (mkstemp would leave it 0600).
    struct stat existing {};
    mode_t mode = 0666;
    if (::stat(fileName.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 turns
        // 0666 into 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(temp.fd, mode) != 0) Fail(errno);

    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(temp.fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // Flushed before the rename, so that a crash cannot leave the target's name on content that
    // never reached the disk.
    if (::fsync(temp.fd) != 0) Fail(errno);
    // Taken out of temp first: if close fails, the destructor must not close the number again, but
    // still removes the file.
    const int fd = std::exchange(temp.fd, -1);
    if (::close(fd) != 0) Fail(errno);
    if (::rename(temp.path.c_str(), fileName.c_str()) != 0) Fail(errno);
    temp.keep = true;
}

std::optional<FileIdentity> IdentityOf(const std::string& fileName) {
    struct stat info {};
    // stat follows symbolic links, so a link and its target have the same identity.
    if (::stat(fileName.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::vector<std::uint8_t> ReadStandardInput() {
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[1 << 16];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(errno);
        if (n == 0) break;
        bytes.insert(bytes.end(), block, block + n);
    }
    return bytes;
}

// POSIX makes no difference between text and binary output.
void UseBinaryStandardOutput() {}

std::vector<std::string> Arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace granulon::os
