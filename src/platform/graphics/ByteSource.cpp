#include "ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "ByteReader.h"
#include "Exceptions.h"

namespace granulon {

namespace {

class FileSource final : public TByteSource {
public:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t Size() const override { return size_; }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        std::size_t total = 0;
        while (total < into.size()) {
            const ssize_t n = ::pread(fd_, into.data() + total, into.size() - total,
                                      static_cast<off_t>(offset + total));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw EReadError(kReadErrorMessage);
            if (n == 0) break;
            total += static_cast<std::size_t>(n);
        }
        return total;
    }

    std::uint64_t ReadScatteredAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) override {
        std::uint64_t total = 0;
        std::vector<iovec> batch;
        while (!pieces.empty()) {
            batch.clear();
            for (const auto& piece : pieces.first(std::min<std::size_t>(pieces.size(), IOV_MAX)))
                batch.push_back({piece.data(), piece.size()});
            const std::uint64_t asked = [&] {
                std::uint64_t sum = 0;
                for (const auto& piece : batch) sum += piece.iov_len;
                return sum;
            }();
            const std::uint64_t got = ReadVector(offset, batch);
            total += got;
            offset += got;
            if (got < asked) break;
            pieces = pieces.subspan(batch.size());
        }
        return total;
    }

private:
    // One preadv after another until the pieces are full or the file ends.
    std::uint64_t ReadVector(std::uint64_t offset, std::span<iovec> pieces) {
        std::uint64_t total = 0;
        while (!pieces.empty()) {
            const ssize_t n = ::preadv(fd_, pieces.data(), static_cast<int>(pieces.size()), static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw EReadError(kReadErrorMessage);
            if (n == 0) break;
            offset += static_cast<std::uint64_t>(n);
            total += static_cast<std::uint64_t>(n);
            auto left = static_cast<std::size_t>(n);
            while (!pieces.empty() && left >= pieces.front().iov_len) {
                left -= pieces.front().iov_len;
                pieces = pieces.subspan(1);
            }
            if (left > 0) {
                pieces.front().iov_base = static_cast<std::uint8_t*>(pieces.front().iov_base) + left;
                pieces.front().iov_len -= left;
            }
        }
        return total;
    }

    int fd_;
    std::uint64_t size_;
};

class BytesSource final : public TByteSource {
public:
    explicit BytesSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t Size() const override { return bytes_.size(); }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        // An empty span may have no address, which memcpy must not see.
        if (offset >= bytes_.size() || into.empty()) return 0;
        const auto n = static_cast<std::size_t>(
            std::min<std::uint64_t>(into.size(), bytes_.size() - offset));
        std::memcpy(into.data(), bytes_.data() + offset, n);
        return n;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::uint64_t TByteSource::ReadScatteredAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) {
    std::uint64_t total = 0;
    for (const auto& piece : pieces) {
        const std::size_t n = ReadAt(offset + total, piece);
        total += n;
        if (n < piece.size()) break;
    }
    return total;
}

std::unique_ptr<TByteSource> OpenFileSource(const std::string& fileName) {
    // Non-blocking so that a named pipe given as a picture cannot stall the
    // program; only regular files are pictures.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        throw EFOpenError("Impossible d'ouvrir le fichier " + fileName);
    }
    return std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(info.st_size));
}

std::unique_ptr<TByteSource> MemorySource(std::vector<std::uint8_t> bytes) {
    return std::make_unique<BytesSource>(std::move(bytes));
}

}  // namespace granulon
