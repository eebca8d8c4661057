#pragma once
// The picture formats granulon-bin reads besides the loader's: PNG (through
// libspng), netpbm, JPEG (libjpeg-turbo), GIF (giflib) and WebP (libwebp).
// Each is read one row at a time as 24-bit rows; the desktop program reads
// them through the reader table too, whole (ReadWholePicture).
//
// All take the bitmap's size limits (kMaxBitmapSide, kMaxBitmapPixels) and
// refuse a larger picture with EOutOfResources before allocating any pixel.
// A damaged file raises EInvalidGraphic naming the cause ("damaged JPEG
// file: the file ends too early"), a kind of file the reader does not take
// EInvalidGraphic "unsupported ... file: ..."; a failing read raises the
// source's EReadError.
//
// Samples become 8 bits by rounding v * 255 / maxval (16-bit PNG samples:
// maxval 65535). Transparent and partly transparent pixels are laid over
// the matte, a gray: white, the colour of the paper the displays imitate,
// unless the caller gives another (a white icon on a transparent background
// needs a dark one).
#include <cstdint>
#include <memory>

#include "Bitmap.h"
#include "ByteSource.h"
#include "PictureRows.h"

namespace granulon {

// The gray that transparency is laid over unless asked otherwise.
inline constexpr std::uint8_t kWhiteMatte = 255;

// Every colour type and bit depth, palettes, tRNS transparency, interlaced
// pictures (these are decoded whole at the first row, in 8 bits: one byte a
// pixel for gray levels and palette indices, three for colours). Every
// chunk's checksum is checked up to IEND, which must be there, after the
// last row; a palette index beyond the palette is damage. maxPixels lowers
// the size limit (the fuzzer's).
std::unique_ptr<TPictureRows> OpenPngRows(std::unique_ptr<TByteSource> source,
                                          std::int64_t maxPixels = kMaxBitmapPixels, std::uint8_t matte = kWhiteMatte);

// P1 to P6, any maxval from 1 to 65535, comments in the header.
std::unique_ptr<TPictureRows> OpenPnmRows(std::unique_ptr<TByteSource> source,
                                          std::int64_t maxPixels = kMaxBitmapPixels);

// Baseline and progressive, gray, YCbCr, RGB, CMYK and YCCK (CMYK samples
// taken as Adobe's programs write them, inverted); 8-bit samples only.
// Streams rows for baseline pictures; a progressive one is held by the
// decoder as coefficients (2 bytes a sample, WholePictureBytes) until its
// last scan, and may have 100 scans visiting 2^26 blocks in all. A file
// that ends before the picture does is refused, never filled with gray.
// With `orient`, the EXIF orientation is applied and the rows come upright
// (TOrientation in OrientedRows.h; a picture on its side or upside down is
// held whole, 3 bytes a pixel, to turn it); without, as stored.
// DecodeScaled(2, 4 or 8) uses the decoder's scaled decoding. maxPixels
// lowers the size limit (the fuzzers').
std::unique_ptr<TPictureRows> OpenJpegRows(std::unique_ptr<TByteSource> source, bool orient = true,
                                           std::int64_t maxPixels = kMaxBitmapPixels);

// An animation read frame by frame. Every frame is the whole screen (the
// picture's canvas) as a viewer shows it at that step, laid over the matte.
class TPictureFrames : public TPictureRows {
public:
    // Moves to the next frame, whether or not every row of this one was
    // read; false, and nothing changes, when this was the last. The first
    // frame is current from the start.
    virtual bool NextFrame() = 0;
    // How long the current frame shows, in milliseconds, as stored; 0 for
    // a still picture.
    virtual int DelayMs() const = 0;
    // The most frames the file can hold, known with the size (exact where
    // the file says, else from its length): for a memory budget.
    virtual std::uint64_t MostFrames() const = 0;
};

// The first frame of a GIF file as it shows on the logical screen:
// transparent pixels and the screen around a smaller frame are the matte.
// Streams rows but for interlaced frames, whose indices (1 byte a pixel of
// the frame's part on the screen) are read whole first.
std::unique_ptr<TPictureRows> OpenGifRows(std::unique_ptr<TByteSource> source,
                                          std::int64_t maxPixels = kMaxBitmapPixels, std::uint8_t matte = kWhiteMatte);
// Every frame, composited as browsers do: the canvas starts transparent;
// each frame is laid on it through its transparent colour; then its
// disposal leaves it (0, 1), clears its rectangle to transparent (2) or
// restores what was under it (3). Holds the canvas (4 bytes a pixel of the
// screen, made at the first row) and, for disposal 3, the rectangle under
// the frame; MostFrames counts 12 bytes of the file a frame at least.
std::unique_ptr<TPictureFrames> OpenGifFrames(std::unique_ptr<TByteSource> source,
                                              std::int64_t maxPixels = kMaxBitmapPixels,
                                              std::uint8_t matte = kWhiteMatte);

// Lossy and lossless, with or without alpha; the first frame of an
// animation. libwebp decodes a picture whole, at the first row (so that its
// memory is reserved first; WholePictureBytes): a still picture is held at 3
// bytes a pixel (4 with alpha, 4 more for the lossless decoder's own copy),
// an animation's canvas at 8 (the current frame and the one its disposal
// goes back to) and 4 for a frame decoded apart. The headers are judged
// from the first 4 KiB, the rest read only as far as the RIFF header says.
std::unique_ptr<TPictureRows> OpenWebpRows(std::unique_ptr<TByteSource> source,
                                           std::int64_t maxPixels = kMaxBitmapPixels, std::uint8_t matte = kWhiteMatte);
// Every frame of an animation, composited by libwebpdemux's decoder (a still
// picture is one frame).
std::unique_ptr<TPictureFrames> OpenWebpFrames(std::unique_ptr<TByteSource> source,
                                               std::int64_t maxPixels = kMaxBitmapPixels,
                                               std::uint8_t matte = kWhiteMatte);

}  // namespace granulon
