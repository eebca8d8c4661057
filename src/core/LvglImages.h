#pragma once
// LVGL's images: the descriptor an LVGL program draws (lv_image_dsc_t in
// v9, lv_img_dsc_t in v8), as a C file, and the image file LVGL's file-system
// decoder reads (.bin), around a reduced picture's colour numbers.
//
// Granulon's colour numbers are LVGL's indices as they are: colour c of n
// levels is palette entry c, the level's gray, opaque (white 0 ... black
// n - 1), and in the alpha-only formats its opacity, c scaled to the
// format, so that black ink is opaque and white transparent when LVGL
// recolours the icon. Pixels sit in rows of whole bytes, the first pixel
// in the high bits, as the packed layout with padded rows gives them.
//
// v9 (lv_image_dsc.h, lv_color.h, scripts/LVGLImage.py): a 12-byte header,
// little-endian: magic 0x19, colour format, 16-bit flags, 16-bit width,
// height and stride, 16 reserved bits; then the palette of an indexed
// format, 4 bytes an entry (B, G, R, A), then the rows, `stride` bytes each.
// Compressed, the flags hold 0x0008 and the data (palette and rows) follows
// as three 32-bit words (method: 1 RLE, 2 LZ4; compressed length; raw
// length) and the compressed bytes.
// v8 (lv_img_buf.h): a 4-byte header word cf | w << 10 | h << 21 (sides of
// 11 bits), the same palette and rows of (w * bpp + 7) / 8 bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Frames.h"
#include "OutputFormats.h"

namespace granulon {

enum class TLvglVersion { V8, V9 };

// What an LVGL image's pixels are: indices into a palette of the levels'
// grays, or opacities alone.
enum class TLvglPixels { Indexed, AlphaOnly };

struct TLvglImageKind {
    TLvglVersion Version;
    TLvglPixels Pixels;
};

struct TLvglColourFormat {
    std::string_view Name;    // the C name: "LV_COLOR_FORMAT_I2", "LV_IMG_CF_INDEXED_2BIT"
    unsigned Number;          // the header's value
    int Bits;                 // bits a pixel
    unsigned PaletteEntries;  // 0: no palette
};

// The colour format of `levels` levels (2, 4, 16, 256); nullopt for a
// count LVGL has no format for.
std::optional<TLvglColourFormat> LvglColourFormat(TLvglImageKind kind, int levels);

// The largest side the version's header holds: 65535 in v9, 2047 in v8.
int LvglLargestSide(TLvglVersion version);

// The bytes of a row: (width * bits + 7) / 8, rounded up to a multiple of
// `align` (1: none).
std::size_t LvglStride(int width, int bits, int align);

// The palette of `levels` levels: each level's gray, opaque, as B, G, R, A.
std::vector<std::uint8_t> LvglPalette(int levels);

// What LVGL's image holds after its header, uncompressed: the palette of
// an indexed format, then the rows re-laid at the stride, padded with 0.
// `rows` are the packed rows of whole bytes (PackedRowsLayout).
struct TLvglImage {
    TLvglImageKind Kind;
    int Levels = 4;
    int Width = 0, Height = 0;
    int Align = 1;                                  // v9 only
    TCompression Compression = TCompression::None;  // v9 only: None, Rle or Lz4
};
std::vector<std::uint8_t> LvglImageData(const TLvglImage& image, std::span<const std::uint8_t> rows);

// LVGL's run-length scheme in blocks of `blockBytes`: a control byte c
// below 0x80 repeats the next block c times; 0x80 | n copies the next n
// blocks; counts are at most 127, which LVGL's decoder takes.
std::vector<std::uint8_t> LvglRle(std::span<const std::uint8_t> data, std::size_t blockBytes);
// Its inverse; nullopt for data it does not make exactly `size` bytes of.
std::optional<std::vector<std::uint8_t>> LvglUnRle(std::span<const std::uint8_t> data, std::size_t blockBytes,
                                                   std::size_t size);

// The payload after the header: the data itself, or the compression's
// three words and the compressed data. Raises std::invalid_argument for
// LZ4 without a compressor.
std::vector<std::uint8_t> LvglPayload(const TLvglImage& image, std::span<const std::uint8_t> data, TLz4Compressor lz4);

// The header of the image file: 12 bytes in v9, 4 in v8.
std::vector<std::uint8_t> LvglHeader(const TLvglImage& image);

// A v9 or v8 header read back (--decode, tests); nullopt when the bytes do
// not start with one LVGL writes for gray levels.
struct TLvglHeaderFields {
    TLvglImageKind Kind;
    unsigned ColourFormat = 0;
    unsigned Flags = 0;
    int Width = 0, Height = 0;
    std::size_t Stride = 0;
    int Levels = 0;
    std::size_t HeaderBytes = 0;
};
std::optional<TLvglHeaderFields> ReadLvglHeader(std::span<const std::uint8_t> file, TLvglVersion version);

// Which LVGL image a format's row writes; nullopt for a format not LVGL's.
std::optional<TLvglImageKind> LvglFileKind(TOutputFormat format);

// An LZ4 raw block unpacked to exactly `size` bytes; nullopt for a block
// that does not make them. Lent like the compressor.
using TLz4Decompressor = std::optional<std::vector<std::uint8_t>> (*)(std::span<const std::uint8_t> block,
                                                                      std::size_t size);

// An LVGL image file read back (--decode): its size and the gray of each
// pixel (an index's palette gray, L8's own gray, or for alpha-only formats
// the level whose colour number the opacity is), rows from the top.
struct TLvglDecoded {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Gray;
};
// Why a file is not one: no header of the version (or a colour format not
// of gray levels), a compression it cannot unpack (or LZ4 not built in),
// data of another length than the header says.
enum class TLvglRefusal { None, NoHeader, Compression, NoLz4, Length };
TLvglRefusal DecodeLvglImage(std::span<const std::uint8_t> file, TLvglVersion version, TLz4Decompressor lz4,
                             TLvglDecoded& decoded);

// The image of a description's picture (its levels, align and compression).
TLvglImage LvglImageOf(TLvglImageKind kind, const TOutputDescription& description);

// The image file: the header, then the payload.
std::vector<std::uint8_t> LvglBinFile(TLvglImageKind kind, const TOutputDescription& description,
                                      std::span<const std::uint8_t> rows);
// The C file LVGL's converter writes: lvgl.h included as LVGL's own files
// include it, NAME_map[] with LVGL's memory attributes, and the descriptor
// NAME (lv_image_dsc_t, or v8's lv_img_dsc_t).
std::vector<std::uint8_t> LvglCFile(TLvglImageKind kind, const TOutputDescription& description,
                                    std::span<const std::uint8_t> rows);
// --frames: one C file, a map a frame and the descriptors NAME[NAME_FRAMES],
// with NAME_DELAYS_MS[NAME_FRAMES] when the frames came from an animation.
std::vector<std::uint8_t> LvglFramesCFile(TLvglImageKind kind, const TOutputDescription& description,
                                          const TFrameSet& frames);

}  // namespace granulon
