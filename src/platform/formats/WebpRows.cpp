#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckedSize.h"
#include "Exceptions.h"
#include "OverMatte.h"
#include "PictureReaders.h"

namespace granulon {

namespace {

// cause in the run's words already.
[[noreturn]] void Damaged(const std::string& cause) { throw EInvalidGraphic(Message("damaged WebP file: %s", cause)); }
// Whole, not through Damaged: the platform's words for "the file ends too
// early" are those of the desktop program's loader.
[[noreturn]] void CutShort() { throw EInvalidGraphic(Tr("damaged WebP file: the file ends too early")); }

// The headers are read from this much of the file before the rest, so that
// a forged size is refused before the file is read whole.
constexpr std::size_t kHeaderBytes = 4096;

[[noreturn]] void FailWith(VP8StatusCode status, int width, int height) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY: ThrowPictureTooLarge(width, height);
        case VP8_STATUS_NOT_ENOUGH_DATA: CutShort();
        case VP8_STATUS_UNSUPPORTED_FEATURE: throw EInvalidGraphic(Tr("unsupported WebP file: a feature libwebp does not decode"));
        case VP8_STATUS_BITSTREAM_ERROR: Damaged(Tr("its data is not valid"));
        default: Damaged(Message("libwebp status %s", static_cast<int>(status)));
    }
}

class WebpFrames final : public TPictureFrames {
public:
    WebpFrames(std::unique_ptr<TByteSource> source, std::int64_t maxPixels, std::uint8_t matte) : matte_(matte) {
        const std::uint64_t size = source->Size();
        // Within the 32-bit sizes of a RIFF file, the picture's limits aside.
        if (size > 0xFFFFFFFFu) Damaged(Tr("it is larger than a WebP file can be"));
        file_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderBytes)));
        file_.resize(source->ReadAt(0, file_));
        if (file_.empty()) CutShort();
        WebPBitstreamFeatures features{};
        VP8StatusCode status = WebPGetFeatures(file_.data(), file_.size(), &features);
        if (status == VP8_STATUS_NOT_ENOUGH_DATA && file_.size() < size) {
            ReadRest(*source, size);
            status = WebPGetFeatures(file_.data(), file_.size(), &features);
        }
        if (status != VP8_STATUS_OK) FailWith(status, 0, 0);
        width_ = features.width;
        height_ = features.height;
        if (!PictureSizeAllowed(width_, height_, maxPixels)) ThrowPictureTooLarge(width_, height_);
        if (file_.size() < size) ReadRest(*source, size);
        if (features.has_animation) OpenAnimation();
        else DecodeStill(features.has_alpha != 0);
    }

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    int DelayMs() const override { return delayMs_; }

    void ReadRow(std::uint8_t* bgr) override {
        if (y_ >= height_) throw std::logic_error("more rows than the picture has");
        const std::size_t w = static_cast<std::size_t>(width_);
        const std::uint8_t* row = pixels_ + channels_ * w * static_cast<std::size_t>(y_++);
        if (channels_ == 4) BgraOverMatte(row, bgr, w, matte_);
        else std::copy(row, row + 3 * w, bgr);
    }

    int FramesInFile() override { return frameCount_; }

    bool NextFrame() override {
        if (!animation_ || !WebPAnimDecoderHasMoreFrames(animation_.get())) return false;
        DecodeFrame();
        return true;
    }

private:
    void ReadRest(TByteSource& source, std::uint64_t size) {
        const std::size_t have = file_.size();
        try {
            file_.resize(static_cast<std::size_t>(size));
        } catch (const std::bad_alloc&) {
            ThrowPictureTooLarge(width_, height_);
        }
        file_.resize(have + source.ReadAt(have, std::span<std::uint8_t>(file_).subspan(have)));
    }

    void DecodeStill(bool alpha) {
        channels_ = alpha ? 4 : 3;
        const std::size_t stride = channels_ * static_cast<std::size_t>(width_);
        const std::size_t bytes = stride * static_cast<std::size_t>(height_);
        try {
            // Left uninitialised: libwebp writes every byte, and a forged
            // size in a short file costs no memory it never touches.
            // (new[] without (): what make_unique_for_overwrite does, which
            // emscripten's standard library lacks.)
            still_ = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[bytes]);
        } catch (const std::bad_alloc&) {
            ThrowPictureTooLarge(width_, height_);
        }
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config)) throw std::logic_error("libwebp's headers and library differ");
        config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = still_.get();
        config.output.u.RGBA.stride = static_cast<int>(stride);
        config.output.u.RGBA.size = bytes;
        const VP8StatusCode status = WebPDecode(file_.data(), file_.size(), &config);
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK) FailWith(status, width_, height_);
        pixels_ = still_.get();
        file_.clear();
        file_.shrink_to_fit();
    }

    void OpenAnimation() {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) throw std::logic_error("libwebp's headers and library differ");
        options.color_mode = MODE_BGRA;
        options.use_threads = 0;
        const WebPData data{file_.data(), file_.size()};
        // The decoder keeps pointing at file_.
        animation_.reset(WebPAnimDecoderNew(&data, &options));
        if (!animation_) {
            if (FileCut()) CutShort();
            Damaged(Tr("its animation cannot be read"));
        }
        WebPAnimInfo info{};
        if (!WebPAnimDecoderGetInfo(animation_.get(), &info) || info.canvas_width != static_cast<std::uint32_t>(width_) ||
            info.canvas_height != static_cast<std::uint32_t>(height_) || info.frame_count == 0)
            Damaged(Tr("its animation cannot be read"));
        channels_ = 4;
        frameCount_ = static_cast<int>(std::min<std::uint32_t>(info.frame_count, 1u << 30));
        DecodeFrame();
    }

    // Whether the RIFF header promises more bytes than the file holds.
    bool FileCut() const {
        if (file_.size() < 8) return true;
        const std::uint64_t riff = file_[4] | (file_[5] << 8) | (file_[6] << 16) | (std::uint64_t{file_[7]} << 24);
        return riff + 8 > file_.size();
    }

    void DecodeFrame() {
        std::uint8_t* canvas = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(animation_.get(), &canvas, &timestamp)) {
            if (FileCut()) CutShort();
            Damaged(Tr("a frame cannot be decoded"));
        }
        pixels_ = canvas;
        delayMs_ = timestamp - timestamp_;
        timestamp_ = timestamp;
        y_ = 0;
    }

    struct DeleteAnimation {
        void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
    };

    const std::uint8_t matte_;
    std::vector<std::uint8_t> file_;
    int width_ = 0, height_ = 0;
    std::size_t channels_ = 3;
    std::unique_ptr<std::uint8_t[]> still_;
    std::unique_ptr<WebPAnimDecoder, DeleteAnimation> animation_;
    const std::uint8_t* pixels_ = nullptr;  // the current frame, channels_ bytes a pixel
    int timestamp_ = 0;                     // at the end of the current frame
    int delayMs_ = 0;
    int frameCount_ = 1;
    int y_ = 0;
};

}  // namespace

std::unique_ptr<TPictureRows> OpenWebpRows(std::unique_ptr<TByteSource> source, std::int64_t maxPixels,
                                           std::uint8_t matte) {
    return std::make_unique<WebpFrames>(std::move(source), maxPixels, matte);
}

std::unique_ptr<TPictureFrames> OpenWebpFrames(std::unique_ptr<TByteSource> source, std::int64_t maxPixels,
                                               std::uint8_t matte) {
    return std::make_unique<WebpFrames>(std::move(source), maxPixels, matte);
}

}  // namespace granulon
