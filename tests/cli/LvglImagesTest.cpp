// LVGL's images: the .bin read by a reader written here from LVGL's
// documentation (not from granulon's code), the .c compiled as C99 and C++
// against LVGL's structures as its documentation declares them, and the
// compressed payloads unpacked.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(GRANULON_TEST_LZ4)
#include <lz4.h>
#endif

#include "CliSupport.h"
#include "ConversionSettings.h"
#include "Dithering.h"
#include "Layout.h"
#include "PictureBuilders.h"
#include "TestSupport.h"

namespace granulon::test {
namespace {

// The empty class only gives these tests a suite name of their own, with ScratchTest supplying the
// setup. Each test writes an input picture, runs the converter on it and compares the resulting
// file with bytes or pixels worked out here. ReadImage and UnRle take the converter's output
// apart, while CoreColours says what the pixels should be. Files go by fixed names such as p.bin,
// so a later run replaces an earlier output, which has to be read before then.
class LvglImages : public ScratchTest {};

// The bytes are joined from the highest address down, so the first one ends up lowest: 08 14 40 00
// gives 0x00401408. The index is not checked, so the caller must know that `bytes` bytes follow
// `at`; four is the most a 32-bit unsigned holds.
unsigned Little(const Bytes& b, std::size_t at, int bytes) {
    unsigned value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[at + static_cast<std::size_t>(i)];
    return value;
}

// The colour numbers of the picture the core makes (white 0 ... black
// levels - 1): LVGL's palette indices and opacities.
std::vector<unsigned> CoreColours(const TBitmap& source, int levels) {
    // The reduction works in place, so it is done on a copy and the caller's source can be used
    // again for the next level count.
    TBitmap picture;
    picture.Assign(source);
    // The expected colours come from the core's own reduction, so the tests that use them judge
    // the packing into LVGL's format and not the choice of levels.
    DitherPicture(picture, DitherMethod::None, DefaultLevels(levels));
    std::vector<unsigned> colours;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            // A row holds three bytes a pixel, and the first of them stands for the gray.
            const std::uint8_t gray = picture.ScanLine(y)[3 * x];
            // The search has no upper bound: it relies on the reduced picture holding only grays
            // that GrayOfColour gives for some colour of this level count.
            unsigned colour = 0;
            while (GrayOfColour(colour, levels) != gray) ++colour;
            colours.push_back(colour);
        }
    return colours;
}

// What an LVGL image file says, read as LVGL's documentation defines it.
struct Image {
    // For v9 all five come from the file. The v8 header holds no flags or stride, so there flags
    // stays 0 and stride is worked out from the width.
    unsigned cf = 0, flags = 0, width = 0, height = 0, stride = 0;
    Bytes palette;  // B, G, R, A a level
    std::vector<unsigned> pixels;
    bool paddingClear = true;  // every bit past a row's pixels is 0
    Bytes data;                // what follows the header
};

// `bits` and `entries` from the colour format, as the caller expects them.
Image ReadImage(const Bytes& file, bool v9, int bits, unsigned entries) {
    // A wrong magic or reserved field is recorded by EXPECT and reading goes on, so one run can
    // report several differences. The at() calls throw when the file is too short for what its
    // header claims.
    Image image;
    std::size_t at = 0;
    if (v9) {
        EXPECT_EQ(file.at(0), 0x19);  // LV_IMAGE_HEADER_MAGIC
        image.cf = file.at(1);
        image.flags = Little(file, 2, 2);
        image.width = Little(file, 4, 2);
        image.height = Little(file, 6, 2);
        image.stride = Little(file, 8, 2);
        EXPECT_EQ(Little(file, 10, 2), 0u);  // reserved
        at = 12;
    } else {
        // The v8 header is one 32-bit word, filled from the low bit: 5 bits of format, 3 and 2
        // that must be 0, then 11 each of width and height. 0x00401408 gives format 8, width 5 and
        // height 2.
        const unsigned word = Little(file, 0, 4);
        image.cf = word & 0x1F;
        EXPECT_EQ(word >> 5 & 7, 0u);  // always_zero
        EXPECT_EQ(word >> 8 & 3, 0u);  // reserved
        image.width = word >> 10 & 0x7FF;
        image.height = word >> 21 & 0x7FF;
        // Rows are rounded up to whole bytes: 13 pixels of 2 bits are 26 bits, so 4 bytes.
        image.stride = (image.width * static_cast<unsigned>(bits) + 7) / 8;
        at = 4;
    }
    image.data.assign(file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
    if (image.flags & 0x08) return image;  // compressed: read by the caller
    // Alpha and L8 images pass 0 entries, which leaves the palette empty and starts the rows right
    // after the header.
    image.palette.assign(image.data.begin(), image.data.begin() + 4 * entries);
    const std::size_t rows = 4 * entries;
    // The length must match exactly, so surplus bytes after the last row fail as well as missing
    // ones.
    EXPECT_EQ(image.data.size(), rows + std::size_t{image.stride} * image.height);
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            // The leftmost pixel sits in a byte's highest bits. At 2 bits, pixel 5 starts at bit
            // 10, which is byte 1 with a shift of 8 - 2 - 2 = 4. A pixel never crosses a byte,
            // because the depths used are 1, 2, 4 and 8.
            const std::size_t bit = std::size_t{x} * static_cast<std::size_t>(bits);
            const unsigned byte = image.data.at(rows + y * image.stride + bit / 8);
            image.pixels.push_back(byte >> (8 - bits - bit % 8) & ((1u << bits) - 1));
        }
        // This covers both the unused bits of the last pixel byte and the whole bytes added by
        // alignment: 13 pixels of 2 bits in a 4-byte row leave bits 26 to 31 to check.
        for (std::size_t bit = std::size_t{image.width} * static_cast<std::size_t>(bits); bit < 8u * image.stride;
             ++bit)
            if (image.data.at(rows + y * image.stride + bit / 8) >> (7 - bit % 8) & 1) image.paddingClear = false;
    }
    return image;
}

// LVGL's RLE as its documentation describes it, one-byte blocks: a control
// byte below 0x80 repeats the next byte, 0x80 | n copies n bytes.
Bytes UnRle(const Bytes& packed) {
    // 04 FF 03 C0 81 FF unpacks to FF FF FF FF C0 C0 C0 FF: a run of four, a run of three, then
    // one byte copied as it is.
    Bytes out;
    for (std::size_t at = 0; at < packed.size();) {
        const unsigned control = packed[at++];
        const std::size_t n = control & 0x7F;
        if (control & 0x80) {
            // The copy trusts the count, so the packed data must really hold n more bytes here.
            out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                       packed.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
        } else {
            out.insert(out.end(), n, packed.at(at++));
        }
    }
    return out;
}

// One value of --target together with what it implies for the reader: which header to expect, and
// whether pixels are opacities without a palette or indices into one.
struct Kind {
    const char* target;
    bool v9;
    bool alpha;
};
// The two v9 kinds must stay first, because the compression test picks them by index 0 and 1.
constexpr Kind kKinds[] = {
    {"lvgl", true, false}, {"lvgl-alpha", true, true}, {"lvgl8", false, false}, {"lvgl8-alpha", false, true}};

// Each level count's colour formats (v9 indexed, v9 alpha, v8 indexed, v8
// alpha), bits a pixel and grays.
// White to black, evenly spaced.
std::vector<std::uint8_t> Grays(int levels) {
    // Needs at least 2 levels, since it divides by levels - 1. For 16 levels the grays fall in
    // steps of 17: 255, 238, 221 and so on down to 0.
    std::vector<std::uint8_t> grays;
    for (int c = 0; c < levels; ++c) grays.push_back(static_cast<std::uint8_t>(255 - 255 * c / (levels - 1)));
    return grays;
}

struct Levels {
    int levels;
    // The arguments that select this level count. They are empty for 4 levels, which is what the
    // converter uses when nothing is said.
    Args option;
    // The order is fixed by the index arithmetic in CfOf: v9 before v8, and within each the
    // indexed format before the alpha one.
    unsigned cf[4];
    int bits;
    std::vector<std::uint8_t> grays;
};
// The 4-level grays are written out because they are not evenly spaced: Grays(4) would give 255,
// 170, 85, 0 instead of 255, 192, 128, 0.
const Levels kLevels[] = {
    {2, {"--bw"}, {0x07, 0x0B, 7, 11}, 1, {255, 0}},
    {4, {}, {0x08, 0x0C, 8, 12}, 2, {255, 192, 128, 0}},
    {16, {"--levels", "16"}, {0x09, 0x0D, 9, 13}, 4, Grays(16)},
    {256, {"--levels", "256"}, {0x06, 0x0E, 10, 14}, 8, Grays(256)},
};

// lvgl8-alpha takes index 2 + 1 = 3, so with 2 levels it expects format 11.
unsigned CfOf(const Levels& l, const Kind& k) { return l.cf[(k.v9 ? 0 : 2) + (k.alpha ? 1 : 0)]; }

// Every kind and level count at widths with and without padding, and v9's
// alignment: the header, the palette of the levels' grays, every pixel's
// index or opacity, padding 0.
TEST_F(LvglImages, TheBinHoldsTheHeaderPaletteAndPixels) {
    // A width of 13 leaves spare bits at 1, 2 and 4 bits a pixel (3, 6 and 4 of them), a width of
    // 24 leaves none at any depth, and 1 x 1 is the smallest picture.
    for (const auto& [width, height] : {std::pair{13, 5}, std::pair{24, 3}, std::pair{1, 1}}) {
        const TBitmap source = NoiseBitmap(width, height, 7);
        WriteBmp("p.bmp", source);
        for (const Kind& k : kKinds)
            for (const Levels& l : kLevels)
                for (int align : {1, 4}) {
                    // Alignment is tried on v9 alone: its header states the stride, while a v8
                    // reader has to derive it from the width.
                    if (align != 1 && !k.v9) continue;
                    Args args = {"--target", k.target};
                    args.insert(args.end(), l.option.begin(), l.option.end());
                    if (align != 1) args.insert(args.end(), {"--align", std::to_string(align)});
                    SCOPED_TRACE(::testing::PrintToString(args) + " " + std::to_string(width) + "x" +
                                 std::to_string(height));
                    Succeed([&] {
                        Args a = args;
                        a.push_back("p.bmp");
                        return a;
                    }());
                    // v9's 256 levels are L8: each pixel its gray, no palette.
                    const bool l8 = k.v9 && !k.alpha && l.levels == 256;
                    // Only indexed images carry a palette, with one entry a level. Asking
                    // ReadImage for entries that are not there would make it take pixel rows for
                    // colours.
                    const unsigned entries = k.alpha || l8 ? 0 : static_cast<unsigned>(l.levels);
                    const Image image = ReadImage(ReadBytes("p.bin"), k.v9, l.bits, entries);
                    EXPECT_EQ(image.cf, CfOf(l, k));
                    EXPECT_EQ(image.flags, 0u);
                    EXPECT_EQ(image.width, static_cast<unsigned>(width));
                    EXPECT_EQ(image.height, static_cast<unsigned>(height));
                    const unsigned packed = (static_cast<unsigned>(width * l.bits) + 7) / 8;
                    // The packed row length is rounded up to a multiple of the alignment: 13
                    // pixels of 1 bit need 2 bytes, and --align 4 makes that (2 + 3) / 4 * 4 = 4.
                    EXPECT_EQ(image.stride, (packed + static_cast<unsigned>(align) - 1) / align * align);
                    Bytes palette;
                    if (entries)
                        for (std::uint8_t g : l.grays) palette.insert(palette.end(), {g, g, g, 0xFF});
                    EXPECT_EQ(image.palette, palette);
                    std::vector<unsigned> pixels = CoreColours(source, l.levels);
                    // Colours count from white to black and L8 grays from black to white, so
                    // colour 0 must be stored as 255.
                    if (l8)
                        for (unsigned& p : pixels) p = 255 - p;
                    EXPECT_EQ(image.pixels, pixels);
                    EXPECT_TRUE(image.paddingClear);
                }
    }
}

// --invert turns colour c into (levels - 1) - c, the palette kept.
TEST_F(LvglImages, InverseVideoInvertsTheIndices) {
    const TBitmap source = NoiseBitmap(9, 4, 11);
    WriteBmp("p.bmp", source);
    Succeed({"--target", "lvgl", "--invert", "p.bmp"});
    const Image image = ReadImage(ReadBytes("p.bin"), true, 2, 4);
    // The expectation starts from the picture reduced without --invert, so the inversion has to
    // come after the reduction.
    std::vector<unsigned> inverted = CoreColours(source, 4);
    for (unsigned& c : inverted) c = 3 - c;
    EXPECT_EQ(image.pixels, inverted);
    // White still comes first: had the palette been turned round as well, the two changes would
    // cancel out and the picture would look as before.
    EXPECT_EQ(image.palette, (Bytes{255, 255, 255, 255, 192, 192, 192, 255, 128, 128, 128, 255, 0, 0, 0, 255}));
}

// The compressed payloads: the flag, method, lengths, and data that
// unpacks to the plain image's.
TEST_F(LvglImages, CompressedPayloadsUnpackToThePlainData) {
    // Runs of white and noise: both of RLE's kinds of block, and runs past 127.
    WriteBmp("p.bmp", MakeBitmap(301, 40, [](int x, int y) {
                 // At 1 bit a pixel the twenty white rows make 38 * 20 = 760 equal bytes, far more
                 // than a 7-bit count holds, so the packer must split the run. Below them the gray
                 // moves by 37 from pixel to pixel, which gives stretches to copy.
                 const auto v = static_cast<std::uint8_t>(y < 20 ? 255 : (x * 37 + y * 101) % 256);
                 return TRGBQuad{v, v, v, 0};
             }));
    // Only the v9 kinds are packed, as the v8 header has no flags field in which to mark
    // compression.
    for (const Kind& k : {kKinds[0], kKinds[1]})
        for (const Levels& l : kLevels) {
            Args base = {"--target", k.target};
            base.insert(base.end(), l.option.begin(), l.option.end());
            Succeed([&] {
                Args a = base;
                a.insert(a.end(), {"-o", "plain.bin", "p.bmp"});
                return a;
            }());
            const Bytes plain = ReadBytes("plain.bin");
            // Only the 12 header bytes are dropped. The palette stays in, because it is compressed
            // together with the rows.
            const Bytes data(plain.begin() + 12, plain.end());
            for (const char* method : {"rle", "lz4"}) {
                SCOPED_TRACE(::testing::PrintToString(base) + " " + method);
#if !defined(GRANULON_TEST_LZ4)
                // Without the LZ4 library there is nothing here to unpack the payload with, so
                // that method is left out.
                if (std::string(method) == "lz4") continue;
#endif
                Succeed([&] {
                    Args a = base;
                    a.insert(a.end(), {"--compress", method, "-o", "packed.bin", "p.bmp"});
                    return a;
                }());
                const Bytes file = ReadBytes("packed.bin");
                // Twelve header bytes and three 32-bit words come before the payload. This has to
                // stop the test when it fails, because the slices below reach up to byte 24.
                ASSERT_GE(file.size(), 24u);
                EXPECT_EQ(Bytes(file.begin(), file.begin() + 2), Bytes(plain.begin(), plain.begin() + 2));
                EXPECT_EQ(Little(file, 2, 2), 0x08u);  // LV_IMAGE_FLAGS_COMPRESSED
                // Size, stride and the reserved field must describe the unpacked image, so apart
                // from the flags the header equals the plain file's.
                EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 12), Bytes(plain.begin() + 4, plain.begin() + 12));
                // The words are the method, the packed length and the unpacked length; the guide's
                // example further down has 1, 18 and 20.
                const unsigned scheme = Little(file, 12, 4), length = Little(file, 16, 4), raw = Little(file, 20, 4);
                EXPECT_EQ(raw, data.size());
                // The length is handed to the LZ4 decoder as the size of its input, so a wrong one
                // must end the test before that.
                ASSERT_EQ(length, file.size() - 24);
                const Bytes packed(file.begin() + 24, file.end());
                if (std::string(method) == "rle") {
                    EXPECT_EQ(scheme, 1u);
                    EXPECT_EQ(UnRle(packed), data);
                    // Noise alone could grow under RLE through its control bytes; the white half
                    // makes sure the whole gets smaller.
                    EXPECT_LT(packed.size(), data.size());
                } else {
                    EXPECT_EQ(scheme, 2u);
#if defined(GRANULON_TEST_LZ4)
                    Bytes out(raw);
                    // The decoder returns the number of bytes it wrote, or a negative number for
                    // malformed input, so comparing with raw checks both the success and the
                    // stated length.
                    EXPECT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()),
                                                  reinterpret_cast<char*>(out.data()), static_cast<int>(length),
                                                  static_cast<int>(raw)),
                              static_cast<int>(raw));
                    EXPECT_EQ(out, data);
#endif
                }
            }
        }
}

// LVGL's structures as its documentation declares them (v9: lv_image_dsc.h,
// lv_color.h; v8: lv_img_buf.h), for a little-endian machine.
constexpr const char* kLvglHeader = R"(#ifndef TEST_LVGL_H
#define TEST_LVGL_H
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#define LV_ATTRIBUTE_LARGE_CONST
#define LV_IMAGE_HEADER_MAGIC (0x19)
typedef enum {
    LV_COLOR_FORMAT_L8 = 0x06, LV_COLOR_FORMAT_I1 = 0x07, LV_COLOR_FORMAT_I2 = 0x08, LV_COLOR_FORMAT_I4 = 0x09,
    LV_COLOR_FORMAT_I8 = 0x0A, LV_COLOR_FORMAT_A1 = 0x0B, LV_COLOR_FORMAT_A2 = 0x0C, LV_COLOR_FORMAT_A4 = 0x0D,
    LV_COLOR_FORMAT_A8 = 0x0E
} lv_color_format_t;
typedef enum { LV_IMAGE_FLAGS_PREMULTIPLIED = 0x0001, LV_IMAGE_FLAGS_COMPRESSED = 0x0008 } lv_image_flags_t;
typedef struct {
    uint32_t magic : 8;
    uint32_t cf : 8;
    uint32_t flags : 16;
    uint32_t w : 16;
    uint32_t h : 16;
    uint32_t stride : 16;
    uint32_t reserved_2 : 16;
} lv_image_header_t;
typedef struct {
    lv_image_header_t header;
    uint32_t data_size;
    const uint8_t * data;
    const void * reserved;
} lv_image_dsc_t;
enum {
    LV_IMG_CF_INDEXED_1BIT = 7, LV_IMG_CF_INDEXED_2BIT, LV_IMG_CF_INDEXED_4BIT, LV_IMG_CF_INDEXED_8BIT,
    LV_IMG_CF_ALPHA_1BIT, LV_IMG_CF_ALPHA_2BIT, LV_IMG_CF_ALPHA_4BIT, LV_IMG_CF_ALPHA_8BIT
};
typedef struct {
    uint32_t cf : 5;
    uint32_t always_zero : 3;
    uint32_t reserved : 2;
    uint32_t w : 11;
    uint32_t h : 11;
} lv_img_header_t;
typedef struct {
    lv_img_header_t header;
    uint32_t data_size;
    const uint8_t * data;
} lv_img_dsc_t;
#endif
)";

#ifndef _WIN32  // the host's C compiler, which the tests under Wine have not
// Each kind's .c, compiled as C99 and as C++ against those structures with
// every warning an error, makes the .bin's bytes from its descriptor: the
// header from the fields, then data_size bytes of data.
TEST_F(LvglImages, TheCFileCompilesAndHoldsTheBin) {
    WriteBmp("logo.bmp", NoiseBitmap(21, 6, 5));
    ASSERT_EQ(ShellHere("mkdir -p lvgl"), 0);
    // The size is taken through std::string so that the literal's closing zero byte does not get
    // into the header file.
    WriteBytes("lvgl/lvgl.h", Bytes(kLvglHeader, kLvglHeader + std::string(kLvglHeader).size()));
    struct Case {
        Args options;
        bool v9;
    } cases[] = {
        {{"--target", "lvgl"}, true},
        {{"--target", "lvgl", "--bw", "--align", "4"}, true},
        {{"--target", "lvgl-alpha"}, true},
        {{"--target", "lvgl", "--compress", "rle"}, true},
        {{"--target", "lvgl8"}, false},
        {{"--target", "lvgl8-alpha", "--bw"}, false},
        {{"--target", "lvgl", "--levels", "16"}, true},
        {{"--target", "lvgl-alpha", "--levels", "16"}, true},
        {{"--target", "lvgl", "--levels", "256"}, true},
        {{"--target", "lvgl8", "--levels", "16"}, false},
        {{"--target", "lvgl8", "--levels", "256"}, false},
    };
    // Rebuilds the 12 header bytes: magic and format as one byte each, then flags, width, height,
    // stride and a 0 for the reserved field as five 16-bit values, low byte first. Reserved fields
    // that are not zero show up in the exit status instead of the file.
    const std::string v9Main = R"(#include "logo.c"
int main(void) {
    const lv_image_header_t* h = &logo.header;
    const unsigned long v[] = {(unsigned long)h->magic, (unsigned long)h->cf, (unsigned long)h->flags,
                               (unsigned long)h->w, (unsigned long)h->h, (unsigned long)h->stride, 0};
    FILE* f = fopen("from-c.bin", "wb");
    fputc((int)v[0], f);
    fputc((int)v[1], f);
    for (int i = 2; i < 7; ++i) {
        fputc((int)(v[i] & 0xFF), f);
        fputc((int)(v[i] >> 8), f);
    }
    fwrite(logo.data, 1, logo.data_size, f);
    return fclose(f) != 0 || logo.reserved != NULL || h->reserved_2 != 0;
}
)";
    // Puts the fields back at the bit positions ReadImage takes them from, width at bit 10 and
    // height at bit 21, and writes the word low byte first whatever the host's own order is.
    const std::string v8Main = R"(#include "logo.c"
int main(void) {
    const lv_img_header_t* h = &logo.header;
    const unsigned long word = (unsigned long)h->cf | (unsigned long)h->w << 10 | (unsigned long)h->h << 21;
    FILE* f = fopen("from-c.bin", "wb");
    for (int i = 0; i < 4; ++i) fputc((int)(word >> (8 * i) & 0xFF), f);
    fwrite(logo.data, 1, logo.data_size, f);
    return fclose(f) != 0 || h->always_zero != 0;
}
)";
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        // Both runs get the same options and differ only in --format, so logo.bin and logo.c must
        // hold the same image.
        Args bin = c.options, source = c.options;
        bin.push_back("logo.bmp");
        source.insert(source.end(), {"--format", "c", "logo.bmp"});
        Succeed(bin);
        Succeed(source);
        const std::string main = c.v9 ? v9Main : v8Main;
        WriteBytes("main.c", Bytes(main.begin(), main.end()));
        // The -x c++ makes g++ treat main.c as C++ in spite of its ending, and it has to stand
        // before the file name to take effect.
        for (const char* compiler : {"gcc -std=c99", "g++ -x c++ -std=c++20", "g++ -x c++ -std=c++11"}) {
            SCOPED_TRACE(compiler);
            // The program runs only if it compiled. The assertion then ends the test on either
            // failure, so a from-c.bin left by the previous compiler is not compared by mistake.
            ASSERT_EQ(
                ShellHere(std::string(compiler) + " -Wall -Wextra -Werror -I. main.c -o main 2> errors && ./main"), 0)
                << Text(ReadBytes("errors"));
            EXPECT_EQ(ReadBytes("from-c.bin"), ReadBytes("logo.bin"));
        }
    }
    // By now logo.c is the one from the last case. The header written above defines
    // LV_ATTRIBUTE_LARGE_CONST but neither of the other two attributes, so the generated file must
    // supply defaults for them or the builds above would fail.
    const std::string text = Text(ReadBytes("logo.c"));
    EXPECT_NE(
        text.find(
            "static const LV_ATTRIBUTE_MEM_ALIGN LV_ATTRIBUTE_LARGE_CONST LV_ATTRIBUTE_IMG_LOGO uint8_t logo_map[]"),
        std::string::npos)
        << text;
}
#endif

// --decode reads each kind back, plain, aligned and compressed, to the
// reduced picture: the size from the header (auto), or a size it matches.
TEST_F(LvglImages, DecodeReadsTheImageBack) {
    const TBitmap source = NoiseBitmap(21, 6, 3);
    WriteBmp("p.bmp", source);
    for (const Kind& k : kKinds)
        for (const Levels& l : kLevels)
            for (const Args& extra :
                 {Args{}, Args{"--align", "8"}, Args{"--compress", "rle"}, Args{"--compress", "lz4"}}) {
                // The v8 kinds are decoded only in their plain form, matching the encoder tests,
                // which align and compress v9 alone.
                if (!k.v9 && !extra.empty()) continue;
#if !defined(GRANULON_TEST_LZ4)
                if (!extra.empty() && extra.back() == "lz4") continue;
#endif
                Args base = {"--target", k.target};
                base.insert(base.end(), l.option.begin(), l.option.end());
                SCOPED_TRACE(::testing::PrintToString(base) + ::testing::PrintToString(extra));
                Args encode = base;
                encode.insert(encode.end(), extra.begin(), extra.end());
                encode.push_back("p.bmp");
                Succeed(encode);
                for (const char* size : {"auto", "21x6"}) {
                    Succeed([&] {
                        // The decoder gets the target and levels but not the alignment or
                        // compression, so it has to learn those from the header.
                        Args a = base;
                        a.insert(a.end(), {"--decode", size, "-o", "back.pgm", "p.bin"});
                        return a;
                    }());
                    std::vector<unsigned> colours;
                    // Each decoded gray is turned back into its place in the level list, which is
                    // its colour number. A gray outside the list stops the test, since it would
                    // have no colour to compare.
                    for (std::uint8_t g : ReadPgm("back.pgm", 21, 6)) {
                        const auto at = std::find(l.grays.begin(), l.grays.end(), g);
                        ASSERT_NE(at, l.grays.end()) << int{g};
                        colours.push_back(static_cast<unsigned>(at - l.grays.begin()));
                    }
                    EXPECT_EQ(colours, CoreColours(source, l.levels));
                }
            }
}

// What --decode refuses of an LVGL image: another size than given, a file
// cut short or not one, damaged compressed data; nothing written.
TEST_F(LvglImages, DecodeRefusesWhatIsNotTheImage) {
    WriteBmp("p.bmp", NoiseBitmap(21, 6, 3));
    Succeed({"--target", "lvgl", "p.bmp"});
    const Bytes good = ReadBytes("p.bin");
    // One byte less than the header calls for is the smallest cut, so the length check has to be
    // exact.
    WriteBytes("short.bin", Bytes(good.begin(), good.end() - 1));
    // The first byte is 0x42 and not the magic 0x19, so this fails as v9 before any size matters.
    WriteBytes("other.bin", Bytes(40, 0x42));
    // Headers of huge sizes over a few bytes: refused before any is made.
    WriteBytes("huge.bin", {0x19, 0x08, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0x00, 0x00, 1, 2, 3});
    // The header claims 60000 x 4000 pixels of one byte each, 240,000,000 bytes, with three
    // present. Unlike 65535 x 65535 this size is accepted as a picture, so it is the data length
    // that must be refused.
    WriteBytes("tall.bin", {0x19, 0x0E, 0x00, 0x00, 0x60, 0xEA, 0xA0, 0x0F, 0x60, 0xEA, 0x00, 0x00, 1, 2, 3});
    Succeed({"--target", "lvgl", "--compress", "rle", "-o", "rle.bin", "p.bmp"});
    Bytes damaged = ReadBytes("rle.bin");
    // Offset 24 is the first control byte, after the 12-byte header and the three words. The image
    // unpacks to 16 palette bytes and 6 rows of 6, 52 in all, so a run of 127 overshoots it.
    damaged[24] = 0x7F;  // a run longer than the data
    WriteBytes("damaged.bin", damaged);
    // Each case names the message it expects, so a refusal for the wrong reason fails too. Read as
    // v8, p.bin begins with 0x19, whose low five bits give format 25, which is none of the v8
    // formats listed in kLevels.
    const struct {
        Args args;
        const char* message;
    } cases[] = {
        {{"--target", "lvgl", "--decode", "20x6", "p.bin"}, "the LVGL image holds 21 x 6 pixels, not 20 x 6 pixels"},
        {{"--target", "lvgl", "--decode", "auto", "short.bin"},
         "the LVGL image's data is not the length its header gives for 21 x 6 pixels"},
        {{"--target", "lvgl", "--decode", "auto", "other.bin"}, "not an LVGL v9 image of gray levels"},
        {{"--target", "lvgl8", "--decode", "auto", "p.bin"}, "not an LVGL v8 image of gray levels"},
        {{"--target", "lvgl", "--decode", "auto", "damaged.bin"}, "the LVGL image's compressed data is damaged"},
        {{"--target", "lvgl", "--decode", "auto", "huge.bin"},
         "the LVGL image's size is not one of a picture: 65535 x 65535 pixels"},
        {{"--target", "lvgl-alpha", "--decode", "auto", "tall.bin"},
         "the LVGL image's data is not the length its header gives for 60000 x 4000 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // The listing is taken before each run, because the directory already holds the inputs;
        // comparing it afterwards shows any output left behind by a refused run.
        const auto before = Listing();
        const RunResult run = Run(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(Listing(), before);
    }
    // Without --target there is no LVGL header to take the size from. That is a mistake in the
    // command and not in the file, hence status 2 instead of 1.
    const RunResult usage = Run({"--decode", "auto", "p.bin"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("--decode auto reads an LVGL image's size from its header"), std::string::npos)
        << usage.err;
}

#ifndef _WIN32  // the host's C compiler, which the tests under Wine have not
// --frames: one .c of a map a frame and the descriptors NAME[NAME_FRAMES]
// with NAME_DELAYS_MS, compiled as C99 and C++; a program walks them back
// to the headers and to the frames of the packed layout's .bin (palette
// first), plain and RLE-compressed.
TEST_F(LvglImages, FramesAreAnArrayOfDescriptors) {
    GifFields gif;
    gif.screenWidth = 8;
    gif.screenHeight = 5;
    gif.colours = {0, 0, 0, 128, 128, 128, 255, 255, 255};
    for (const int centiseconds : {3, 7, 250}) {
        GifFrameFields& frame = gif.frames.emplace_back();
        frame.width = 8;
        frame.height = 5;
        frame.delayCentiseconds = centiseconds;
        // With a delay of 7 every index comes out 0, so the middle frame is one solid colour,
        // while the other two frames vary. The 40 indices fill the 8 x 5 frame.
        for (int p = 0; p < 40; ++p) frame.indices.push_back(static_cast<std::uint8_t>((p * centiseconds) % 7 % 3));
    }
    WriteBytes("anim.gif", BuildGif(gif));
    ASSERT_EQ(ShellHere("mkdir -p lvgl"), 0);
    WriteBytes("lvgl/lvgl.h", Bytes(kLvglHeader, kLvglHeader + std::string(kLvglHeader).size()));
    Succeed({"--frames", "--packed", "-o", "plain.bin", "anim.gif"});
    const Bytes plain = ReadBytes("plain.bin");
    // A row of 8 pixels at 2 bits is 2 bytes, so each frame is 10 bytes, with no header or palette
    // between them. The slices below rely on that.
    ASSERT_EQ(plain.size(), 3u * 10);
    const Bytes palette = {255, 255, 255, 255, 192, 192, 192, 255, 128, 128, 128, 255, 0, 0, 0, 255};
    // Each frame becomes a line of decimal header fields and its delay, closed by a colon,
    // followed at once by its raw data bytes.
    const std::string main = R"(#include "anim.c"
int main(void) {
    FILE* f = fopen("walked.bin", "wb");
    for (int i = 0; i < anim_FRAMES; ++i) {
        const lv_image_header_t* h = &anim[i].header;
        fprintf(f, "%u %u %u %u %u %u %lu:", (unsigned)h->magic, (unsigned)h->cf, (unsigned)h->flags,
                (unsigned)h->w, (unsigned)h->h, (unsigned)h->stride, (unsigned long)anim_DELAYS_MS[i]);
        fwrite(anim[i].data, 1, anim[i].data_size, f);
    }
    return fclose(f) != 0;
}
)";
    WriteBytes("main.c", Bytes(main.begin(), main.end()));
    for (const bool rle : {false, true}) {
        SCOPED_TRACE(rle ? "rle" : "plain");
        Args args = {"--target", "lvgl", "--frames", "--format", "c", "-o", "anim.c", "anim.gif"};
        if (rle) args.insert(args.begin(), {"--compress", "rle"});
        Succeed(args);
        // The expected bytes hold the unpacked data in both passes; only the flags value in the
        // text differs, 0 or 8. GIF delays are in hundredths of a second, so 3, 7 and 250 become
        // 30, 70 and 2500 ms.
        Bytes expected;
        for (int i = 0; i < 3; ++i) {
            const std::string line = std::string(rle ? "25 8 8 8 5 2 " : "25 8 0 8 5 2 ") +
                                     std::to_string(std::vector<int>{30, 70, 2500}[static_cast<std::size_t>(i)]) + ":";
            expected.insert(expected.end(), line.begin(), line.end());
            Bytes data = palette;
            data.insert(data.end(), plain.begin() + 10 * i, plain.begin() + 10 * (i + 1));
            expected.insert(expected.end(), data.begin(), data.end());
        }
        for (const char* compiler : {"gcc -std=c99", "g++ -x c++ -std=c++20"}) {
            SCOPED_TRACE(compiler);
            ASSERT_EQ(
                ShellHere(std::string(compiler) + " -Wall -Wextra -Werror -I. main.c -o main 2> errors && ./main"), 0)
                << Text(ReadBytes("errors"));
            Bytes walked = ReadBytes("walked.bin");
            if (rle) {
                // Each frame's payload unpacked in place of it.
                Bytes unpacked;
                std::size_t at = 0;
                for (int i = 0; i < 3; ++i) {
                    // The search starts at a known record start, where the text holds no other
                    // colon. Payload bytes may equal a colon, so the walk must jump over them by
                    // the stated length and not look for the next one.
                    const auto colon = std::find(walked.begin() + static_cast<std::ptrdiff_t>(at), walked.end(), ':');
                    const auto head = static_cast<std::size_t>(colon - walked.begin()) + 1;
                    unpacked.insert(unpacked.end(), walked.begin() + static_cast<std::ptrdiff_t>(at),
                                    walked.begin() + static_cast<std::ptrdiff_t>(head));
                    // UnRle understands only method 1, so any other method ends the test before
                    // the payload is unpacked.
                    ASSERT_EQ(Little(walked, head, 4), 1u);
                    const unsigned length = Little(walked, head + 4, 4);
                    const Bytes packed(walked.begin() + static_cast<std::ptrdiff_t>(head + 12),
                                       walked.begin() + static_cast<std::ptrdiff_t>(head + 12 + length));
                    const Bytes data = UnRle(packed);
                    EXPECT_EQ(Little(walked, head + 8, 4), data.size());
                    unpacked.insert(unpacked.end(), data.begin(), data.end());
                    // The next record starts after this one's three words and its packed bytes,
                    // not after the unpacked length.
                    at = head + 12 + length;
                }
                walked = unpacked;
            }
            EXPECT_EQ(walked, expected);
        }
    }
}
#endif

// The worked example of docs/formats.md, byte by byte.
TEST_F(LvglImages, TheWorkedExampleOfTheFormatsGuide) {
    // The default levels turn 128 into colour 1 and 192 into colour 0, although both grays are in
    // the palette at 2 and 1. The first row is thus 3, 1, 0, 0, 3, packed as D0 C0, and the second
    // 0, 0, 3, 3, 1, packed as 0F 40.
    const std::uint8_t grays[2][5] = {{0, 128, 192, 255, 0}, {255, 255, 0, 0, 128}};
    WriteBmp("ex.bmp", MakeBitmap(5, 2, [&](int x, int y) {
                 const std::uint8_t v = grays[y][x];
                 return TRGBQuad{v, v, v, 0};
             }));
    // Magic, format 8 and no flags, then width 5, height 2 and stride 2 as 16-bit values, and the
    // reserved field. The variants below spell out their own header where a field changes.
    const Bytes header = {0x19, 0x08, 0x00, 0x00, 0x05, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00};
    const Bytes palette = {0xFF, 0xFF, 0xFF, 0xFF, 0xC0, 0xC0, 0xC0, 0xFF,
                           0x80, 0x80, 0x80, 0xFF, 0x00, 0x00, 0x00, 0xFF};
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // Aligning to 4 adds two zero bytes to each row. The v8 word is 8 + (5 << 10) + (2 << 21) =
    // 0x00401408. With --bw, 128 falls to white, so the rows are 10001 and 00110. The RLE data
    // takes 18 bytes for 20, its last control 0x85 copying the final palette byte together with
    // the four row bytes.
    const struct {
        Args options;
        Bytes bytes;
    } cases[] = {
        {{"--target", "lvgl"}, join({header, palette, {0xD0, 0xC0, 0x0F, 0x40}})},
        {{"--target", "lvgl", "--align", "4"},
         join({{0x19, 0x08, 0x00, 0x00, 0x05, 0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00},
               palette,
               {0xD0, 0xC0, 0x00, 0x00, 0x0F, 0x40, 0x00, 0x00}})},
        {{"--target", "lvgl8"}, join({{0x08, 0x14, 0x40, 0x00}, palette, {0xD0, 0xC0, 0x0F, 0x40}})},
        {{"--target", "lvgl-alpha", "--bw"},
         {0x19, 0x0B, 0x00, 0x00, 0x05, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x88, 0x30}},
        {{"--target", "lvgl", "--compress", "rle"},
         join({{0x19, 0x08, 0x08, 0x00, 0x05, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00},
               {0x01, 0, 0, 0, 18, 0, 0, 0, 20, 0, 0, 0},
               {0x04, 0xFF, 0x03, 0xC0, 0x81, 0xFF, 0x03, 0x80, 0x81, 0xFF, 0x03, 0x00, 0x85, 0xFF, 0xD0, 0xC0, 0x0F,
                0x40}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        Args args = c.options;
        args.push_back("ex.bmp");
        Succeed(args);
        EXPECT_EQ(ReadBytes("ex.bin"), c.bytes);
    }
}

// Sides past what the header holds are refused, the limit named, nothing written.
TEST_F(LvglImages, SidesPastTheHeaderAreRefused) {
    // 2048 is the first width that no longer fits the 11 bits of the v8 header, whose largest
    // value is 2047.
    WriteBmp("wide.bmp", MakeBitmap(2048, 1, [](int, int) { return TRGBQuad{255, 255, 255, 0}; }));
    const RunResult run = Run({"--target", "lvgl8", "wide.bmp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("an LVGL v8 image is at most 2047 pixels a side: this one is 2048 x 1 pixels"),
              std::string::npos)
        << run.err;
    // This has to come before the next run, which succeeds and may add its output to the
    // directory.
    EXPECT_EQ(Listing(), std::vector<std::string>{"wide.bmp"});
    // The same picture passes as v9, whose width field has 16 bits, so the limit belongs to the
    // format and not to the converter.
    Succeed({"--target", "lvgl", "wide.bmp"});
}

}  // namespace
}  // namespace granulon::test
