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
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            throw EInvalidGraphic(Tr("unsupported WebP file: a feature libwebp does not decode"));
        case VP8_STATUS_BITSTREAM_ERROR: Damaged(Tr("its data is not valid"));
        default: Damaged(Message("libwebp status %s", static_cast<int>(status)));
    }
}

class WebpFrames final : public TPictureFrames {
public:
    WebpFrames(std::unique_ptr<TByteSource> source, std::int64_t maxPixels, std::uint8_t matte)
        : source_(std::move(source)), matte_(matte) {
        // The headers first, from the file's first bytes: a forged size is
        // refused before the rest is read, also from standard input, which
        // is read no further than its RIFF header says.
        file_.resize(kHeaderBytes);
        file_.resize(source_->ReadAt(0, file_));
        if (file_.empty()) CutShort();
        WebPBitstreamFeatures features{};
        VP8StatusCode status = WebPGetFeatures(file_.data(), file_.size(), &features);
        if (status == VP8_STATUS_NOT_ENOUGH_DATA && file_.size() == kHeaderBytes) {
            ReadRest();
            status = WebPGetFeatures(file_.data(), file_.size(), &features);
        }
        if (status != VP8_STATUS_OK) FailWith(status, 0, 0);
        width_ = features.width;
        height_ = features.height;
        if (!PictureSizeAllowed(width_, height_, maxPixels)) ThrowPictureTooLarge(width_, height_);
        animated_ = features.has_animation != 0;
        alpha_ = features.has_alpha != 0;
        lossless_ = features.format == 2;
        if (animated_) ReadFrameCount();
    }

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    int DelayMs() const override { return delayMs_; }
    std::uint64_t MostFrames() const override { return frameCount_; }

    // Held from the first row: a still picture's pixels (and a lossless
    // one's own ARGB copy in the decoder), or an animation's two canvases
    // and a frame decoded apart.
    std::uint64_t WholePictureBytes() const override {
        const std::uint64_t pixels = std::uint64_t(width_) * std::uint64_t(height_);
        if (animated_) return 12 * pixels;
        return ((alpha_ ? 4 : 3) + (lossless_ ? 4 : 0)) * pixels;
    }

    void ReadRow(std::uint8_t* bgr) override {
        if (y_ >= height_) throw std::logic_error("more rows than the picture has");
        if (!pixels_) Decode();
        const std::size_t w = static_cast<std::size_t>(width_);
        const std::uint8_t* row = pixels_ + channels_ * w * static_cast<std::size_t>(y_++);
        if (channels_ == 4) BgraOverMatte(row, bgr, w, matte_);
        else std::copy(row, row + 3 * w, bgr);
    }

    int FramesInFile() override { return static_cast<int>(std::min<std::uint32_t>(frameCount_, 1u << 30)); }

    bool NextFrame() override {
        if (!pixels_) Decode();
        if (!animation_ || !WebPAnimDecoderHasMoreFrames(animation_.get())) return false;
        DecodeFrame();
        return true;
    }

private:
    // The whole file, which libwebp decodes at once: as far as the RIFF
    // header says, in pieces that double, so that a forged length costs no
    // more than the bytes there are.
    void ReadRest() {
        std::uint64_t want = kHeaderBytes;
        if (file_.size() >= 8 && std::equal(file_.begin(), file_.begin() + 4, "RIFF"))
            want = 8 + (file_[4] | (file_[5] << 8) | (file_[6] << 16) | (std::uint64_t{file_[7]} << 24));
        else want = source_->Size();  // a bare bitstream, which says no length
        while (file_.size() < want) {
            const std::size_t have = file_.size();
            const std::size_t more =
                static_cast<std::size_t>(std::min<std::uint64_t>(want - have, std::max<std::size_t>(have, 1 << 20)));
            try {
                file_.resize(have + more);
            } catch (const std::bad_alloc&) {
                ThrowPictureTooLarge(width_, height_);
            }
            const std::size_t read = source_->ReadAt(have, std::span<std::uint8_t>(file_).subspan(have));
            file_.resize(have + read);
            if (read < more) break;
        }
    }

    // The frames' count and the first one's duration, from the chunks alone:
    // before anything is decoded.
    void ReadFrameCount() {
        ReadRest();
        const WebPData data{file_.data(), file_.size()};
        std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(WebPDemux(&data), &WebPDemuxDelete);
        if (!demux) {
            if (FileCut()) CutShort();
            Damaged(Tr("its animation cannot be read"));
        }
        frameCount_ = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
        WebPIterator first{};
        if (WebPDemuxGetFrame(demux.get(), 1, &first)) {
            delayMs_ = first.duration;
            WebPDemuxReleaseIterator(&first);
        }
    }

    void Decode() {
        if (file_.size() == kHeaderBytes) ReadRest();
        if (animated_) OpenAnimation();
        else DecodeStill(alpha_);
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
        if (!WebPAnimDecoderGetInfo(animation_.get(), &info) ||
            info.canvas_width != static_cast<std::uint32_t>(width_) ||
            info.canvas_height != static_cast<std::uint32_t>(height_) || info.frame_count == 0)
            Damaged(Tr("its animation cannot be read"));
        channels_ = 4;
        frameCount_ = info.frame_count;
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

    std::unique_ptr<TByteSource> source_;
    const std::uint8_t matte_;
    std::vector<std::uint8_t> file_;
    int width_ = 0, height_ = 0;
    bool animated_ = false, alpha_ = false, lossless_ = false;
    std::uint32_t frameCount_ = 1;
    std::size_t channels_ = 3;
    std::unique_ptr<std::uint8_t[]> still_;
    std::unique_ptr<WebPAnimDecoder, DeleteAnimation> animation_;
    const std::uint8_t* pixels_ = nullptr;  // the current frame, channels_ bytes a pixel
    int timestamp_ = 0;                     // at the end of the current frame
    int delayMs_ = 0;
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
