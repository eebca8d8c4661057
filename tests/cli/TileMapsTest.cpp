// --unique-tiles, --mirror-tiles, --tilemap and --attrmap: the Game Boy's
// tiles kept once and the maps that place them, run as a build script runs
// them.
#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "TestSupport.h"
#include "TileMaps.h"

namespace granulon::test {
namespace {

class TileMaps : public ScratchTest {};

// A tile's colour numbers (white 0 ... black 3), rows from the top.
using Shape = std::array<std::array<int, 8>, 8>;

Shape Flip(const Shape& s, std::uint8_t flips) {
    Shape out{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) out[y][x] = s[(flips & kFlipY) ? 7 - y : y][(flips & kFlipX) ? 7 - x : x];
    return out;
}

// A picture of tiles, `columns` a row; grays well inside each of the four
// levels under the default thresholds (black and white: white and black).
TBitmap TilesPicture(const std::vector<Shape>& tiles, int columns) {
    const int rows = static_cast<int>(tiles.size()) / columns;
    return MakeBitmap(8 * columns, 8 * rows, [&](int x, int y) {
        constexpr std::uint8_t kGray[4] = {255, 160, 96, 0};
        const std::uint8_t v = kGray[tiles[static_cast<std::size_t>(y / 8 * columns + x / 8)][y % 8][x % 8]];
        return TRGBQuad{v, v, v, 0};
    });
}

// The bytes of a black-on-white tile whose row y has the bits rows[y], in
// one plane or, in four shades, both.
Bytes BlackTile(const std::array<std::uint8_t, 8>& rows, int planes) {
    Bytes bytes;
    for (const std::uint8_t row : rows)
        for (int p = 0; p < planes; ++p) bytes.push_back(row);
    return bytes;
}

Bytes Concatenated(std::initializer_list<Bytes> tiles) {
    Bytes all;
    for (const Bytes& tile : tiles) all.insert(all.end(), tile.begin(), tile.end());
    return all;
}

// A known picture of three tiles a row: a tile, then the same flipped
// left-right, upside down; below, the tile again, flipped both ways, and a
// white tile. Each option writes exactly the bytes a Game Boy program
// needs, in both depths.
TEST_F(TileMaps, AKnownPictureGivesItsTilesAndMaps) {
    Shape a{};  // the left column and the diagonal from the top left
    for (int y = 0; y < 8; ++y) a[y][0] = a[y][y] = 3;
    WriteBmp("p.bmp", TilesPicture({a, Flip(a, kFlipX), Flip(a, kFlipY), a, Flip(a, kFlipX | kFlipY), Shape{}}, 3));
    const std::array<std::uint8_t, 8> rowsA = {0x80, 0xC0, 0xA0, 0x90, 0x88, 0x84, 0x82, 0x81};
    const std::array<std::uint8_t, 8> rowsX = {0x01, 0x03, 0x05, 0x09, 0x11, 0x21, 0x41, 0x81};
    const std::array<std::uint8_t, 8> rowsY = {0x81, 0x82, 0x84, 0x88, 0x90, 0xA0, 0xC0, 0x80};
    const std::array<std::uint8_t, 8> rowsXY = {0x81, 0x41, 0x21, 0x11, 0x09, 0x05, 0x03, 0x01};
    for (const int planes : {2, 1}) {
        const Args depth = planes == 2 ? Args{"--target", "gameboy"} : Args{"--tiles", "--bw"};
        const Bytes A = BlackTile(rowsA, planes), X = BlackTile(rowsX, planes), Y = BlackTile(rowsY, planes),
                    XY = BlackTile(rowsXY, planes), white(8 * static_cast<std::size_t>(planes), 0);
        const struct {
            Args options;
            Bytes tiles, map, attributes;  // attributes: empty for no --attrmap
        } cases[] = {
            {{"--tilemap", "p.map"}, Concatenated({A, X, Y, A, XY, white}), {0, 1, 2, 3, 4, 5}, {}},
            {{"--unique-tiles", "--tilemap", "p.map", "--attrmap", "p.attr"},
             Concatenated({A, X, Y, XY, white}),
             {0, 1, 2, 0, 3, 4},
             {0, 0, 0, 0, 0, 0}},
            {{"--mirror-tiles", "--tilemap", "p.map", "--attrmap", "p.attr"},
             Concatenated({A, white}),
             {0, 0, 0, 0, 0, 1},
             {0x00, 0x20, 0x40, 0x00, 0x60, 0x00}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(Joined({depth, c.options})));
            Succeed(Joined({depth, c.options, {"-o", "p.bin", "p.bmp"}}));
            EXPECT_EQ(ReadBytes("p.bin"), c.tiles);
            EXPECT_EQ(ReadBytes("p.map"), c.map);
            if (!c.attributes.empty()) {
                EXPECT_EQ(ReadBytes("p.attr"), c.attributes);
            }
        }
    }
    // A C header holds the distinct tiles and says how many; the map stays
    // a binary file of its own.
    Succeed({"--target", "gameboy", "--unique-tiles", "--tilemap", "p.map", "--format", "c", "p.bmp"});
    const Bytes header = ReadBytes("p.h");
    const std::string text(header.begin(), header.end());
    EXPECT_NE(text.find("/* p: the 5 distinct 8 x 8 tiles of 24 x 16 pixels, written by granulon-bin"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("#define p_TILES 5\n"), std::string::npos) << text;
    EXPECT_EQ(ReadBytes("p.map"), (Bytes{0, 1, 2, 0, 3, 4}));
    Succeed({"--target", "gameboy", "--mirror-tiles", "--attrmap", "p.attr", "--format", "python", "p.bmp"});
    const Bytes module = ReadBytes("p.py");
    EXPECT_NE(std::string(module.begin(), module.end()).find("\nHEIGHT = 16\nTILES = 2\nDATA = (\n"),
              std::string::npos);
}

// On generated pictures of a few shapes placed as they are or flipped, in
// either depth, bit order and polarity: the tiles written, placed as the
// map and the attributes say, are the tiles layout's own bytes, and they
// are as few as the shapes (with their flips when only identical tiles
// match).
TEST_F(TileMaps, TheMapsPlaceTheTilesBackAsTheLayoutWritesThem) {
    std::mt19937 random(7);
    const Args variants[] = {{"--tiles"},
                             {"--tiles", "--lsb-first"},
                             {"--tiles", "--invert"},
                             {"--tiles", "--bw"},
                             {"--tiles", "--bw", "--lsb-first", "--invert"}};
    for (const Args& variant : variants) {
        const bool bw = variant.size() > 1 && variant[1] == "--bw";
        std::uniform_int_distribution<int> colour(0, bw ? 1 : 3), pick(0, 4), flips(0, 3);
        std::vector<Shape> shapes(5);
        for (Shape& s : shapes)
            for (auto& row : s)
                for (int& c : row) c = bw ? 3 * colour(random) : colour(random);
        std::vector<Shape> tiles;
        std::set<int> shapesUsed, formsUsed;
        for (int i = 0; i < 6 * 5; ++i) {
            const int k = pick(random), f = flips(random);
            tiles.push_back(Flip(shapes[static_cast<std::size_t>(k)], static_cast<std::uint8_t>(f << 5)));
            shapesUsed.insert(k);
            formsUsed.insert(4 * k + f);
        }
        WriteBmp("g.bmp", TilesPicture(tiles, 6));
        Succeed(Joined({variant, {"-o", "plain.bin", "g.bmp"}}));
        const std::size_t tileBytes = bw ? 8 : 16;
        for (const bool mirror : {false, true}) {
            SCOPED_TRACE(::testing::PrintToString(variant) + (mirror ? " --mirror-tiles" : " --unique-tiles"));
            Succeed(Joined({variant,
                            {mirror ? "--mirror-tiles" : "--unique-tiles", "--tilemap", "g.map", "--attrmap", "g.attr",
                             "-o", "g.bin", "g.bmp"}}));
            TTileSet set;
            set.Tiles = ReadBytes("g.bin");
            set.Count = set.Tiles.size() / tileBytes;
            for (const std::uint8_t index : ReadBytes("g.map")) set.Indices.push_back(index);
            set.Attributes = ReadBytes("g.attr");
            ASSERT_EQ(set.Indices.size(), tiles.size());
            EXPECT_EQ(set.Count, mirror ? shapesUsed.size() : formsUsed.size());
            EXPECT_EQ(PlaceTiles(set, tileBytes), ReadBytes("plain.bin"));
        }
    }
}

// A map whose byte cannot number the tiles is refused with their count,
// and nothing is written: neither the output, nor a map, nor the preview;
// a map that cannot be written stops the output too.
TEST_F(TileMaps, WhatCannotBeMappedWritesNothing) {
    // 17 x 16 tiles, each its own: its number in the pixels of rows 2 and 3,
    // and a black top left corner, which no flip of another keeps there.
    WriteBmp("many.bmp", MakeBitmap(17 * 8, 16 * 8, [](int x, int y) {
                 const int tile = y / 8 * 17 + x / 8, bit = (y % 8 - 2) * 8 + x % 8;
                 const bool corner = x % 8 == 0 && y % 8 == 0;
                 const bool black = corner || (bit >= 0 && bit < 16 && ((tile >> bit) & 1) != 0);
                 return black ? TRGBQuad{0, 0, 0, 0} : TRGBQuad{255, 255, 255, 0};
             }));
    WriteBytes("kept.bin", Bytes{1, 2, 3});
    const struct {
        Args options;
        const char* message;
    } cases[] = {
        {{"--tilemap", "many.map"},
         "granulon-bin: many.bmp: 272 tiles: a tile map of one byte a tile numbers at most 256 (--unique-tiles keeps "
         "each distinct tile once); nothing written.\n"},
        {{"--unique-tiles", "--tilemap", "many.map", "--preview", "many.png"},
         "granulon-bin: many.bmp: 272 distinct tiles: a tile map of one byte a tile numbers at most 256; nothing "
         "written.\n"},
        {{"--mirror-tiles", "--tilemap", "many.map", "--attrmap", "many.attr"},
         "granulon-bin: many.bmp: 272 distinct tiles: a tile map of one byte a tile numbers at most 256; nothing "
         "written.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::vector<std::string> before = Listing();
        const RunResult run = Run(Joined({{"--tiles", "--bw", "-o", "kept.bin"}, c.options, {"many.bmp"}}));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(Listing(), before);
        EXPECT_EQ(ReadBytes("kept.bin"), (Bytes{1, 2, 3}));
    }
    // A map that cannot be written, in a folder that is not there.
    WriteBmp("one.bmp", MakeBitmap(8, 8, [](int, int) { return TRGBQuad{0, 0, 0, 0}; }));
    const RunResult run = Run({"--tiles", "--tilemap", "no/such/folder/one.map", "-o", "kept.bin", "one.bmp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("granulon-bin: one.bmp: cannot write no/such/folder/one.map"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes("kept.bin"), (Bytes{1, 2, 3}));
    // Without a tile map, any number of distinct tiles is kept, and an
    // attribute map numbers none.
    Succeed({"--tiles", "--bw", "--mirror-tiles", "--attrmap", "many.attr", "-o", "kept.bin", "many.bmp"});
    EXPECT_EQ(ReadBytes("kept.bin").size(), 272u * 8);
    EXPECT_EQ(ReadBytes("many.attr"), Bytes(272, 0));
}

}  // namespace
}  // namespace granulon::test
