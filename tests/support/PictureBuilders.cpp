/*
 * Encodes small pictures in memory as JPEG, GIF, WebP and binary Netpbm files, and gathers a fixed
 * set of them, together with PNGs from BuildPng, for tests of the readers. The Build functions
 * take explicit pixels and settings, drive a C library in the order of calls it needs, and copy
 * the result into a byte vector. The pixels of the fixed set come from SampleAt, which depends
 * only on position and frame number, so each run gets the same samples.
 */
#include "PictureBuilders.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <gif_lib.h>
#include <jpeglib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "PngBuilder.h"

namespace granulon::test {

using Bytes = std::vector<std::uint8_t>;

namespace {

// APP1 "Exif" holding a TIFF structure whose first directory has the
// orientation tag only.
Bytes ExifWithOrientation(int orientation, bool bigEndian) {
    // The TIFF structure starts after these six bytes and its offsets count from there: directory
    // offset 8 is b[14].
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](unsigned v) {
        if (bigEndian) b.insert(b.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
        else b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    };
    auto u32 = [&](unsigned v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    b.push_back(bigEndian ? 'M' : 'I');
    b.push_back(bigEndian ? 'M' : 'I');
    u16(42);
    u32(8);       // the first directory, right after the header
    u16(2);       // two entries: one before the orientation, so that it is searched for
    u16(0x010F);  // Make, ASCII, 4 bytes in the entry: "Tst"
    u16(2);
    u32(4);
    b.insert(b.end(), {'T', 's', 't', 0});
    // Directory entries are sorted by tag, so 0x0112 follows 0x010F. Type 3 is a 16-bit value,
    // which fills the first half of the four-byte field in either byte order; that is why the
    // value and its padding are two u16 calls and not one u32.
    u16(0x0112);
    u16(3);
    u32(1);
    u16(static_cast<unsigned>(orientation));
    u16(0);
    u32(0);  // no next directory
    return b;
}

}  // namespace

// Follows libjpeg's order: defaults, colour space, the settings those two would overwrite, then
// start, marker, rows and finish. The standard error manager ends the process on a fatal libjpeg
// error, so no return codes are looked at here.
Bytes BuildJpeg(const JpegFields& f) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // A null buffer makes libjpeg allocate and grow one itself; memory and size are final only
    // after jpeg_finish_compress.
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &memory, &size);
    cinfo.image_width = static_cast<JDIMENSION>(f.width);
    cinfo.image_height = static_cast<JDIMENSION>(f.height);
    int channels = 3;
    switch (f.colour) {
        case JpegColour::Gray:
            cinfo.in_color_space = JCS_GRAYSCALE;
            channels = 1;
            break;
        case JpegColour::YCbCr:
        case JpegColour::Rgb: cinfo.in_color_space = JCS_RGB; break;
        case JpegColour::Cmyk:
        case JpegColour::Ycck:
            cinfo.in_color_space = JCS_CMYK;
            channels = 4;
            break;
    }
    cinfo.input_components = channels;
    jpeg_set_defaults(&cinfo);
    // The defaults store RGB input as YCbCr and CMYK input as CMYK, so only these two kinds need
    // an explicit file colour space.
    if (f.colour == JpegColour::Rgb) jpeg_set_colorspace(&cinfo, JCS_RGB);
    if (f.colour == JpegColour::Ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
    jpeg_set_quality(&cinfo, f.quality, TRUE);
    // Set after the colour space, which resets the sampling factors. With 2 x 2 here and 1 x 1 in
    // the others, YCbCr chroma is stored at half size both ways.
    cinfo.comp_info[0].h_samp_factor = f.horizontalSampling;
    cinfo.comp_info[0].v_samp_factor = f.verticalSampling;
    cinfo.restart_in_rows = f.restartRows;
    if (f.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Markers may go in only between the start and the first scanline.
    if (f.orientation) {
        const Bytes exif = ExifWithOrientation(f.orientation, f.bigEndianExif);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }
    const std::size_t stride = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(channels);
    // An exact match keeps the row pointers below inside the samples; 16 x 32 in colour needs 48 *
    // 32 = 1536 bytes.
    if (f.samples.size() != stride * static_cast<std::size_t>(f.height))
        throw std::invalid_argument("BuildJpeg: samples");
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(f.samples.data() + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // jpeg_destroy_compress does not release the output buffer, so it is copied here and freed
    // separately.
    Bytes file(memory, memory + size);
    jpeg_destroy_compress(&cinfo);
    std::free(memory);
    return file;
}

namespace {

int WriteToBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// giflib wants a power of two entries, so 3 colours (9 bytes) take the count from 2 to 4 and the
// last entry is black. The bytes must be whole triples. The caller frees the map; null stands for
// no table.
ColorMapObject* ColourMap(const Bytes& rgb) {
    if (rgb.empty()) return nullptr;
    int count = 2;
    while (count * 3 < static_cast<int>(rgb.size())) count *= 2;
    ColorMapObject* map = GifMakeMapObject(count, nullptr);
    for (int i = 0; i < count; ++i) {
        const std::size_t at = 3 * static_cast<std::size_t>(i);
        map->Colors[i].Red = at < rgb.size() ? rgb[at] : 0;
        map->Colors[i].Green = at < rgb.size() ? rgb[at + 1] : 0;
        map->Colors[i].Blue = at < rgb.size() ? rgb[at + 2] : 0;
    }
    return map;
}

void CheckGif(int rc, const char* what) {
    if (rc == GIF_ERROR) throw std::runtime_error(std::string("BuildGif: ") + what);
}

}  // namespace

Bytes BuildGif(const GifFields& f) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, &WriteToBytes, &error);
    if (!gif) throw std::runtime_error("BuildGif: EGifOpen");
    // Chosen before the screen descriptor, because that call writes the signature; GIF89a is the
    // version that has the control extension.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = ColourMap(f.colours);
    CheckGif(EGifPutScreenDesc(gif, f.screenWidth, f.screenHeight, 8, f.background, global), "screen");
    GifFreeMapObject(global);
    for (const GifFrameFields& frame : f.frames) {
        // Index 0 can be the transparent one, so the comparison is with zero or more and -1 means
        // none. The block goes ahead of the image descriptor it applies to.
        if (frame.transparent >= 0 || frame.disposal || frame.delayCentiseconds) {
            GraphicsControlBlock control{frame.disposal, false, frame.delayCentiseconds, frame.transparent};
            GifByteType extension[4];
            const std::size_t length = EGifGCBToExtension(&control, extension);
            CheckGif(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), "control");
        }
        ColorMapObject* local = ColourMap(frame.colours);
        // giflib forgets the previous frame's colour map when a frame has
        // none of its own, which LeakSanitizer reports: free it first.
        if (!local && gif->Image.ColorMap) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        CheckGif(EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local),
                 "descriptor");
        GifFreeMapObject(local);
        if (frame.indices.size() != static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height))
            throw std::invalid_argument("BuildGif: indices");
        auto put = [&](int row) {
            Bytes line(frame.indices.begin() + row * frame.width, frame.indices.begin() + (row + 1) * frame.width);
            CheckGif(EGifPutLine(gif, line.data(), frame.width), "line");
        };
        if (frame.interlaced) {
            // The four GIF passes. For 16 rows they send 0, 8, then 4, 12, then 2, 6, 10, 14, then
            // the odd ones, so each row goes out once, picked from indices kept in display order.
            for (auto [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int row = first; row < frame.height; row += step) put(row);
        } else {
            for (int row = 0; row < frame.height; ++row) put(row);
        }
    }
    // Writes the trailer and releases gif, so out is complete only after it.
    CheckGif(EGifCloseFile(gif, &error), "close");
    return out;
}

// Quality matters only for the lossy encoder. Both encoders return 0 on failure and otherwise hand
// over a buffer that WebPFree must release.
Bytes BuildWebp(int width, int height, const Bytes& rgba, bool lossless, int quality) {
    std::uint8_t* output = nullptr;
    const int stride = 4 * width;
    const std::size_t size =
        lossless ? WebPEncodeLosslessRGBA(rgba.data(), width, height, stride, &output)
                 : WebPEncodeRGBA(rgba.data(), width, height, stride, static_cast<float>(quality), &output);
    if (size == 0) throw std::runtime_error("BuildWebp");
    Bytes file(output, output + size);
    WebPFree(output);
    return file;
}

Bytes BuildAnimatedWebp(int width, int height, const std::vector<WebpFrameFields>& frames, bool lossless) {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) throw std::runtime_error("BuildAnimatedWebp: options");
    // Keyframes only at the start, so that later frames are rectangles
    // blended on the earlier ones.
    options.kmax = 1000;
    options.kmin = 999;
    options.allow_mixed = 0;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = lossless;
    int timestamp = 0;
    for (const WebpFrameFields& frame : frames) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        // Set before the import, so that the pixels are kept as ARGB and not converted to YUV,
        // which would lose detail.
        picture.use_argb = 1;
        picture.width = width;
        picture.height = height;
        WebPPictureImportRGBA(&picture, frame.rgba.data(), 4 * width);
        if (!WebPAnimEncoderAdd(encoder, &picture, timestamp, &config))
            throw std::runtime_error("BuildAnimatedWebp: add");
        WebPPictureFree(&picture);
        timestamp += frame.durationMs;
    }
    // Timestamps are start times, so the last frame needs this closing null frame to get its
    // duration: two frames of 100 ms are added at 0 and 100, and the end is given as 200.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder, &data)) throw std::runtime_error("BuildAnimatedWebp: assemble");
    Bytes file(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return file;
}

namespace {

// Ramps under noise in each channel; alpha 0, partial or 255 in bands.
struct SamplePixel {
    std::uint8_t red, green, blue, alpha;
};
SamplePixel SampleAt(int x, int y, int frame) {
    auto noise = static_cast<std::uint32_t>((x + 1) * 73856093u ^ (y + 1) * 19349663u ^ (frame + 1) * 83492791u);
    noise ^= noise >> 13;
    // Each channel reads the noise from another bit position and moves its ramp by -24 to 23; the
    // clamp stops wraparound at both ends.
    const auto channel = [&](int ramp, int shift) {
        return static_cast<std::uint8_t>(std::clamp(ramp + static_cast<int>((noise >> shift) % 48) - 24, 0, 255));
    };
    const int ramp = (x * 255) / 31;
    // Rows 0 to 2 are transparent at every fourth pixel, rows 3 and 4 rise from 0 to 248 at x =
    // 31, and the rest is opaque. x * 8 fits a byte only up to x = 31.
    const std::uint8_t alpha = y < 3 ? (x % 4 == 0 ? 0 : 255) : y < 5 ? static_cast<std::uint8_t>(x * 8) : 255;
    return {channel(ramp, 0), channel(255 - (y * 255) / 15, 8), channel((ramp + y * 16) % 256, 16), alpha};
}

Bytes RgbaSamples(int width, int height, int frame) {
    Bytes rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const SamplePixel p = SampleAt(x, y, frame);
            rgba.insert(rgba.end(), {p.red, p.green, p.blue, p.alpha});
        }
    return rgba;
}

Bytes Netpbm(const std::string& magic, int channels) {
    // The comment line makes a reader skip text inside the header. The size is fixed at 32 x 16,
    // and the magic must agree with channels: P5 with 1, P6 with 3.
    const std::string header = magic + "\n# made for the tests\n32 16\n255\n";
    Bytes b(header.begin(), header.end());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const SamplePixel p = SampleAt(x, y, 0);
            if (channels == 1) b.push_back(p.green);
            else b.insert(b.end(), {p.red, p.green, p.blue});
        }
    return b;
}

// A GIF of two frames on a 32 x 16 screen, each the samples' gray in 64
// levels, the first with transparent pixels where the samples have none.
Bytes TwoFramesGif() {
    GifFields g;
    g.screenWidth = 32;
    g.screenHeight = 16;
    for (int i = 0; i < 64; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 255 / 63);
        g.colours.insert(g.colours.end(), {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2)});
    }
    for (int frame = 0; frame < 2; ++frame) {
        GifFrameFields f;
        f.width = 32;
        f.height = 16;
        f.delayCentiseconds = 10;
        if (frame == 0) f.transparent = 63;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                const SamplePixel p = SampleAt(x, y, frame);
                // The remainder keeps opaque pixels within 0 to 62, so that 63 marks only
                // transparent ones: red 252 gives 63, which wraps to 0.
                f.indices.push_back(frame == 0 && p.alpha == 0 ? 63 : static_cast<std::uint8_t>(p.red / 4 % 63));
            }
        g.frames.push_back(f);
    }
    return BuildGif(g);
}

}  // namespace

std::vector<NamedPicture> PicturesOfEveryReader() {
    std::vector<NamedPicture> pictures;

    PngFields rgba;
    rgba.width = 32;
    rgba.height = 16;
    rgba.colorType = 6;
    for (const std::uint8_t v : RgbaSamples(32, 16, 0)) rgba.samples.push_back(v);
    pictures.push_back({"alpha.png", BuildPng(rgba), 32, 16});

    PngFields gray;
    gray.width = 32;
    gray.height = 16;
    gray.colorType = 0;
    gray.bitDepth = 16;
    gray.interlaced = true;
    // Times 257 spreads a byte over 16 bits (255 gives 65535), and 3 * x adds detail in the low
    // byte: blue 100 at x = 10 gives 25730, or 0x6482. The minimum stops overflow near white.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            gray.samples.push_back(static_cast<std::uint16_t>(std::min(65535, SampleAt(x, y, 0).blue * 257 + 3 * x)));
    pictures.push_back({"gray16-interlaced.PNG", BuildPng(gray), 32, 16});

    pictures.push_back({"colour.ppm", Netpbm("P6", 3), 32, 16});
    pictures.push_back({"gray.pgm", Netpbm("P5", 1), 32, 16});

    // Stored 16 x 32 and turned a quarter clockwise to be shown.
    JpegFields turned;
    turned.width = 16;
    turned.height = 32;
    turned.orientation = 6;
    // Here y passes 15, so the green ramp falls below zero and the clamp in SampleAt holds it at 0
    // from row 17 on.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x) {
            const SamplePixel p = SampleAt(x, y, 0);
            turned.samples.insert(turned.samples.end(), {p.red, p.green, p.blue});
        }
    pictures.push_back({"turned.jpg", BuildJpeg(turned), 32, 16});

    JpegFields upsideDown;
    upsideDown.width = 32;
    upsideDown.height = 16;
    upsideDown.colour = JpegColour::Gray;
    upsideDown.progressive = true;
    upsideDown.orientation = 3;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) upsideDown.samples.push_back(SampleAt(x, y, 0).red);
    pictures.push_back({"upside-down.jpeg", BuildJpeg(upsideDown), 32, 16});

    pictures.push_back({"frames.gif", TwoFramesGif(), 32, 16});
    pictures.push_back({"alpha.webp", BuildWebp(32, 16, RgbaSamples(32, 16, 0), false, 90), 32, 16});
    pictures.push_back({"frames.webp",
                        BuildAnimatedWebp(32, 16, {{RgbaSamples(32, 16, 0), 100}, {RgbaSamples(32, 16, 1), 100}}, true),
                        32, 16});
    return pictures;
}

}  // namespace granulon::test
