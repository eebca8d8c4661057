/*
 * Turns rows of packed colour numbers into images for LVGL v8 and v9, as binary files or as C
 * source, and reads the binary files back into grays. A table of formats decides everything that
 * depends on the level count, and writer and reader both look it up. On the way out, a description
 * becomes a TLvglImage, the palette and stride-padded rows are built from it, and for v9 they may
 * then be compressed behind a 12-byte prefix. The reader goes the other way and checks each length
 * before it touches pixels. Sizes and strides come from LvglStride on both sides, so the two must
 * change together.
 */
#include "LvglImages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "Layout.h"

namespace granulon {

namespace {

// First byte of a v9 file. ReadLvglHeader refuses a v9 file without it; a v8 header has no such
// mark.
constexpr std::uint8_t kV9Magic = 0x19;       // LV_IMAGE_HEADER_MAGIC
// Set for RLE and LZ4 alike; which of them it is stands in the first four bytes of the payload.
constexpr unsigned kCompressedFlag = 0x0008;  // LV_IMAGE_FLAGS_COMPRESSED
// v9 takes two single bytes and five 16-bit fields, 2 + 5 * 2 = 12; v8 packs everything into one
// 32-bit word.
constexpr std::size_t kV9HeaderBytes = 12, kV8HeaderBytes = 4;

// Each count of levels LVGL has a format for, in bits a pixel; the
// columns are v9's indexed and alpha-only formats, then v8's.
struct TFormatRow {
    // Levels is 1 << Bits in each row, so a pixel's value masked to Bits is always below Levels.
    int Levels, Bits;
    // Each entry holds the C name, the number stored in the header, the bits a pixel and the
    // palette entries; 0 entries means the data starts straight with the rows.
    TLvglColourFormat V9Indexed, V9Alpha, V8Indexed, V8Alpha;
};

// lv_color.h (v9: lv_color_format_t) and lv_img_buf.h (v8: lv_img_cf_t).
// 256 levels are L8 in v9, each pixel its gray; v8 has no gray format and
// takes them as INDEXED_8BIT with a palette of 256.
constexpr std::array<TFormatRow, 4> kFormats{{
    {2,
     1,
     {"LV_COLOR_FORMAT_I1", 0x07, 1, 2},
     {"LV_COLOR_FORMAT_A1", 0x0B, 1, 0},
     {"LV_IMG_CF_INDEXED_1BIT", 7, 1, 2},
     {"LV_IMG_CF_ALPHA_1BIT", 11, 1, 0}},
    {4,
     2,
     {"LV_COLOR_FORMAT_I2", 0x08, 2, 4},
     {"LV_COLOR_FORMAT_A2", 0x0C, 2, 0},
     {"LV_IMG_CF_INDEXED_2BIT", 8, 2, 4},
     {"LV_IMG_CF_ALPHA_2BIT", 12, 2, 0}},
    {16,
     4,
     {"LV_COLOR_FORMAT_I4", 0x09, 4, 16},
     {"LV_COLOR_FORMAT_A4", 0x0D, 4, 0},
     {"LV_IMG_CF_INDEXED_4BIT", 9, 4, 16},
     {"LV_IMG_CF_ALPHA_4BIT", 13, 4, 0}},
    {256,
     8,
     {"LV_COLOR_FORMAT_L8", 0x06, 8, 0},
     {"LV_COLOR_FORMAT_A8", 0x0E, 8, 0},
     {"LV_IMG_CF_INDEXED_8BIT", 10, 8, 256},
     {"LV_IMG_CF_ALPHA_8BIT", 14, 8, 0}},
}};

// The result refers into `row`. Rows come from the constant kFormats, so callers may keep the
// reference.
const TLvglColourFormat& Pick(const TFormatRow& row, TLvglImageKind kind) {
    const bool alpha = kind.Pixels == TLvglPixels::AlphaOnly;
    if (kind.Version == TLvglVersion::V9) return alpha ? row.V9Alpha : row.V9Indexed;
    return alpha ? row.V8Alpha : row.V8Indexed;
}

// Appends the low byte first: 0x1234 in 2 bytes becomes 34 12. Bits above the given count of bytes
// are dropped without an error.
void PutLittle(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Starts at the highest byte and shifts it up, undoing PutLittle. The caller must have checked
// that at + bytes lies within `in`.
std::uint64_t GetLittle(std::span<const std::uint8_t> in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[at + static_cast<std::size_t>(i)];
    return value;
}

// LvglColourFormat hands out a copy, so the row is searched again to return a reference that
// outlives the call. The throw comes first, which is why find_if cannot reach the end here.
const TLvglColourFormat& FormatOf(const TLvglImage& image) {
    const auto format = LvglColourFormat(image.Kind, image.Levels);
    if (!format) throw std::invalid_argument("LVGL has no format of this many levels");
    return Pick(
        *std::find_if(kFormats.begin(), kFormats.end(), [&](const TFormatRow& r) { return r.Levels == image.Levels; }),
        image.Kind);
}

}  // namespace

// Level counts without a row, such as 8, give nullopt; FormatOf turns that into an exception.
std::optional<TLvglColourFormat> LvglColourFormat(TLvglImageKind kind, int levels) {
    for (const TFormatRow& row : kFormats)
        if (row.Levels == levels) return Pick(row, kind);
    return std::nullopt;
}

// The limits follow from the header fields: 16 bits a side in v9 (65535), 11 bits in v8 (2047).
// LvglHeader relies on sides within them and does not check.
int LvglLargestSide(TLvglVersion version) { return version == TLvglVersion::V9 ? 0xFFFF : 0x7FF; }

// Rounds the bits up to whole bytes, then the bytes up to a multiple of `align`; an align below 1
// counts as 1. Width 10 at 2 bits is 20 bits, so 3 bytes, and with align 4 the stride is 4.
std::size_t LvglStride(int width, int bits, int align) {
    const std::size_t bytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 7) / 8;
    const auto a = static_cast<std::size_t>(std::max(align, 1));
    return (bytes + a - 1) / a * a;
}

// Entry c is the gray of colour number c, so the packed numbers serve as palette indexes
// unchanged. The fourth byte is an opaque alpha. Four levels give 16 bytes with grays 255, 192,
// 128 and 0.
std::vector<std::uint8_t> LvglPalette(int levels) {
    std::vector<std::uint8_t> palette;
    for (unsigned c = 0; c < static_cast<unsigned>(levels); ++c) {
        const std::uint8_t gray = GrayOfColour(c, levels);
        palette.insert(palette.end(), {gray, gray, gray, 0xFF});
    }
    return palette;
}

namespace {

// The image's data appended to `out`, which may already hold the header:
// a picture's file is then made without a copy of its data.
void AppendImageData(std::vector<std::uint8_t>& out, const TLvglImage& image, std::span<const std::uint8_t> rows) {
    const TLvglColourFormat& format = FormatOf(image);
    // The input rows end on whole bytes and nothing more, while the output rows may be longer. At
    // 10 pixels of 1 bit and Align 4, packed is 2 and stride 4. v8 has no stride field, so its
    // rows stay unaligned.
    const std::size_t packed = LvglStride(image.Width, format.Bits, 1);
    const std::size_t stride =
        LvglStride(image.Width, format.Bits, image.Kind.Version == TLvglVersion::V9 ? image.Align : 1);
    const auto height = static_cast<std::size_t>(image.Height);
    // The copy loop below reads exactly packed * height bytes, so any other size must stop here.
    if (rows.size() != packed * height) throw std::invalid_argument("the rows do not fit the picture");
    const std::size_t palette = format.PaletteEntries * 4;
    out.reserve(out.size() + palette + stride * height);
    if (palette) {
        const std::vector<std::uint8_t> entries = LvglPalette(static_cast<int>(format.PaletteEntries));
        out.insert(out.end(), entries.begin(), entries.end());
    }
    // The rows start after whatever `out` held before, plus the palette. The resize fills them
    // with zeros, which leaves the alignment bytes 0, and it comes before any row pointer is taken
    // because it may move the buffer.
    const std::size_t start = out.size();
    out.resize(start + stride * height, 0);
    // L8 holds each pixel's gray rather than its colour number; a row's
    // alignment stays 0.
    const bool grays = format.Bits == 8 && !format.PaletteEntries && image.Kind.Pixels == TLvglPixels::Indexed;
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* row = out.data() + start + y * stride;
        std::memcpy(row, rows.data() + y * packed, packed);
        // This happens only at 8 bits a pixel, so the packed bytes of a row are exactly its
        // pixels.
        if (grays)
            for (std::size_t x = 0; x < packed; ++x) row[x] = GrayOfColour(row[x], image.Levels);
    }
}

}  // namespace

// The data alone, without a header, in one buffer: compression needs all of it together.
std::vector<std::uint8_t> LvglImageData(const TLvglImage& image, std::span<const std::uint8_t> rows) {
    std::vector<std::uint8_t> data;
    AppendImageData(data, image, rows);
    return data;
}

// Each packet starts with a control byte. Below 0x80 it is a count, followed by one block to
// repeat; with the top bit set, the low seven bits count the literal blocks that follow. With
// 1-byte blocks, 5 5 5 7 8 becomes 03 05 82 07 08. Empty data gives empty output.
std::vector<std::uint8_t> LvglRle(std::span<const std::uint8_t> data, std::size_t blockBytes) {
    if (blockBytes == 0 || data.size() % blockBytes != 0) throw std::invalid_argument("RLE takes whole blocks");
    constexpr std::size_t kMost = 127;     // LVGL's decoder reads the count as a signed byte
    // A pair inside a literal stays there: 7 5 5 8 takes 5 bytes as one literal, but 6 when split
    // into 81 07, 02 05 and 81 08.
    constexpr std::size_t kWorthARun = 3;  // shorter runs cost more alone than among others
    const std::size_t blocks = data.size() / blockBytes;
    auto block = [&](std::size_t i) { return data.subspan(i * blockBytes, blockBytes); };
    // Counts the equal blocks from i on, at least 1 and at most kMost, so 300 equal blocks go out
    // as runs of 127, 127 and 46.
    auto run = [&](std::size_t i) {
        std::size_t n = 1;
        while (i + n < blocks && n < kMost && std::equal(block(i).begin(), block(i).end(), block(i + n).begin())) ++n;
        return n;
    };
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < blocks) {
        if (const std::size_t n = run(i); n >= kWorthARun) {
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), block(i).begin(), block(i).end());
            i += n;
            continue;
        }
        // A literal ends where a run worth its own control byte starts.
        auto runStarts = [&](std::size_t j) {
            // With fewer than three blocks left no run can start. The test also keeps block(j + k)
            // inside the data.
            if (j + kWorthARun > blocks) return false;
            for (std::size_t k = 1; k < kWorthARun; ++k)
                if (!std::equal(block(j).begin(), block(j).end(), block(j + k).begin())) return false;
            return true;
        };
        // Block i is already known not to start a worthwhile run, so it belongs to the literal.
        // Starting at 1 also makes the outer loop advance on every pass.
        std::size_t n = 1;
        while (i + n < blocks && n < kMost && !runStarts(i + n)) ++n;
        out.push_back(static_cast<std::uint8_t>(0x80 | n));
        const auto literal = data.subspan(i * blockBytes, n * blockBytes);
        out.insert(out.end(), literal.begin(), literal.end());
        i += n;
    }
    return out;
}

// Undoes LvglRle. `size` is the exact length expected: input that ends inside a packet, or that
// yields more or less than this, gives nullopt.
std::optional<std::vector<std::uint8_t>> LvglUnRle(std::span<const std::uint8_t> data, std::size_t blockBytes,
                                                   std::size_t size) {
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    while (at < data.size()) {
        const unsigned control = data[at++];
        const std::size_t count = control & 0x7Fu;
        const std::size_t take = control & 0x80u ? count * blockBytes : blockBytes;
        // Checked before anything is appended, so `out` never grows past `size`. `at` never
        // exceeds data.size(), so the subtraction cannot wrap.
        if (data.size() - at < take || out.size() + count * blockBytes > size) return std::nullopt;
        if (control & 0x80u) {
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + take));
        } else {
            // A count of 0 still consumes its one block and adds nothing.
            for (std::size_t k = 0; k < count; ++k)
                out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                           data.begin() + static_cast<std::ptrdiff_t>(at + take));
        }
        at += take;
    }
    // The loop only stops output that is too long; output that is too short shows up here.
    if (out.size() != size) return std::nullopt;
    return out;
}

// Returns what follows the header. Without compression, and for v8 whatever was asked, that is a
// plain copy of the data. Otherwise three 32-bit numbers come before the packed bytes.
std::vector<std::uint8_t> LvglPayload(const TLvglImage& image, std::span<const std::uint8_t> data, TLz4Compressor lz4) {
    if (image.Compression == TCompression::None || image.Kind.Version == TLvglVersion::V8)
        return {data.begin(), data.end()};
    std::vector<std::uint8_t> packed;
    unsigned method = 0;
    switch (image.Compression) {
        case TCompression::Rle:
            method = 1;
            // The RLE block is one pixel rounded up to whole bytes, which is 1 byte for each
            // format in the table. DecodeLvglImage computes it the same way, and the two must
            // agree.
            packed = LvglRle(data, static_cast<std::size_t>(FormatOf(image).Bits + 7) / 8);
            break;
        case TCompression::Lz4:
            if (!lz4) throw std::invalid_argument("LZ4 is not built in");
            method = 2;
            packed = lz4(data);
            break;
        default: throw std::invalid_argument("LVGL takes RLE or LZ4");
    }
    std::vector<std::uint8_t> payload;
    payload.reserve(12 + packed.size());
    // Method, packed length, raw length: DecodeLvglImage reads them at offsets 0, 4 and 8 and
    // refuses the file if either length is off.
    PutLittle(payload, method, 4);
    PutLittle(payload, packed.size(), 4);
    PutLittle(payload, data.size(), 4);
    payload.insert(payload.end(), packed.begin(), packed.end());
    return payload;
}

std::vector<std::uint8_t> LvglHeader(const TLvglImage& image) {
    const TLvglColourFormat& format = FormatOf(image);
    std::vector<std::uint8_t> header;
    if (image.Kind.Version == TLvglVersion::V8) {
        // The format number takes bits 0 to 4, the width bits 10 to 20, the height bits 21 to 31,
        // and the bits between stay 0. Format 7 at 100 x 50 gives 0x06419007, stored as 07 90 41
        // 06. The casts to 64 bits matter because a large height shifted by 21 would overflow an
        // int.
        PutLittle(header,
                  format.Number | static_cast<std::uint64_t>(image.Width) << 10 |
                      static_cast<std::uint64_t>(image.Height) << 21,
                  4);
        return header;
    }
    header.push_back(kV9Magic);
    header.push_back(static_cast<std::uint8_t>(format.Number));
    PutLittle(header, image.Compression == TCompression::None ? 0 : kCompressedFlag, 2);
    PutLittle(header, static_cast<std::uint64_t>(image.Width), 2);
    PutLittle(header, static_cast<std::uint64_t>(image.Height), 2);
    // The stride must match the one AppendImageData pads to, so it comes from the same call with
    // the same Align.
    PutLittle(header, LvglStride(image.Width, format.Bits, image.Align), 2);
    PutLittle(header, 0, 2);
    return header;
}

// Reads the header alone and gives nullopt when it is too short, lacks its mark or names a format
// that is not in the table. Whether the pixel data fits is for DecodeLvglImage to check.
std::optional<TLvglHeaderFields> ReadLvglHeader(std::span<const std::uint8_t> file, TLvglVersion version) {
    TLvglHeaderFields fields;
    unsigned number = 0;
    if (version == TLvglVersion::V9) {
        if (file.size() < kV9HeaderBytes || file[0] != kV9Magic) return std::nullopt;
        number = file[1];
        fields.Flags = static_cast<unsigned>(GetLittle(file, 2, 2));
        fields.Width = static_cast<int>(GetLittle(file, 4, 2));
        fields.Height = static_cast<int>(GetLittle(file, 6, 2));
        fields.Stride = static_cast<std::size_t>(GetLittle(file, 8, 2));
        fields.HeaderBytes = kV9HeaderBytes;
    } else {
        if (file.size() < kV8HeaderBytes) return std::nullopt;
        const auto word = static_cast<std::uint32_t>(GetLittle(file, 0, 4));
        // Only bits 5 to 7 must be 0; bits 8 and 9 are ignored. With no magic number in v8, this
        // and the format number are all that tells a header from other bytes.
        if ((word >> 5 & 7u) != 0) return std::nullopt;  // always_zero
        number = word & 0x1Fu;
        fields.Width = static_cast<int>(word >> 10 & 0x7FFu);
        fields.Height = static_cast<int>(word >> 21 & 0x7FFu);
        fields.HeaderBytes = kV8HeaderBytes;
    }
    // Within one version no two formats share a number, so the number alone gives both the pixel
    // kind and the levels: 12 in v8 is alpha-only with 4 levels.
    for (const TFormatRow& row : kFormats)
        for (TLvglPixels pixels : {TLvglPixels::Indexed, TLvglPixels::AlphaOnly}) {
            const TLvglImageKind kind{version, pixels};
            if (Pick(row, kind).Number != number) continue;
            fields.Kind = kind;
            fields.ColourFormat = number;
            fields.Levels = row.Levels;
            // v8 stores no stride, so it is worked out from the width as the writer does.
            if (version == TLvglVersion::V8) fields.Stride = LvglStride(fields.Width, row.Bits, 1);
            return fields;
        }
    return std::nullopt;
}

// Checks everything first and fills `decoded` only once no refusal is left, so a refused file
// leaves it as it was.
TLvglRefusal DecodeLvglImage(std::span<const std::uint8_t> file, TLvglVersion version, TLz4Decompressor lz4,
                             TLvglDecoded& decoded) {
    const auto header = ReadLvglHeader(file, version);
    if (!header) return TLvglRefusal::NoHeader;
    // ReadLvglHeader took the kind and levels from the table itself, so this lookup always finds a
    // format.
    const TLvglColourFormat format = *LvglColourFormat(header->Kind, header->Levels);
    std::span<const std::uint8_t> data = file.subspan(header->HeaderBytes);
    const std::size_t palette = format.PaletteEntries * 4;
    const auto w = static_cast<std::size_t>(header->Width), h = static_cast<std::size_t>(header->Height);
    const std::size_t expected = palette + header->Stride * h;
    // A stride shorter than a row's pixels would let the last row be read past the end of the
    // data. A longer one is accepted, and its extra bytes are skipped.
    if (header->Stride < LvglStride(header->Width, format.Bits, 1)) return TLvglRefusal::Length;
    std::vector<std::uint8_t> unpacked;
    if (header->Flags & kCompressedFlag) {
        if (data.size() < 12) return TLvglRefusal::Compression;
        const auto method = GetLittle(data, 0, 4), length = GetLittle(data, 4, 4), raw = GetLittle(data, 8, 4);
        const std::span<const std::uint8_t> packed = data.subspan(12);
        // The packed bytes must fill the rest of the file exactly; trailing bytes are refused as
        // well.
        if (length != packed.size()) return TLvglRefusal::Compression;
        // Nothing is unpacked past what the header's size takes.
        if (raw != expected) return TLvglRefusal::Length;
        std::optional<std::vector<std::uint8_t>> out;
        // Any method other than 1 or 2 leaves `out` empty and ends in the same refusal as a failed
        // unpacking.
        if (method == 1) out = LvglUnRle(packed, static_cast<std::size_t>(format.Bits + 7) / 8, expected);
        else if (method == 2 && !lz4) return TLvglRefusal::NoLz4;
        else if (method == 2) out = lz4(packed, expected);
        if (!out) return TLvglRefusal::Compression;
        unpacked = std::move(*out);
        // `data` now points into `unpacked`, which is declared outside this block because the
        // pixel loop still reads it.
        data = unpacked;
    }
    // Covers plain files and also the length that the LZ4 function returned. After this, each
    // index in the loop below is in range.
    if (data.size() != expected) return TLvglRefusal::Length;
    decoded.Width = header->Width;
    decoded.Height = header->Height;
    decoded.Gray.resize(w * h);
    const unsigned mask = (1u << format.Bits) - 1;
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t bit = x * static_cast<std::size_t>(format.Bits);
            // The first pixel sits in the high bits of its byte. At 2 bits, pixel 5 starts at bit
            // 10, that is byte 1, bit 2, so the byte is shifted right by 8 - 2 - 2 = 4 and masked
            // with 3.
            const unsigned value =
                data[palette + y * header->Stride + bit / 8] >> (8 - format.Bits - static_cast<int>(bit % 8)) & mask;
            std::uint8_t gray;
            if (palette) {
                // The palette has 1 << Bits entries, so any masked value finds one. The gray is
                // the plain mean of the three colour bytes, and alpha is ignored.
                const std::uint8_t* entry = data.data() + 4 * value;
                gray = static_cast<std::uint8_t>((entry[0] + entry[1] + entry[2]) / 3);
            } else if (header->Kind.Pixels == TLvglPixels::Indexed) {
                gray = static_cast<std::uint8_t>(value);  // L8
            } else {
                // Alpha-only pixels are read as the colour numbers the writer put there, so 0
                // shows as white.
                gray = GrayOfColour(value, header->Levels);
            }
            decoded.Gray[y * w + x] = gray;
        }
    return TLvglRefusal::None;
}

// The binary and the C form of an image share one kind; nullopt means the output format is not one
// of LVGL's.
std::optional<TLvglImageKind> LvglFileKind(TOutputFormat format) {
    using F = TOutputFormat;
    constexpr auto V9 = TLvglVersion::V9, V8 = TLvglVersion::V8;
    constexpr auto Indexed = TLvglPixels::Indexed, Alpha = TLvglPixels::AlphaOnly;
    switch (format) {
        case F::LvglBin:
        case F::LvglC: return TLvglImageKind{V9, Indexed};
        case F::LvglAlphaBin:
        case F::LvglAlphaC: return TLvglImageKind{V9, Alpha};
        case F::Lvgl8Bin:
        case F::Lvgl8C: return TLvglImageKind{V8, Indexed};
        case F::Lvgl8AlphaBin:
        case F::Lvgl8AlphaC: return TLvglImageKind{V8, Alpha};
        default: return std::nullopt;
    }
}

TLvglImage LvglImageOf(TLvglImageKind kind, const TOutputDescription& d) {
    return {kind, d.Levels, d.Width, d.Height, d.Align, d.Compression};
}

std::vector<std::uint8_t> LvglBinFile(TLvglImageKind kind, const TOutputDescription& description,
                                      std::span<const std::uint8_t> rows) {
    const TLvglImage image = LvglImageOf(kind, description);
    std::vector<std::uint8_t> file = LvglHeader(image);
    // The same condition under which LvglPayload would only copy, so here the rows go straight in
    // behind the header.
    if (image.Compression == TCompression::None || kind.Version == TLvglVersion::V8) {
        AppendImageData(file, image, rows);
        return file;
    }
    const std::vector<std::uint8_t> payload = LvglPayload(image, LvglImageData(image, rows), description.Lz4);
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

namespace {

// Changes ASCII letters only, so the macro name does not depend on the locale.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

namespace {

// The file's comment, lvgl.h included as LVGL's own examples include it
// (lvgl.h beside the project's sources when LV_LVGL_H_INCLUDE_SIMPLE says
// so, else the lvgl folder's) and the image attribute a project may define.
std::string CFileStart(const TLvglImage& image, const TOutputDescription& d, const std::string& what,
                       std::size_t reserve) {
    const bool v9 = image.Kind.Version == TLvglVersion::V9;
    // AppendMap builds the same name for the array, and the #ifndef written below makes it empty
    // when the project has not defined it. Change both together.
    const std::string attribute = "LV_ATTRIBUTE_IMG_" + Upper(d.Name);
    std::string text;
    // Room for the fixed text plus the caller's estimate. It only saves reallocations; the text
    // may grow past it.
    text.reserve(2048 + reserve);
    text += "/* " + CommentSafe(d.Name) + ": " + what + ", LVGL " + (v9 ? "v9" : "v8") + " (" +
            std::string(FormatOf(image).Name) + "), written by granulon-bin\n";
    text += " * from " + CommentSafe(d.Source) + "\n";
    text += " * options: " + CommentSafe(d.Options.empty() ? "(none)" : d.Options) + " */\n\n";
    text += "#if defined(LV_LVGL_H_INCLUDE_SIMPLE)\n#include \"lvgl.h\"\n";
    if (v9) text += "#elif defined(LV_BUILD_TEST)\n#include \"../lvgl.h\"\n";
    text += "#else\n#include \"lvgl/lvgl.h\"\n#endif\n\n";
    text += "#ifndef LV_ATTRIBUTE_MEM_ALIGN\n#define LV_ATTRIBUTE_MEM_ALIGN\n#endif\n\n";
    text += "#ifndef " + attribute + "\n#define " + attribute + "\n#endif\n\n";
    return text;
}

// One image's bytes as `map`[]: the palette and the rows apart, or the
// compressed payload.
void AppendMap(std::string& text, const TLvglImage& image, const TOutputDescription& d, const std::string& map,
               std::span<const std::uint8_t> rows) {
    const TLvglColourFormat& format = FormatOf(image);
    const std::vector<std::uint8_t> data = LvglImageData(image, rows);
    const std::vector<std::uint8_t> payload = LvglPayload(image, data, d.Lz4);
    text += "static const LV_ATTRIBUTE_MEM_ALIGN LV_ATTRIBUTE_LARGE_CONST LV_ATTRIBUTE_IMG_" + Upper(d.Name) +
            " uint8_t " + map + "[] = {\n";
    if (image.Compression != TCompression::None) {
        text += std::string("    /* ") + (image.Compression == TCompression::Rle ? "RLE" : "LZ4") +
                ": method, compressed and raw lengths, then the compressed palette and rows */\n";
        AppendHexBytes(text, payload);
    } else {
        const std::size_t palette = format.PaletteEntries * 4;
        if (palette) {
            text += "    /* palette: each level's gray as B, G, R, A, white first */\n";
            AppendHexBytes(text, std::span<const std::uint8_t>(data).first(palette));
            // Overwrites the last character AppendHexBytes wrote with a comma, so that the palette
            // and the rows form one initialiser list.
            text.back() = ',';
            text += "\n    /* rows of " + std::to_string(LvglStride(d.Width, format.Bits, image.Align)) + " bytes */\n";
        }
        // Without a palette the offset is 0 and this is the whole data.
        AppendHexBytes(text, std::span<const std::uint8_t>(data).subspan(palette));
    }
    text += "};\n\n";
}

// A descriptor's initialiser, each line indented by `indent`. Nested
// designators (.header.cf) are C's alone; .header = { ... } in the fields'
// order is C99 and C++ alike.
std::string Descriptor(const TLvglImage& image, const std::string& map, const std::string& indent) {
    // The text ends at the closing brace with no newline, so that the caller can add a semicolon
    // for one image or a comma between frames.
    const TLvglColourFormat& format = FormatOf(image);
    const std::string i = indent;
    std::string text = i + "{\n" + i + "  .header = {\n";
    auto field = [&](const std::string& name, const std::string& value) {
        text += i + "    ." + name + " = " + value + ",\n";
    };
    if (image.Kind.Version == TLvglVersion::V9) {
        field("magic", "LV_IMAGE_HEADER_MAGIC");
        field("cf", std::string(format.Name));
        field("flags", image.Compression == TCompression::None ? "0" : "LV_IMAGE_FLAGS_COMPRESSED");
        field("w", std::to_string(image.Width));
        field("h", std::to_string(image.Height));
        field("stride", std::to_string(LvglStride(image.Width, format.Bits, image.Align)));
        field("reserved_2", "0");
    } else {
        field("cf", std::string(format.Name));
        field("always_zero", "0");
        field("reserved", "0");
        field("w", std::to_string(image.Width));
        field("h", std::to_string(image.Height));
    }
    text += i + "  },\n";
    // sizeof works because the map is an array defined earlier in the same file. For a compressed
    // image it counts the 12-byte prefix too.
    text += i + "  .data_size = sizeof(" + map + "),\n";
    text += i + "  .data = " + map + ",\n";
    if (image.Kind.Version == TLvglVersion::V9) text += i + "  .reserved = NULL,\n";
    return text + i + "}";
}

const char* DescriptorType(const TLvglImage& image) {
    return image.Kind.Version == TLvglVersion::V9 ? "lv_image_dsc_t" : "lv_img_dsc_t";
}

}  // namespace

std::vector<std::uint8_t> LvglCFile(TLvglImageKind kind, const TOutputDescription& d,
                                    std::span<const std::uint8_t> rows) {
    const TLvglImage image = LvglImageOf(kind, d);
    // The last argument estimates 6.5 characters of source for each byte of the rows.
    std::string text = CFileStart(image, d, std::to_string(d.Width) + " x " + std::to_string(d.Height) + " pixels",
                                  rows.size() * 13 / 2);
    // The map has to come before the descriptor, whose initialiser names it and takes its size.
    AppendMap(text, image, d, d.Name + "_map", rows);
    // The declaration gives the descriptor external linkage in C++ too, as
    // LV_IMAGE_DECLARE expects.
    const std::string type = DescriptorType(image);
    text += "extern const " + type + " " + d.Name + ";\n";
    text += "const " + type + " " + d.Name + " =\n" + Descriptor(image, d.Name + "_map", "") + ";\n";
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> LvglFramesCFile(TLvglImageKind kind, const TOutputDescription& d, const TFrameSet& frames) {
    // The frames' bytes go into AppendMap as plain packed rows, and any compression is applied
    // there, frame by frame.
    if (frames.Compression() == TCompression::PackBits) throw std::invalid_argument("LVGL's frames are not PackBits");
    // One image describes all the frames, so they share size, format and compression.
    const TLvglImage image = LvglImageOf(kind, d);
    const std::string& n = d.Name;
    std::string text = CFileStart(image, d,
                                  std::to_string(frames.Count()) + " frames of " + std::to_string(d.Width) + " x " +
                                      std::to_string(d.Height) + " pixels",
                                  frames.Data().size() * 13 / 2 + frames.Count() * 400);
    // Each frame gets its own array, so the name logo gives logo_map_0, logo_map_1 and so on. A
    // slice that is not exactly one picture's packed rows makes AppendImageData throw.
    for (std::size_t f = 0; f < frames.Count(); ++f)
        AppendMap(text, image, d, n + "_map_" + std::to_string(f),
                  frames.Data().subspan(f * frames.FrameBytes(), frames.FrameBytes()));
    const std::string type = DescriptorType(image);
    text += "#define " + n + "_FRAMES " + std::to_string(frames.Count()) + "\n\n";
    text += "/* frame i is " + n + "[i] */\n";
    text += "extern const " + type + " " + n + "[" + n + "_FRAMES];\n";
    text += "const " + type + " " + n + "[" + n + "_FRAMES] = {\n";
    for (std::size_t f = 0; f < frames.Count(); ++f)
        text += Descriptor(image, n + "_map_" + std::to_string(f), "  ") + (f + 1 < frames.Count() ? ",\n" : "\n");
    text += "};\n";
    // Delays are written only for an animation; a set of stills has no such array, and code using
    // the file cannot count on it.
    if (frames.Animated()) {
        text += "\n/* " + n + "_DELAYS_MS[i]: how long frame i shows, as stored (0: a still picture) */\n";
        text += "extern const uint32_t " + n + "_DELAYS_MS[" + n + "_FRAMES];\n";
        text += "const uint32_t " + n + "_DELAYS_MS[" + n + "_FRAMES] = {\n";
        std::string line = "   ";
        for (std::size_t f = 0; f < frames.Count(); ++f) {
            line += ' ';
            line += std::to_string(frames.DelaysMs()[f]);
            if (f + 1 < frames.Count()) line += ',';
            // The line is broken once it has passed 70 characters, so no number is split, and the
            // last frame writes out whatever is left.
            if (line.size() > 70 || f + 1 == frames.Count()) {
                text += line + "\n";
                line = "   ";
            }
        }
        text += "};\n";
    }
    return {text.begin(), text.end()};
}

}  // namespace granulon
