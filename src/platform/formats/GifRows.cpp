#include <gif_lib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckedSize.h"
#include "Exceptions.h"
#include "LargeMemory.h"
#include "LibraryTexts.h"
#include "PictureReaders.h"
#include "SequentialReader.h"

namespace granulon {

namespace {

// cause in the run's words already.
[[noreturn]] void Damaged(const std::string& cause) { throw EInvalidGraphic(Message("damaged GIF file: %s", cause)); }
// Whole, not through Damaged: the platform's words for "the file ends too
// early" are those of the desktop program's loader.
[[noreturn]] void CutShort() { throw EInvalidGraphic(Tr("damaged GIF file: the file ends too early")); }

// The rows of the frames in the order an interlaced frame stores them.
struct InterlacePass {
    int first, step;
};
constexpr InterlacePass kPasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

// The frames are composited on a canvas of blue-green-red-alpha pixels
// whose alpha is 0 (transparent) or 255; a frame's rectangle is clipped to
// the screen.
class GifFrames final : public TPictureFrames {
public:
    GifFrames(std::unique_ptr<TByteSource> source, bool everyFrame, std::int64_t maxPixels, std::uint8_t matte)
        : source_(std::move(source)), reader_(*source_), everyFrame_(everyFrame), matte_(matte) {
        int error = 0;
        gif_.reset(DGifOpen(this, &GifFrames::Read, &error));
        if (!gif_) Fail(error);
        screenWidth_ = gif_->SWidth;
        screenHeight_ = gif_->SHeight;
        if (!ReadFrameHeader()) Damaged(Tr("it holds no picture"));
        // A first frame that reaches past the screen (or a screen of 0 x 0)
        // makes the screen larger, so that none of it is lost.
        screenWidth_ = std::max(screenWidth_, frame_.left + frame_.width);
        screenHeight_ = std::max(screenHeight_, frame_.top + frame_.height);
        if (!PictureSizeAllowed(screenWidth_, screenHeight_, maxPixels))
            ThrowPictureTooLarge(screenWidth_, screenHeight_);
        // A GIF frame takes at least its descriptor, its code size and the
        // end of its data: 12 bytes. Known from a file's length only; a
        // stream is not read ahead to know it.
        if (source_->SharedReads()) mostFrames_ = 1 + source_->Size() / 12;
        BeginFrame();
    }

    int Width() const override { return screenWidth_; }
    int Height() const override { return screenHeight_; }
    int DelayMs() const override { return frame_.delayMs; }
    std::uint64_t MostFrames() const override { return mostFrames_; }

    // The canvas (4 bytes a pixel of the screen), the rectangle under a
    // frame of disposal 3 (as much again) and an interlaced frame's indices
    // (1 byte a pixel) for every frame; the first frame alone holds only its
    // indices when interlaced.
    std::uint64_t WholePictureBytes() const override {
        const std::uint64_t screen = std::uint64_t(screenWidth_) * std::uint64_t(screenHeight_);
        if (everyFrame_) return 9 * screen;
        return frame_.interlaced ? std::uint64_t(visibleWidth_) * std::uint64_t(visibleHeight_) : 0;
    }

    void ReadRow(std::uint8_t* bgr) override {
        if (y_ >= screenHeight_) throw std::logic_error("more rows than the picture has");
        const std::size_t w = static_cast<std::size_t>(screenWidth_);
        if (everyFrame_ ? canvas_.empty() : canvasRow_.empty()) {
            // At the first row, once the conversion has reserved it; fresh
            // pages, transparent until a frame's rows reach them.
            try {
                if (everyFrame_) canvas_ = PixelBytes(4 * w * static_cast<std::size_t>(screenHeight_));
                else canvasRow_.resize(4 * w);
            } catch (const std::bad_alloc&) {
                ThrowPictureTooLarge(screenWidth_, screenHeight_);
            }
        }
        std::uint8_t* row;
        if (everyFrame_) {
            row = canvas_.data() + 4 * w * static_cast<std::size_t>(y_);
        } else {
            row = canvasRow_.data();
            std::fill(canvasRow_.begin(), canvasRow_.end(), std::uint8_t{0});
        }
        if (y_ >= frame_.top && y_ < frame_.top + visibleHeight_) {
            const int r = y_ - frame_.top;
            if (frame_.interlaced) {
                if (indices_.empty()) ReadInterlaced();
                DrawLine(indices_.data() + static_cast<std::size_t>(visibleWidth_) * static_cast<std::size_t>(r), row);
            } else {
                ReadLine();
                DrawLine(line_.data(), row);
            }
        }
        ++y_;
        for (std::size_t x = 0; x < w; ++x, row += 4, bgr += 3) {
            if (row[3]) {
                bgr[0] = row[0];
                bgr[1] = row[1];
                bgr[2] = row[2];
            } else {
                bgr[0] = bgr[1] = bgr[2] = matte_;
            }
        }
    }

    int FramesInFile() override {
        if (everyFrame_ || y_ < screenHeight_) return 0;
        int frames = framesStarted_;
        try {
            SkipFrameData();
            // The later frames' data is skipped as it is stored, not decoded.
            while (ReadFrameHeader()) {
                frames = framesStarted_;
                int codeSize = 0;
                GifByteType* block = nullptr;
                Check(DGifGetCode(gif_.get(), &codeSize, &block));
                while (block) Check(DGifGetCodeNext(gif_.get(), &block));
            }
        } catch (const Exception&) {
            // Damage past the first frame: the frames before it are counted.
        }
        return frames;
    }

    bool NextFrame() override {
        if (!everyFrame_) throw std::logic_error("the GIF was opened for its first frame only");
        // The rest of this frame is drawn before its disposal.
        std::vector<std::uint8_t> skipped(3 * static_cast<std::size_t>(screenWidth_));
        while (y_ < screenHeight_) ReadRow(skipped.data());
        SkipFrameData();
        Dispose();
        if (!ReadFrameHeader()) return false;
        BeginFrame();
        return true;
    }

private:
    struct Frame {
        int left = 0, top = 0, width = 0, height = 0;
        bool interlaced = false;
        const ColorMapObject* colours = nullptr;
        int transparent = NO_TRANSPARENT_COLOR;
        int disposal = DISPOSAL_UNSPECIFIED;
        int delayMs = 0;
    };

    static int Read(GifFileType* gif, GifByteType* into, int length) {
        auto* self = static_cast<GifFrames*>(gif->UserData);
        // An exception must not unwind through giflib's C frames: it is
        // kept and raised again once giflib has returned.
        try {
            const std::size_t read = self->reader_.Read({into, static_cast<std::size_t>(length)});
            if (read < static_cast<std::size_t>(length)) self->ended_ = true;
            return static_cast<int>(read);
        } catch (...) {
            self->readFailure_ = std::current_exception();
            return 0;
        }
    }

    [[noreturn]] void Fail(int error) {
        if (readFailure_) std::rethrow_exception(readFailure_);
        if (error == D_GIF_ERR_NOT_ENOUGH_MEM) ThrowPictureTooLarge(screenWidth_, screenHeight_);
        if (error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_EOF_TOO_SOON) CutShort();
        const char* message = GifErrorString(error);
        if (!message) Damaged(Message("error %s", error));
        std::string own = message;
        own[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(own[0])));
        Damaged(GifCause(error, own));
    }

    void Check(int rc) {
        if (rc == GIF_ERROR) Fail(gif_->Error);
    }

    // Reads the records up to the next frame's descriptor, taking the
    // graphic control extension before it; false at the end of the file.
    bool ReadFrameHeader() {
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif_.get(), &type) == GIF_ERROR) {
                // Many writers leave out the trailer; viewers show the
                // frames all the same. A file ending inside a record is
                // still damaged.
                if (framesStarted_ > 0 && ended_ && !readFailure_) return false;
                Fail(gif_->Error);
            }
            if (type == TERMINATE_RECORD_TYPE) return false;
            if (type == IMAGE_DESC_RECORD_TYPE) break;
            int code = 0;
            GifByteType* block = nullptr;
            Check(DGifGetExtension(gif_.get(), &code, &block));
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                Check(DGifExtensionToGCB(block[0], block + 1, &control));
            while (block) Check(DGifGetExtensionNext(gif_.get(), &block));
        }
        // The header alone: DGifGetImageDesc would also keep a copy of every
        // frame's descriptor, growing with the frames.
        Check(DGifGetImageHeader(gif_.get()));
        const GifImageDesc& image = gif_->Image;
        frame_.left = image.Left;
        frame_.top = image.Top;
        frame_.width = image.Width;
        frame_.height = image.Height;
        frame_.interlaced = image.Interlace;
        frame_.colours = image.ColorMap ? image.ColorMap : gif_->SColorMap;
        frame_.transparent = control.TransparentColor;
        frame_.disposal = control.DisposalMode;
        frame_.delayMs = control.DelayTime * 10;
        if (!frame_.colours) Damaged(Tr("a frame has no colour table"));
        ++framesStarted_;
        return true;
    }

    void BeginFrame() {
        y_ = 0;
        linesRead_ = 0;
        visibleWidth_ = std::clamp(screenWidth_ - frame_.left, 0, frame_.width);
        visibleHeight_ = std::clamp(screenHeight_ - frame_.top, 0, frame_.height);
        // A frame wholly beside the screen shows nothing: it has no rows on
        // it either, so that nothing addresses the canvas past its edge.
        if (visibleWidth_ == 0 || visibleHeight_ == 0) visibleWidth_ = visibleHeight_ = 0;
        line_.resize(static_cast<std::size_t>(frame_.width));
        indices_.clear();
        indices_.shrink_to_fit();
        if (everyFrame_ && frame_.disposal == DISPOSE_PREVIOUS) {
            // Before the first row the canvas is not made yet: what lies
            // under the frame is transparent, which nothing saved stands for.
            saved_.clear();
            if (!canvas_.empty()) {
                saved_.resize(4 * static_cast<std::size_t>(visibleWidth_) * static_cast<std::size_t>(visibleHeight_));
                CopyRectangle(true);
            }
        }
    }

    // Between the canvas and saved_, the frame's visible rectangle.
    void CopyRectangle(bool save) {
        const std::size_t w = 4 * static_cast<std::size_t>(visibleWidth_);
        for (int r = 0; r < visibleHeight_; ++r) {
            std::uint8_t* canvas = CanvasAt(frame_.left, frame_.top + r);
            std::uint8_t* saved = saved_.data() + w * static_cast<std::size_t>(r);
            if (save) std::memcpy(saved, canvas, w);
            else std::memcpy(canvas, saved, w);
        }
    }

    std::uint8_t* CanvasAt(int x, int y) {
        return canvas_.data() +
               4 * (static_cast<std::size_t>(screenWidth_) * static_cast<std::size_t>(y) + static_cast<std::size_t>(x));
    }

    void Dispose() {
        if (frame_.disposal == DISPOSE_BACKGROUND || (frame_.disposal == DISPOSE_PREVIOUS && saved_.empty())) {
            // Browsers clear to transparent, not to the background colour.
            for (int r = 0; r < visibleHeight_; ++r) {
                std::uint8_t* canvas = CanvasAt(frame_.left, frame_.top + r);
                std::fill(canvas, canvas + 4 * static_cast<std::size_t>(visibleWidth_), std::uint8_t{0});
            }
        } else if (frame_.disposal == DISPOSE_PREVIOUS) {
            CopyRectangle(false);
        }
    }

    // The next line of the frame, in the file's order.
    void ReadLine() {
        if (linesRead_ >= frame_.height) throw std::logic_error("more lines than the frame has");
        Check(DGifGetLine(gif_.get(), line_.data(), frame_.width));
        ++linesRead_;
    }

    // An interlaced frame's lines come in four passes: its visible part is
    // read whole into indices_ first.
    void ReadInterlaced() {
        const std::size_t w = static_cast<std::size_t>(visibleWidth_);
        try {
            indices_.resize(w * static_cast<std::size_t>(visibleHeight_));
        } catch (const std::bad_alloc&) {
            ThrowPictureTooLarge(screenWidth_, screenHeight_);
        }
        for (const InterlacePass& pass : kPasses)
            for (int r = pass.first; r < frame_.height; r += pass.step) {
                ReadLine();
                if (r < visibleHeight_) std::memcpy(indices_.data() + w * static_cast<std::size_t>(r), line_.data(), w);
            }
    }

    // The rest of the frame's data, past the screen's bottom or not drawn.
    void SkipFrameData() {
        if (frame_.width > 0 && frame_.height > 0) {
            if (frame_.interlaced && indices_.empty() && visibleHeight_ > 0) ReadInterlaced();
            while (linesRead_ < frame_.height) ReadLine();
            return;
        }
        // giflib reads no line of an empty frame; its data is still there.
        int codeSize = 0;
        GifByteType* block = nullptr;
        Check(DGifGetCode(gif_.get(), &codeSize, &block));
        while (block) Check(DGifGetCodeNext(gif_.get(), &block));
    }

    // Lays one line of the frame on a canvas row, through the transparent
    // colour. An index past the colour table is black.
    void DrawLine(const std::uint8_t* indices, std::uint8_t* row) const {
        if (visibleWidth_ == 0) return;
        const int count = frame_.colours->ColorCount;
        const GifColorType* colours = frame_.colours->Colors;
        row += 4 * static_cast<std::size_t>(frame_.left);
        for (int x = 0; x < visibleWidth_; ++x, row += 4) {
            const int index = indices[x];
            if (index == frame_.transparent) continue;
            if (index < count) {
                row[0] = colours[index].Blue;
                row[1] = colours[index].Green;
                row[2] = colours[index].Red;
            } else {
                row[0] = row[1] = row[2] = 0;
            }
            row[3] = 255;
        }
    }

    struct CloseGif {
        void operator()(GifFileType* gif) const {
            int error = 0;
            DGifCloseFile(gif, &error);
        }
    };

    std::unique_ptr<TByteSource> source_;
    TSequentialReader reader_;  // giflib reads a few bytes at a time
    std::exception_ptr readFailure_;
    bool ended_ = false;  // a read came short: the file has ended
    int framesStarted_ = 0;
    std::uint64_t mostFrames_ = std::uint64_t{1} << 32;
    const bool everyFrame_;
    const std::uint8_t matte_;  // the gray under transparent pixels
    std::unique_ptr<GifFileType, CloseGif> gif_;
    int screenWidth_ = 0, screenHeight_ = 0;
    Frame frame_;
    int visibleWidth_ = 0, visibleHeight_ = 0;  // of the frame, on the screen
    int y_ = 0;                                 // the next row of the screen
    int linesRead_ = 0;                         // of the frame
    std::vector<std::uint8_t> line_;            // one line of the frame's indices
    std::vector<std::uint8_t> indices_;         // an interlaced frame's visible part
    PixelBytes canvas_;                         // every frame: the screen
    std::vector<std::uint8_t> canvasRow_;       // the first frame only: one row of it
    std::vector<std::uint8_t> saved_;           // under a frame of disposal 3
};

}  // namespace

std::unique_ptr<TPictureRows> OpenGifRows(std::unique_ptr<TByteSource> source, std::int64_t maxPixels,
                                          std::uint8_t matte) {
    return std::make_unique<GifFrames>(std::move(source), false, maxPixels, matte);
}

std::unique_ptr<TPictureFrames> OpenGifFrames(std::unique_ptr<TByteSource> source, std::int64_t maxPixels,
                                              std::uint8_t matte) {
    return std::make_unique<GifFrames>(std::move(source), true, maxPixels, matte);
}

}  // namespace granulon
