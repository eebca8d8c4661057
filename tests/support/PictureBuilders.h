#pragma once
// JPEG, GIF and WebP files built with the encoders of the libraries the
// readers use, each field chosen by the test: colour kinds, progressive
// scans, EXIF orientations, frames with offsets, transparency, disposal and
// interlacing, lossy and lossless WebP, animations.
#include <cstdint>
#include <string>
#include <vector>

namespace granulon::test {

enum class JpegColour { Gray, YCbCr, Rgb, Cmyk, Ycck };

struct JpegFields {
    int width = 1, height = 1;
    JpegColour colour = JpegColour::YCbCr;
    // Samples row by row: 1 a pixel for Gray, red-green-blue for YCbCr and
    // Rgb, cyan-magenta-yellow-black as stored (Adobe's inverted way) for
    // Cmyk and Ycck.
    std::vector<std::uint8_t> samples;
    int quality = 90;
    bool progressive = false;
    int horizontalSampling = 2, verticalSampling = 2;  // of the first component
    int restartRows = 0;                               // 0: no restart markers
    int orientation = 0;                               // the EXIF tag; 0: no EXIF marker
    bool bigEndianExif = false;
};

std::vector<std::uint8_t> BuildJpeg(const JpegFields& fields);

struct GifFrameFields {
    int left = 0, top = 0, width = 1, height = 1;
    bool interlaced = false;
    std::vector<std::uint8_t> colours;  // a local colour table, RGB triples; empty: none
    std::vector<std::uint8_t> indices;  // row by row, in display order
    // A graphic control extension is written when any of these is set.
    int transparent = -1;  // the transparent index; -1: none
    int disposal = 0;
    int delayCentiseconds = 0;
};

struct GifFields {
    int screenWidth = 1, screenHeight = 1;
    std::vector<std::uint8_t> colours;  // the global colour table, RGB triples; empty: none
    int background = 0;
    std::vector<GifFrameFields> frames;
};

// Colour tables are padded with black to a power of two entries.
std::vector<std::uint8_t> BuildGif(const GifFields& fields);

// Red-green-blue-alpha pixels row by row; alpha 255 everywhere makes a
// picture without alpha.
std::vector<std::uint8_t> BuildWebp(int width, int height, const std::vector<std::uint8_t>& rgba, bool lossless,
                                    int quality = 80);

struct WebpFrameFields {
    std::vector<std::uint8_t> rgba;  // the whole canvas as the frame shows it
    int durationMs = 100;
};
// libwebpmux's encoder finds each frame's rectangle, blending and disposal.
std::vector<std::uint8_t> BuildAnimatedWebp(int width, int height, const std::vector<WebpFrameFields>& frames,
                                            bool lossless);

// A picture file of one of the kinds the reader table reads besides BMP, and
// its size as shown.
struct NamedPicture {
    std::string name;
    std::vector<std::uint8_t> bytes;
    int width, height;
};

// One or two of each of those kinds, 32 x 16 as shown, with ramps, noise
// and transparency so that every gray level occurs: PNGs with alpha and of
// 16-bit grays interlaced, a PPM and a PGM, a JPEG stored turned with the
// EXIF orientation that turns it back and a progressive gray one upside
// down, GIFs and WebPs of two frames (the first shown, with transparent
// pixels) and a lossy WebP with alpha.
std::vector<NamedPicture> PicturesOfEveryReader();

}  // namespace granulon::test
