#include "TileMaps.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

namespace granulon {

namespace {

using TTile = std::array<std::uint8_t, 16>;  // a tile's bytes, zeros after its own

// The flips in the order a match is tried, rgbgfx's: as it is, left-right,
// upside down, both.
constexpr std::uint8_t kFlips[] = {0, kFlipX, kFlipY, kFlipX | kFlipY};

std::uint8_t ReverseBits(std::uint8_t b) {
    b = static_cast<std::uint8_t>((b >> 4) | (b << 4));
    b = static_cast<std::uint8_t>(((b >> 2) & 0x33) | ((b & 0x33) << 2));
    return static_cast<std::uint8_t>(((b >> 1) & 0x55) | ((b & 0x55) << 1));
}

TTile Load(const std::uint8_t* bytes, std::size_t tileBytes) {
    TTile tile{};
    std::memcpy(tile.data(), bytes, tileBytes);
    return tile;
}

// A row is one byte of each plane; mirroring a row reverses each byte's
// pixels, whichever end of the byte the first pixel takes.
TTile Flipped(const TTile& tile, std::uint8_t flips, std::size_t tileBytes) {
    const std::size_t rowBytes = tileBytes / 8;
    TTile out{};
    for (std::size_t y = 0; y < 8; ++y) {
        const std::size_t from = (flips & kFlipY) != 0 ? 7 - y : y;
        for (std::size_t b = 0; b < rowBytes; ++b) {
            const std::uint8_t byte = tile[from * rowBytes + b];
            out[y * rowBytes + b] = (flips & kFlipX) != 0 ? ReverseBits(byte) : byte;
        }
    }
    return out;
}

// The same for every tile that matches: the tile itself, or the least of
// its four forms when flips match.
std::uint64_t MatchHash(const TTile& tile, TTileMatch match, std::size_t tileBytes) {
    TTile key = tile;
    if (match == TTileMatch::Mirrored)
        for (const std::uint8_t flips : kFlips) key = std::min(key, Flipped(tile, flips, tileBytes));
    std::uint64_t low, high;
    std::memcpy(&low, key.data(), 8);
    std::memcpy(&high, key.data() + 8, 8);
    // Two rounds of a 64-bit mix (splitmix64's finaliser) over both halves.
    std::uint64_t h = low ^ (high * 0x9E3779B97F4A7C15ull);
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

// The flips that show `kept` as `tile`, the first that does; none: no match.
std::optional<std::uint8_t> MatchingFlips(const TTile& kept, const TTile& tile, TTileMatch match,
                                          std::size_t tileBytes) {
    if (kept == tile) return std::uint8_t{0};
    if (match != TTileMatch::Mirrored) return std::nullopt;
    for (const std::uint8_t flips : {kFlipX, kFlipY, static_cast<std::uint8_t>(kFlipX | kFlipY)})
        if (Flipped(kept, flips, tileBytes) == tile) return flips;
    return std::nullopt;
}

constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

// The distinct tiles found so far, by their MatchHash: open addressing
// over indices into the kept tiles, at most half full.
class TDistinctTable {
public:
    TDistinctTable(TTileSet& set, TTileMatch match, std::size_t tileBytes)
        : set_(set), match_(match), tileBytes_(tileBytes), slots_(64, kEmpty) {}

    // The kept tile that shows as `tile` and its flips; the tile is kept
    // as a new one when none does.
    std::pair<std::uint32_t, std::uint8_t> Find(const TTile& tile) {
        const std::uint64_t hash = MatchHash(tile, match_, tileBytes_);
        std::size_t slot = hash & (slots_.size() - 1);
        for (; slots_[slot] != kEmpty; slot = (slot + 1) & (slots_.size() - 1)) {
            const std::uint32_t index = slots_[slot];
            if (hashes_[index] != hash) continue;
            const auto flips =
                MatchingFlips(Load(&set_.Tiles[index * tileBytes_], tileBytes_), tile, match_, tileBytes_);
            if (flips) return {index, *flips};
        }
        const auto index = static_cast<std::uint32_t>(hashes_.size());
        slots_[slot] = index;
        hashes_.push_back(hash);
        set_.Tiles.insert(set_.Tiles.end(), tile.begin(), tile.begin() + static_cast<std::ptrdiff_t>(tileBytes_));
        if (2 * hashes_.size() > slots_.size()) Grow();
        return {index, 0};
    }

private:
    void Grow() {
        slots_.assign(2 * slots_.size(), kEmpty);
        for (std::uint32_t index = 0; index < hashes_.size(); ++index) {
            std::size_t slot = hashes_[index] & (slots_.size() - 1);
            while (slots_[slot] != kEmpty) slot = (slot + 1) & (slots_.size() - 1);
            slots_[slot] = index;
        }
    }

    TTileSet& set_;
    const TTileMatch match_;
    const std::size_t tileBytes_;
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint64_t> hashes_;  // each kept tile's
};

}  // namespace

TTileSet DistinctTiles(std::span<const std::uint8_t> bytes, std::size_t tileBytes, TTileMatch match) {
    if ((tileBytes != 8 && tileBytes != 16) || bytes.size() % tileBytes != 0)
        throw std::invalid_argument("the bytes are not whole tiles of 8 or 16 bytes");
    const std::size_t places = bytes.size() / tileBytes;
    if (places >= kEmpty) throw std::invalid_argument("more tiles than 32-bit indices number");
    TTileSet set;
    set.Indices.resize(places);
    set.Attributes.assign(places, 0);
    if (match == TTileMatch::None) {
        set.Tiles.assign(bytes.begin(), bytes.end());
        for (std::size_t i = 0; i < places; ++i) set.Indices[i] = static_cast<std::uint32_t>(i);
        set.Count = places;
        return set;
    }
    TDistinctTable table(set, match, tileBytes);
    for (std::size_t i = 0; i < places; ++i) {
        const auto [index, flips] = table.Find(Load(&bytes[i * tileBytes], tileBytes));
        set.Indices[i] = index;
        set.Attributes[i] = flips;
    }
    set.Count = set.Tiles.size() / tileBytes;
    return set;
}

std::vector<std::uint8_t> PlaceTiles(const TTileSet& set, std::size_t tileBytes) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(set.Indices.size() * tileBytes);
    for (std::size_t i = 0; i < set.Indices.size(); ++i) {
        const TTile tile =
            Flipped(Load(&set.Tiles.at(set.Indices[i] * tileBytes), tileBytes), set.Attributes.at(i), tileBytes);
        bytes.insert(bytes.end(), tile.begin(), tile.begin() + static_cast<std::ptrdiff_t>(tileBytes));
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> TileMapBytes(const TTileSet& set) {
    if (set.Count > kMostMappedTiles) return std::nullopt;
    std::vector<std::uint8_t> map(set.Indices.size());
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<std::uint8_t>(set.Indices[i]);
    return map;
}

std::uint64_t TileSetMemory(std::size_t tiles, std::size_t tileBytes) {
    // Each place's index and attribute; at worst every tile distinct: its
    // bytes and its hash, in vectors grown to twice what they hold, and up
    // to four slots of the table, twice while it grows.
    return std::uint64_t{tiles} * (4 + 1 + 2 * (tileBytes + 8) + 2 * 4 * 4);
}

}  // namespace granulon
