#include "FrameConversion.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>

#include "CheckedSize.h"
#include "Exceptions.h"
#include "MemoryBudget.h"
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
    std::uint64_t MostFrames() const override { return 1; }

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
        if (std::int64_t{columns_} * rows_ > static_cast<std::int64_t>(kMaxFrames))
            throw EOutOfResources(
                Message("the picture is %sx%s pixels: %s cells of %sx%s, more than the %s frames "
                        "an output may hold (--sheet)",
                        width, height, std::int64_t{columns_} * rows_, cell.Width, cell.Height, kMaxFrames));
        stride_ = 3 * static_cast<std::size_t>(width);
    }

    // The picture's rows that a row of cells covers.
    std::size_t StripBytes() const { return stride_ * static_cast<std::size_t>(cell_.Height); }
    int Count() const { return columns_ * rows_; }

    // The next cell's rows, valid until the next call; nullptr after the last.
    std::unique_ptr<TPictureRows> Next() {
        if (next_ == columns_ * rows_) return nullptr;
        if (strip_.empty()) strip_.resize(StripBytes());
        if (next_ % columns_ == 0)
            for (int y = 0; y < cell_.Height; ++y)
                picture_.ReadRow(strip_.data() + stride_ * static_cast<std::size_t>(y));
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
            std::memcpy(bgr, corner_ + stride_ * static_cast<std::size_t>(y_++),
                        3 * static_cast<std::size_t>(cell_.Width));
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
// to the input's frames. Holds one frame's bytes and the output, reserved
// against the memory budget at the first frame with what the reader holds
// and what the frames to come may keep.
class TFrameConverter {
public:
    TFrameConverter(const TConversionRequest& request, TFramesConversion& result,
                    std::optional<TMemoryReservation>& reservation)
        : request_(request), result_(result), reservation_(reservation), layout_(OutputLayout(request)) {}

    // False once the size is refused: nothing more is converted. `held`:
    // what the reader holds besides what `rows` says (the picture's rows
    // that a sheet's cell is cut from); `mostFrames`: how many frames there
    // can be, this one included.
    bool Add(std::unique_ptr<TPictureRows> rows, int delayMs, std::uint64_t held, std::uint64_t mostFrames) {
        rows = ApplyGeometry(std::move(rows), request_.Geometry);
        const int width = rows->Width(), height = rows->Height();
        const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        if (!started_) {
            started_ = true;
            if (width == 0 || height == 0) return false;
            result_.SizeRefusal = LayoutSizeRefusal(layout_, width, height);
            const std::size_t frameBytes = result_.SizeRefusal ? 0 : LayoutSize(layout_, width, height);
            result_.Frames = TFrameSet(width, height, frameBytes, request_.Compression);
            if (result_.SizeRefusal) return false;
            Reserve(*rows, held, mostFrames, frameBytes);
            frame_.resize(frameBytes);
        }
        if (width != result_.Frames.Width() || height != result_.Frames.Height())
            throw std::logic_error("the frames of one picture differ in size");
        if (result_.Frames.Count() >= kMaxFrames)
            throw EOutOfResources(Message("more than %s frames: more than an output may hold", kMaxFrames));
        kept_ += perFrame_;
        if (kept_ > keepable_)
            throw EOutOfResources(Message("its frames need more than the memory limit of %s MiB (%s frames kept)",
                                          TMemoryBudget::Process().Capacity() >> 20, result_.Frames.Count()));
        std::uint8_t* gray = nullptr;
        if (request_.KeepGray) {
            // Within the picture limits: a size_t on every platform.
            const auto framePixels = static_cast<std::size_t>(pixels);
            result_.Gray.resize(result_.Gray.size() + framePixels);
            gray = result_.Gray.data() + result_.Gray.size() - framePixels;
        }
        TLayoutPacker packer(layout_, width, height, std::span<std::uint8_t>(frame_));
        ReduceRows(*rows, height, request_, &packer, gray);
        result_.Frames.Add(frame_, delayMs);
        return true;
    }

private:
    // What the reader and the geometry hold, one frame's bytes, and the
    // frames kept: as many as there can be, or as the rest of the budget
    // allows, when that is less (then the frames beyond it are refused).
    void Reserve(const TPictureRows& rows, std::uint64_t held, std::uint64_t mostFrames, std::size_t frameBytes) {
        const std::uint64_t pixels =
            static_cast<std::uint64_t>(rows.Width()) * static_cast<std::uint64_t>(rows.Height());
        // A packed frame may come out a little longer than it went in; each
        // has its offset and delay.
        perFrame_ = frameBytes + frameBytes / 64 + 16 + (request_.KeepGray ? pixels : 0);
        const std::uint64_t fixed = held + rows.WholePictureBytes() + frameBytes;
        const std::uint64_t capacity = TMemoryBudget::Process().Capacity();
        CheckedPictureBytes(rows.Width(), rows.Height(), fixed + perFrame_);
        const std::uint64_t frames = std::min<std::uint64_t>(std::max<std::uint64_t>(mostFrames, 1), kMaxFrames);
        const std::uint64_t all = fixed + frames * perFrame_;  // kMaxFrames x a frame's bytes: no overflow
        const std::uint64_t reserved = std::min(all, capacity);
        keepable_ = reserved - fixed;
        reservation_.emplace(reserved);
    }

    const TConversionRequest& request_;
    TFramesConversion& result_;
    std::optional<TMemoryReservation>& reservation_;
    const TLayout layout_;
    bool started_ = false;
    std::vector<std::uint8_t> frame_;
    std::uint64_t perFrame_ = 0;  // what a frame kept holds
    std::uint64_t kept_ = 0, keepable_ = 0;
};

}  // namespace

void CheckFrameSheet(std::size_t count, int width, int height) {
    const TFrameSheetSize size = FrameSheetSize(count, width, height);
    if (!PictureSizeAllowed(size.Width, size.Height))
        throw EOutOfResources(
            Message("%s frames side by side would make a picture of %s x %s pixels, more than a "
                    "picture may be",
                    count, size.Width, size.Height));
}

TFramesConversion ConvertPictureFrames(const std::string& fileName, const TConversionRequest& request) {
    // Made before the reader, so that the reader's memory is freed before
    // its share of the budget goes back.
    std::optional<TMemoryReservation> reservation;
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
    TFrameConverter converter(request, result, reservation);
    std::size_t count = 0;
    // Every frame reads the whole canvas: a canvas as large as the readers
    // take, shown by thousands of tiny frames, must not cost minutes.
    std::uint64_t pixelsRead = 0;
    const std::uint64_t canvas =
        static_cast<std::uint64_t>(frames->Width()) * static_cast<std::uint64_t>(frames->Height());
    do {
        pixelsRead += canvas;
        if (pixelsRead > kMaxFramePixels && count > 0)
            throw EOutOfResources(Message("its frames show more than %s pixels in all (%s frames of %s x %s)",
                                          kMaxFramePixels, count + 1, frames->Width(), frames->Height()));
        const int delayMs = frames->DelayMs();
        if (request.Sheet) {
            TSheetCells cells(*frames, *request.Sheet);
            const std::uint64_t held = frames->WholePictureBytes() + cells.StripBytes();
            while (std::unique_ptr<TPictureRows> cell = cells.Next())
                if (!converter.Add(std::move(cell), delayMs, held,
                                   frames->MostFrames() * static_cast<std::uint64_t>(cells.Count())))
                    return result;
        } else if (!converter.Add(std::make_unique<TBorrowedRows>(*frames), delayMs, 0, frames->MostFrames())) {
            return result;
        }
        ++count;
    } while (frames->NextFrame());
    if (count > 1) result.Frames.MarkAnimated();
    return result;
}

}  // namespace granulon
