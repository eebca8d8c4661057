#include "ByteSource.h"

#include <algorithm>
#include <cstring>
#include <utility>


namespace granulon {

namespace {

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

std::unique_ptr<TByteSource> MemorySource(std::vector<std::uint8_t> bytes) {
    return std::make_unique<BytesSource>(std::move(bytes));
}

}  // namespace granulon
