#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "TileMaps.h"

using namespace granulon;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A tile as its pixels' colour numbers, rows from the top: the tests flip
// pixels, never bytes, so the flips the code does on bytes are checked
// against the picture's own.
using Pixels = std::array<std::array<int, 8>, 8>;

Pixels FlippedPixels(const Pixels& p, std::uint8_t flips) {
    Pixels out{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) out[y][x] = p[(flips & kFlipY) ? 7 - y : y][(flips & kFlipX) ? 7 - x : x];
    return out;
}

// The Game Boy's bytes of a tile: each row its low bits, then (in four
// shades) its high bits, the leftmost pixel in bit 7.
Bytes Encode(const Pixels& p, int levels) {
    Bytes bytes;
    for (int y = 0; y < 8; ++y) {
        std::uint8_t low = 0, high = 0;
        for (int x = 0; x < 8; ++x) {
            low = static_cast<std::uint8_t>(low | ((p[y][x] & 1) << (7 - x)));
            high = static_cast<std::uint8_t>(high | ((p[y][x] >> 1) << (7 - x)));
        }
        bytes.push_back(low);
        if (levels == 4) bytes.push_back(high);
    }
    return bytes;
}

Pixels RandomPixels(std::mt19937& random, int levels) {
    std::uniform_int_distribution<int> colour(0, levels - 1);
    Pixels p{};
    for (auto& row : p)
        for (int& c : row) c = colour(random);
    return p;
}

// A picture's tiles: a few shapes met again and again, as they are or
// flipped, among tiles met once; some shapes symmetric, so that several
// flips match.
struct Generated {
    Bytes bytes;
    std::vector<Pixels> places;
};

Generated RandomTiles(std::mt19937& random, int levels, std::size_t count) {
    std::vector<Pixels> shapes;
    for (int i = 0; i < 6; ++i) shapes.push_back(RandomPixels(random, levels));
    Pixels mirrored = RandomPixels(random, levels);  // the same both ways left to right
    for (auto& row : mirrored)
        for (int x = 0; x < 4; ++x) row[7 - x] = row[x];
    shapes.push_back(mirrored);
    Pixels flat{};  // one colour: every flip matches
    for (auto& row : flat) row.fill(levels - 1);
    shapes.push_back(flat);
    std::uniform_int_distribution<int> pick(0, 9), flips(0, 3);
    std::uniform_int_distribution<std::size_t> shape(0, shapes.size() - 1);
    Generated g;
    for (std::size_t i = 0; i < count; ++i) {
        const Pixels p = pick(random) < 3
                             ? RandomPixels(random, levels)
                             : FlippedPixels(shapes[shape(random)], static_cast<std::uint8_t>(flips(random) << 5));
        g.places.push_back(p);
        const Bytes bytes = Encode(p, levels);
        g.bytes.insert(g.bytes.end(), bytes.begin(), bytes.end());
    }
    return g;
}

// Every way `p` shows under the match, each as its bytes in a string.
std::set<std::string> Forms(const Pixels& p, int levels, TTileMatch match) {
    auto text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    std::set<std::string> forms{text(Encode(p, levels))};
    if (match == TTileMatch::Mirrored)
        for (const std::uint8_t flips : {kFlipX, kFlipY, static_cast<std::uint8_t>(kFlipX | kFlipY)})
            forms.insert(text(Encode(FlippedPixels(p, flips), levels)));
    return forms;
}

Bytes TileAt(const Bytes& tiles, std::size_t index, std::size_t tileBytes) {
    return Bytes(tiles.begin() + static_cast<std::ptrdiff_t>(index * tileBytes),
                 tiles.begin() + static_cast<std::ptrdiff_t>((index + 1) * tileBytes));
}

// On many generated pictures, in both depths and every match: placing the
// kept tiles as the map and the attributes say gives back every byte; the
// kept tiles are numbered as they first appear, unflipped there; and no two
// kept tiles are one under the match, so none could have been left out.
TEST(TileMaps, KeptTilesPlacedAgainGiveThePictureInOrderOfFirstAppearance) {
    std::mt19937 random(29);
    for (const int levels : {2, 4})
        for (const TTileMatch match : {TTileMatch::None, TTileMatch::Same, TTileMatch::Mirrored})
            for (int round = 0; round < 40; ++round) {
                SCOPED_TRACE(testing::Message()
                             << levels << " levels, match " << static_cast<int>(match) << ", round " << round);
                const std::size_t tileBytes = levels == 4 ? 16 : 8;
                const Generated g = RandomTiles(random, levels, 1 + static_cast<std::size_t>(round) * 7);
                const TTileSet set = DistinctTiles(g.bytes, tileBytes, match);
                ASSERT_EQ(set.Indices.size(), g.places.size());
                ASSERT_EQ(set.Attributes.size(), g.places.size());
                ASSERT_EQ(set.Tiles.size(), set.Count * tileBytes);
                EXPECT_EQ(PlaceTiles(set, tileBytes), g.bytes);

                std::uint32_t next = 0;
                for (std::size_t i = 0; i < g.places.size(); ++i) {
                    ASSERT_LE(set.Indices[i], next);
                    if (match != TTileMatch::Mirrored) {
                        EXPECT_EQ(set.Attributes[i], 0);
                    }
                    if (set.Indices[i] < next) continue;
                    EXPECT_EQ(set.Attributes[i], 0) << "place " << i;
                    EXPECT_EQ(TileAt(set.Tiles, next, tileBytes), Encode(g.places[i], levels));
                    ++next;
                }
                EXPECT_EQ(next, set.Count);
                if (match == TTileMatch::None) {
                    EXPECT_EQ(set.Count, g.places.size());
                }

                std::set<std::string> seen;
                for (std::size_t k = 0; k < set.Count; ++k) {
                    // The kept tile's pixels, from the place where it first appears.
                    const auto first = std::find(set.Indices.begin(), set.Indices.end(), k) - set.Indices.begin();
                    if (match == TTileMatch::None) continue;
                    for (const std::string& form : Forms(g.places[static_cast<std::size_t>(first)], levels, match))
                        EXPECT_TRUE(seen.insert(form).second) << "tile " << k << " matches an earlier one";
                }
            }
}

// Which flips a place takes when several show the tile it reuses: none
// before left-right, left-right before upside down, upside down before both.
TEST(TileMaps, TheFirstMatchingFlipOfRgbgfxsOrder) {
    Pixels corner{};  // one pixel in the top left corner: each flip gives another tile
    corner[0][0] = 1;
    Pixels mirrored{};  // the top row's two ends: X shows it as it is, Y and both as one tile
    mirrored[0][0] = mirrored[0][7] = 1;
    Pixels column{};  // the left column: Y shows it as it is, X and both as one tile
    for (auto& row : column) row[0] = 1;
    Pixels turned{};  // two opposite corners: both flips show it as it is, X and Y as one tile
    turned[0][0] = turned[7][7] = 1;
    const struct {
        const char* what;
        Pixels first;
        std::uint8_t flips;  // the second place is the first flipped so
        std::uint8_t expected;
    } cases[] = {
        {"corner as it is", corner, 0, 0},
        {"corner left-right", corner, kFlipX, kFlipX},
        {"corner upside down", corner, kFlipY, kFlipY},
        {"corner both", corner, kFlipX | kFlipY, kFlipX | kFlipY},
        {"mirrored left-right is itself", mirrored, kFlipX, 0},
        {"mirrored upside down", mirrored, kFlipY, kFlipY},
        {"mirrored both is upside down", mirrored, kFlipX | kFlipY, kFlipY},
        {"column upside down is itself", column, kFlipY, 0},
        {"column both is left-right", column, kFlipX | kFlipY, kFlipX},
        {"turned upside down is left-right", turned, kFlipY, kFlipX},
        {"turned both is itself", turned, kFlipX | kFlipY, 0},
    };
    for (const int levels : {2, 4})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " in " << levels << " levels");
            Bytes bytes = Encode(c.first, levels);
            const Bytes second = Encode(FlippedPixels(c.first, c.flips), levels);
            bytes.insert(bytes.end(), second.begin(), second.end());
            const std::size_t tileBytes = levels == 4 ? 16 : 8;
            const TTileSet mirroredSet = DistinctTiles(bytes, tileBytes, TTileMatch::Mirrored);
            EXPECT_EQ(mirroredSet.Count, 1u);
            EXPECT_EQ(mirroredSet.Indices, (std::vector<std::uint32_t>{0, 0}));
            EXPECT_EQ(mirroredSet.Attributes, (Bytes{0, c.expected}));
            // Identical tiles only: a flipped copy that differs is a tile of its own.
            const TTileSet same = DistinctTiles(bytes, tileBytes, TTileMatch::Same);
            EXPECT_EQ(same.Count, c.expected == 0 ? 1u : 2u);
            EXPECT_EQ(same.Attributes, (Bytes{0, 0}));
        }
}

// A map's byte numbers 256 tiles: the 257th distinct one has no byte.
TEST(TileMaps, AMapNumbersAtMost256Tiles) {
    for (const std::size_t distinct : {std::size_t{256}, std::size_t{257}}) {
        Bytes bytes;
        for (std::size_t i = 0; i < distinct; ++i) {
            // Tile i: its number in the first two bytes, then a copy of tile 0.
            Bytes tile(8, 0);
            tile[0] = static_cast<std::uint8_t>(i);
            tile[1] = static_cast<std::uint8_t>(i >> 8);
            bytes.insert(bytes.end(), tile.begin(), tile.end());
        }
        bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + 8);
        const TTileSet set = DistinctTiles(bytes, 8, TTileMatch::Same);
        ASSERT_EQ(set.Count, distinct);
        const auto map = TileMapBytes(set);
        if (distinct > kMostMappedTiles) {
            EXPECT_FALSE(map);
            continue;
        }
        ASSERT_TRUE(map);
        ASSERT_EQ(map->size(), distinct + 1);
        for (std::size_t i = 0; i < distinct; ++i) EXPECT_EQ((*map)[i], i);
        EXPECT_EQ(map->back(), 0);
    }
}

TEST(TileMaps, OnlyWholeTilesOfOneOrTwoPlanes) {
    EXPECT_THROW(DistinctTiles(Bytes(24), 16, TTileMatch::Same), std::invalid_argument);
    EXPECT_THROW(DistinctTiles(Bytes(24), 12, TTileMatch::Same), std::invalid_argument);
    EXPECT_EQ(DistinctTiles(Bytes{}, 16, TTileMatch::Mirrored).Count, 0u);
}

}  // namespace
