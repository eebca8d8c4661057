#pragma once
// A cursor over a file's bytes that cannot read outside them. Reading past the
// end raises EReadError ("Erreur de lecture du flux"), the message of a
// stream that ends too early; the Try forms report it instead, for the places
// where a short file is accepted.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Exceptions.h"

namespace granulon {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Position() const { return pos_; }
    std::size_t Size() const { return bytes_.size(); }
    std::size_t Remaining() const { return bytes_.size() - pos_; }
    bool AtEnd() const { return pos_ == bytes_.size(); }

    std::uint8_t U8() {
        Need(1);
        return bytes_[pos_++];
    }
    std::uint16_t U16() {
        Need(2);
        const auto v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    std::uint32_t U32() {
        Need(4);
        const std::uint32_t v = std::uint32_t{bytes_[pos_]} | (std::uint32_t{bytes_[pos_ + 1]} << 8) |
                                (std::uint32_t{bytes_[pos_ + 2]} << 16) | (std::uint32_t{bytes_[pos_ + 3]} << 24);
        pos_ += 4;
        return v;
    }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

    // The next count bytes, which must all be there.
    std::span<const std::uint8_t> Bytes(std::uint64_t count) {
        Need(count);
        auto out = bytes_.subspan(pos_, static_cast<std::size_t>(count));
        pos_ += static_cast<std::size_t>(count);
        return out;
    }
    // Up to count bytes: fewer when the file ends first.
    std::span<const std::uint8_t> UpTo(std::uint64_t count) {
        const std::size_t n = count < Remaining() ? static_cast<std::size_t>(count) : Remaining();
        auto out = bytes_.subspan(pos_, n);
        pos_ += n;
        return out;
    }
    void Skip(std::uint64_t count) { Bytes(count); }
    // Moves to an absolute position, which must lie within the bytes.
    void Seek(std::uint64_t position) {
        if (position > bytes_.size()) throw EReadError(Tr(kReadErrorMessage));
        pos_ = static_cast<std::size_t>(position);
    }

    bool TryU8(std::uint8_t& out) {
        if (Remaining() < 1) return false;
        out = bytes_[pos_++];
        return true;
    }

private:
    void Need(std::uint64_t count) const {
        if (count > Remaining()) throw EReadError(Tr(kReadErrorMessage));
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace granulon
