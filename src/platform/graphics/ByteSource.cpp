/*
 * Lets callers read bytes at an offset the same way from an open file or from a buffer in memory.
 * Each factory moves its input into the source it returns, which owns it from then on. ReadAt
 * returns the number of bytes read, which callers must check, since it can be less than they asked
 * for. A system error during a file read surfaces as EReadError.
 */
#include "ByteSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ByteReader.h"
#include "Exceptions.h"
#include "SystemFiles.h"

namespace granulon {

namespace {

class FileSource final : public TByteSource {
public:
    explicit FileSource(os::InputFile file) : file_(std::move(file)) {}

    std::uint64_t Size() const override { return file_.Size(); }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        try {
            return static_cast<std::size_t>(file_.ReadAt(offset, into));
        } catch (const os::SystemError&) {
            throw EReadError(kReadErrorMessage);
        }
    }

private:
    os::InputFile file_;
};

class BytesSource final : public TByteSource {
public:
    explicit BytesSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t Size() const override { return bytes_.size(); }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        // Must come before the subtraction below, which is unsigned and would wrap for an offset
        // past the end.
        if (offset >= bytes_.size()) return 0;
        // With 10 bytes held, a read of 4 at offset 8 copies 2.
        const auto n = static_cast<std::size_t>(
            std::min<std::uint64_t>(into.size(), bytes_.size() - offset));
        std::memcpy(into.data(), bytes_.data() + offset, n);
        return n;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<TByteSource> OpenFileSource(const std::string& fileName) {
    std::optional<os::InputFile> file = os::InputFile::Open(fileName);
    if (!file) throw EFOpenError("Impossible d'ouvrir le fichier " + fileName);
    return std::make_unique<FileSource>(std::move(*file));
}

std::unique_ptr<TByteSource> MemorySource(std::vector<std::uint8_t> bytes) {
    return std::make_unique<BytesSource>(std::move(bytes));
}

}  // namespace granulon
