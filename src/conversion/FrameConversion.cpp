#include "FrameConversion.h"

#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>

#include "Exceptions.h"
#include "PictureReaders.h"
#include "PictureSources.h"
#include "Refusals.h"
#include "RowPipeline.h"
#include "Texts.h"

namespace granulon {

namespace {

// A still picture as an animation of one frame.
class TStillFrames final : public TPictureFrames {
public:
    explicit TStillFrames(std::unique_ptr<TPictureRows> rows) : rows_(std::move(rows)) {}
    int Width() const override { return rows_->Width(); }
    int Height() const override { return rows_->Height(); }
    void ReadRow(std::uint8_t* bgr) override { rows_->ReadRow(bgr); }
    bool DecodeScaled(int denominator) override { return rows_->DecodeScaled(denominator); }
    std::uint64_t WholePictureBytes() const override { return rows_->WholePictureBytes(); }
    bool NextFrame() override { return false; }
    int DelayMs() const override { return 0; }

private:
    std::unique_ptr<TPictureRows> rows_;
};

// The rows of a picture that another owns (a frame of an animation), so
// that the geometry's steps, which own what they read, can be made anew
// for every frame.
class TBorrowedRows final : public TPictureRows {
public:
    explicit TBorrowedRows(TPictureRows& rows) : rows_(rows) {}
    int Width() const override { return rows_.Width(); }
    int Height() const override { return rows_.Height(); }
    void ReadRow(std::uint8_t* bgr) override { rows_.ReadRow(bgr); }
    bool DecodeScaled(int denominator) override { return rows_.DecodeScaled(denominator); }
    std::uint64_t WholePictureBytes() const override { return rows_.WholePictureBytes(); }

private:
    TPictureRows& rows_;
};

// A picture cut into cells (--sheet), left to right, top to bottom. One
// row of cells is held: the picture's rows that it covers.
class TSheetCells {
public:
    TSheetCells(TPictureRows& picture, const TSheetCell& cell) : picture_(picture), cell_(cell) {
        const int width = picture.Width(), height = picture.Height();
        if (width % cell.Width != 0 || height % cell.Height != 0)
            throw Exception(Message("the picture is %sx%s pixels: not a whole number of %sx%s cells (--sheet)", width,
                                    height, cell.Width, cell.Height));
        columns_ = width / cell.Width;
        rows_ = height / cell.Height;
        stride_ = 3 * static_cast<std::size_t>(width);
        strip_.resize(stride_ * static_cast<std::size_t>(cell.Height));
    }

    // The next cell's rows, valid until the next call; nullptr after the last.
    std::unique_ptr<TPictureRows> Next() {
        if (next_ == columns_ * rows_) return nullptr;
        if (next_ % columns_ == 0)
            for (int y = 0; y < cell_.Height; ++y) picture_.ReadRow(strip_.data() + stride_ * static_cast<std::size_t>(y));
        const int column = next_++ % columns_;
        return std::make_unique<TCellRows>(strip_.data() + 3 * static_cast<std::size_t>(column * cell_.Width), stride_,
                                           cell_);
    }

private:
    class TCellRows final : public TPictureRows {
    public:
        TCellRows(const std::uint8_t* corner, std::size_t stride, const TSheetCell& cell)
            : corner_(corner), stride_(stride), cell_(cell) {}
        int Width() const override { return cell_.Width; }
        int Height() const override { return cell_.Height; }
        void ReadRow(std::uint8_t* bgr) override {
            if (y_ >= cell_.Height) throw std::logic_error("more rows than the cell has");
            std::memcpy(bgr, corner_ + stride_ * static_cast<std::size_t>(y_++), 3 * static_cast<std::size_t>(cell_.Width));
        }

    private:
        const std::uint8_t* corner_;
        std::size_t stride_;
        TSheetCell cell_;
        int y_ = 0;
    };

    TPictureRows& picture_;
    TSheetCell cell_;
    int columns_ = 0, rows_ = 0;
    int next_ = 0;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> strip_;
};

// The frames of one input as they come: each is put through the geometry,
// reduced and packed into one frame's buffer, then added (packed when asked)
// to the input's frames. Holds one frame's bytes and the output.
class TFrameConverter {
public:
    TFrameConverter(const TConversionRequest& request, TFramesConversion& result)
        : request_(request), result_(result), layout_(OutputLayout(request)) {}

    // False once the size is refused: nothing more is converted.
    bool Add(std::unique_ptr<TPictureRows> rows, int delayMs) {
        rows = ApplyGeometry(std::move(rows), request_.Geometry);
        const int width = rows->Width(), height = rows->Height();
        if (!started_) {
            started_ = true;
            if (width == 0 || height == 0) return false;
            result_.SizeRefusal = LayoutSizeRefusal(layout_, width, height);
            frame_.resize(result_.SizeRefusal ? 0 : LayoutSize(layout_, width, height));
            result_.Frames = TFrameSet(width, height, frame_.size(), request_.Compression);
            if (result_.SizeRefusal) return false;
        }
        if (width != result_.Frames.Width() || height != result_.Frames.Height())
            throw std::logic_error("the frames of one picture differ in size");
        std::uint8_t* gray = nullptr;
        if (request_.KeepGray) {
            const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
            result_.Gray.resize(result_.Gray.size() + pixels);
            gray = result_.Gray.data() + result_.Gray.size() - pixels;
        }
        TLayoutPacker packer(layout_, width, height, std::span<std::uint8_t>(frame_));
        ReduceRows(*rows, height, request_, &packer, gray);
        result_.Frames.Add(frame_, delayMs);
        return true;
    }

private:
    const TConversionRequest& request_;
    TFramesConversion& result_;
    const TLayout layout_;
    bool started_ = false;
    std::vector<std::uint8_t> frame_;
};

}  // namespace

TFramesConversion ConvertPictureFrames(const std::string& fileName, const TConversionRequest& request) {
    TOpenedPicture opened = OpenPicture(fileName);
    std::unique_ptr<TPictureFrames> frames;
    if (opened.Reader.OpenFrames) {
        frames = opened.Reader.OpenFrames(std::move(opened.Source), request.Read);
    } else {
        std::unique_ptr<TPictureRows> rows = opened.Reader.Open(std::move(opened.Source), fileName, request.Read);
        if (!rows) return {};
        frames = std::make_unique<TStillFrames>(std::move(rows));
    }
    TFramesConversion result;
    TFrameConverter converter(request, result);
    std::size_t count = 0;
    do {
        const int delayMs = frames->DelayMs();
        if (request.Sheet) {
            TSheetCells cells(*frames, *request.Sheet);
            while (std::unique_ptr<TPictureRows> cell = cells.Next())
                if (!converter.Add(std::move(cell), delayMs)) return result;
        } else if (!converter.Add(std::make_unique<TBorrowedRows>(*frames), delayMs)) {
            return result;
        }
        ++count;
    } while (frames->NextFrame());
    if (count > 1) result.Frames.MarkAnimated();
    return result;
}

}  // namespace granulon
