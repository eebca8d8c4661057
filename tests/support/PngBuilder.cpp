/*
 * Builds PNG files byte by byte, without a PNG or zlib library: samples are packed into scanlines,
 * wrapped in a zlib stream of uncompressed blocks and put into one IDAT chunk. PngChunk frames and
 * checksums the chunks that BuildPng makes itself, while chunks supplied by the test go in as
 * given. Field values are not checked, so malformed files can be made too.
 */
#include "PngBuilder.h"

#include <algorithm>
#include <array>

namespace granulon::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The complements at both ends let a call continue from an earlier result: passing the CRC of a
// first part as crc gives that of both parts together.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutU32BE(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// zlib stream of stored blocks.
Bytes Zlib(const Bytes& data) {
    Bytes out{0x78, 0x01};
    std::size_t at = 0;
    do {
        // A block's length has 16 bits, so 70000 bytes become 65535 and 4465. The loop tests at
        // its end so that empty data still gets its one final block.
        const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
        out.push_back(at + n == data.size() ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(~n));
        out.push_back(static_cast<std::uint8_t>(~n >> 8));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < data.size());
    // Adler-32 of the uncompressed data: the single byte 5 gives a = 6, b = 6 and the value
    // 0x00060006.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutU32BE(out, (b << 16) | a);
    return out;
}

// Scanlines (filter byte 0, then the packed samples) of the pixels
// (x0 + i dx, y0 + j dy).
void AppendPass(Bytes& out, const PngFields& f, std::uint32_t x0, std::uint32_t y0, std::uint32_t dx,
                std::uint32_t dy) {
    const int channels = PngChannels(f.colorType);
    for (std::uint32_t y = y0; y < f.height; y += dy) {
        // A pass without columns adds nothing, not even filter bytes: at width 4 the pass starting
        // at x = 4 is left out.
        if (x0 >= f.width) return;
        out.push_back(0);
        unsigned bits = 0, filled = 0;
        for (std::uint32_t x = x0; x < f.width; x += dx)
            for (int c = 0; c < channels; ++c) {
                const std::uint16_t v = f.samples[(static_cast<std::size_t>(y) * f.width + x) * channels + c];
                if (f.bitDepth == 16) {
                    out.push_back(static_cast<std::uint8_t>(v >> 8));
                    out.push_back(static_cast<std::uint8_t>(v));
                } else if (f.bitDepth == 8) {
                    out.push_back(static_cast<std::uint8_t>(v));
                } else {
                    // The first sample takes the highest bits: depth 2 with 1, 2, 3, 0 gives 0x6C.
                    // Samples are not masked, so each must fit the depth.
                    bits = (bits << f.bitDepth) | v;
                    if ((filled += f.bitDepth) == 8) {
                        out.push_back(static_cast<std::uint8_t>(bits));
                        bits = filled = 0;
                    }
                }
            }
        // Each row starts on a byte boundary, so a partial byte is filled with zeros on the right:
        // 1, 0, 1 at depth 1 gives 0xA0.
        if (filled) out.push_back(static_cast<std::uint8_t>(bits << (8 - filled)));
    }
}

}  // namespace

int PngChannels(std::uint8_t colorType) {
    switch (colorType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        // Gray (0) and palette indices (3) have one sample a pixel.
        default: return 1;
    }
}

// Written by index: GCC 12 warns falsely (-Wstringop-overflow) on the
// inserts this would otherwise take.
Bytes PngChunk(const std::string& type, const Bytes& data) {
    // Length, type and CRC take 12 bytes. The CRC covers type and data but not the length, and
    // type must have at least four characters.
    Bytes chunk(12 + data.size());
    auto put = [&chunk](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) chunk[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(0, static_cast<std::uint32_t>(data.size()));
    for (std::size_t i = 0; i < 4; ++i) chunk[4 + i] = static_cast<std::uint8_t>(type[i]);
    for (std::size_t i = 0; i < data.size(); ++i) chunk[8 + i] = data[i];
    put(8 + data.size(), Crc32(chunk.data() + 4, 4 + data.size()));
    return chunk;
}

Bytes BuildPng(const PngFields& f) {
    Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutU32BE(ihdr, f.width);
    PutU32BE(ihdr, f.height);
    ihdr.insert(ihdr.end(), {f.bitDepth, f.colorType, 0, 0, static_cast<std::uint8_t>(f.interlaced ? 1 : 0)});
    auto append = [&file](const Bytes& chunk) { file.insert(file.end(), chunk.begin(), chunk.end()); };
    append(PngChunk("IHDR", ihdr));
    if (!f.palette.empty()) append(PngChunk("PLTE", f.palette));
    if (!f.trns.empty()) append(PngChunk("tRNS", f.trns));
    for (const Bytes& chunk : f.before) append(chunk);
    Bytes raw;
    // Given image data goes into IDAT untouched, in place of the samples; it must already be a
    // zlib stream if the file is to decode.
    if (!f.imageData.empty()) {
        raw = f.imageData;
    } else if (f.interlaced) {
        static constexpr std::uint32_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : kPasses) AppendPass(raw, f, p[0], p[1], p[2], p[3]);
        raw = Zlib(raw);
    } else {
        AppendPass(raw, f, 0, 0, 1, 1);
        raw = Zlib(raw);
    }
    append(PngChunk("IDAT", raw));
    for (const Bytes& chunk : f.after) append(chunk);
    if (f.end) append(PngChunk("IEND", {}));
    return file;
}

}  // namespace granulon::test
