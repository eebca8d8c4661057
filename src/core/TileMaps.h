#pragma once
// The Game Boy's tiles kept once each, and the maps that place them: the
// tile map (which tile goes where, one byte a tile) and the attribute map
// (the Game Boy Color's BG attribute byte of each place: its flips). A pure
// step over the bytes of the tiles layout (TArrangement::Tiles, Layout.h),
// done once the packer has written them, so that the packing stays a row at a
// time and in parts on threads.
//
// Places are the picture's tiles left to right, then top to bottom, as the
// tiles layout stores them and as rgbgfx reads a picture by default; the
// distinct tiles are numbered in the order they first appear.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace granulon {

// Which tiles count as one.
enum class TTileMatch {
    None,      // every place keeps its own tile
    Same,      // identical tiles are kept once
    Mirrored,  // a tile equal to an earlier one flipped left-right, upside down or both reuses it
};

// The attribute byte's flip bits (Pan Docs, BG Map Attributes): the tile is
// shown mirrored left-right (X) or upside down (Y). The other bits (palette,
// bank, priority) stay 0.
inline constexpr std::uint8_t kFlipX = 0x20;
inline constexpr std::uint8_t kFlipY = 0x40;

// A tile map's byte numbers at most this many tiles.
inline constexpr std::size_t kMostMappedTiles = 256;

struct TTileSet {
    std::vector<std::uint8_t> Tiles;     // the distinct tiles' bytes, in the order they first appear
    std::vector<std::uint32_t> Indices;  // each place's tile, an index into Tiles
    // Each place's attribute byte: kFlipX | kFlipY when its tile shows
    // flipped, else 0 (always 0 but with TTileMatch::Mirrored).
    std::vector<std::uint8_t> Attributes;
    std::size_t Count = 0;  // the distinct tiles
};

// The tiles of `bytes`, each `tileBytes` long (8 in black and white, 16 in
// four shades: 8 rows of one byte a plane), kept once as `match` says. When
// a tile matches an earlier one in several ways, the first of unflipped, X,
// Y and both is taken, as rgbgfx does. `bytes` must hold whole tiles; else
// std::invalid_argument.
TTileSet DistinctTiles(std::span<const std::uint8_t> bytes, std::size_t tileBytes, TTileMatch match);

// The bytes of every place again, each its tile flipped as its attribute
// says: DistinctTiles' inverse.
std::vector<std::uint8_t> PlaceTiles(const TTileSet& set, std::size_t tileBytes);

// The tile map: each place's index as one byte; nullopt when there are more
// than kMostMappedTiles distinct tiles.
std::optional<std::vector<std::uint8_t>> TileMapBytes(const TTileSet& set);

// The most memory DistinctTiles takes for `tiles` tiles (its result and its
// table), for the conversion's reservation.
std::uint64_t TileSetMemory(std::size_t tiles, std::size_t tileBytes);

}  // namespace granulon
