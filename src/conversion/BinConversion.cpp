#include "BinConversion.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "BmpDecoder.h"
#include "ByteSource.h"
#include "CheckedSize.h"
#include "Exceptions.h"
#include "Files.h"
#include "LargeMemory.h"
#include "MemoryBudget.h"
#include "ReaderTable.h"
#include "Reduction.h"

namespace granulon {

std::unique_ptr<TByteSource> OpenSource(const std::string& fileName, std::uint64_t limit) {
    if (fileName == kStandardInputName) return StandardInputSource(limit);
    return OpenFileSource(fileName);
}

std::vector<std::uint8_t> ReadAll(TByteSource& source) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source.Size()));
    if (source.ReadAt(0, bytes) != bytes.size()) throw EReadError(Tr(kReadErrorMessage));
    return bytes;
}

namespace {

// The file's bytes and the reader that takes them: by content on standard
// input, else by the name's extension.
struct TOpened {
    const TReaderRow& Reader;
    std::unique_ptr<TByteSource> Source;
};

TOpened Open(const std::string& fileName) {
    if (fileName == kStandardInputName) {
        std::unique_ptr<TByteSource> source = OpenSource(fileName);
        const TReaderRow& reader = ReaderByContent(*source);
        return {reader, std::move(source)};
    }
    const TReaderRow& reader = ReaderByExtension(fileName);
    return {reader, OpenSource(fileName)};
}

// `height` rows, row by row from the geometry's last step through the gray
// rule and the ditherer: each reduced row goes to `packer` when there is
// one, and its grays to `gray` (width bytes a row) when given. A block of
// rows is all it holds; rows that the reader lends are reduced where they
// lie.
void ReduceRows(TPictureRows& rows, int height, const TConversionRequest& request, TLayoutPacker* packer,
                std::uint8_t* gray) {
    const int width = rows.Width();
    const auto w = static_cast<std::size_t>(width);
    // Error diffusion runs fastest on blocks of kBlockRows rows. The other
    // methods take a few rows at a time and go through them one by one, each
    // reduced and packed while it is in the cache; the reader's buffer stays
    // small, and fresh memory is dear.
    const bool inBlocks = DiffusesErrors(request.Dither);
    const int turn = inBlocks ? RowDitherer::kBlockRows : 8;
    RowDitherer dither(request.Dither, request.Settings, width);
    std::vector<std::uint8_t> buffer;  // for a reader that lends no rows
    std::vector<std::uint8_t*> read;
    for (int y = 0; y < height;) {
        const int count = std::min(turn, height - y);
        std::span<std::uint8_t* const> block = rows.LendRows(count);
        if (block.empty()) {
            if (buffer.empty()) {
                buffer.resize(static_cast<std::size_t>(turn) * 3 * w);
                for (int r = 0; r < turn; ++r) read.push_back(buffer.data() + 3 * w * static_cast<std::size_t>(r));
            }
            block = std::span<std::uint8_t* const>(read.data(), static_cast<std::size_t>(count));
            for (std::uint8_t* row : block) rows.ReadRow(row);
        }
        const std::size_t group = inBlocks ? block.size() : 1;
        for (std::size_t first = 0; first < block.size(); first += group) {
            const std::span<std::uint8_t* const> rowsNow = block.subspan(first, group);
            if (request.Gray == TGrayRule::Luma)
                for (std::uint8_t* row : rowsNow) LumaRow(row, width);
            dither(rowsNow.data(), static_cast<int>(rowsNow.size()));
            for (const std::uint8_t* row : rowsNow) {
                if (packer) packer->PackRow(row);
                if (gray) {
                    std::uint8_t* out = gray + w * static_cast<std::size_t>(y);
                    for (std::size_t x = 0; x < w; ++x) out[x] = row[3 * x];
                }
                ++y;
            }
        }
    }
}

// Each part of a big picture is converted on a thread of its own; a part has
// at least this many pixels, so that a thread always has work worth its start.
constexpr std::int64_t kPartPixels = std::int64_t{1} << 20;

// Where the parts of the picture start: rows that are multiples of 8, so
// that each part starts a page, a row of tiles and a turn of the ordered
// dither's matrix, and its bytes are those of one run over every row. One
// part when the request has one thread, when the method carries errors from
// row to row, or when the reader cannot give rows from further down.
std::vector<std::unique_ptr<TPictureRows>> PartReaders(TPictureRows& rows, const TConversionRequest& request,
                                                       std::vector<int>& starts) {
    const int height = rows.Height();
    const std::int64_t pixels = std::int64_t{rows.Width()} * height;
    const auto parts = DiffusesErrors(request.Dither) ? 1 : std::clamp<std::int64_t>(std::min<std::int64_t>(pixels / kPartPixels, height / 8), 1,
                                                                  std::max(request.Threads, 1));
    std::vector<std::unique_ptr<TPictureRows>> readers;
    starts = {0};
    for (std::int64_t k = 1; k < parts; ++k) {
        const auto first = static_cast<int>(height * k / parts / 8 * 8);
        std::unique_ptr<TPictureRows> reader = rows.RowsFrom(first);
        if (!reader) break;
        starts.push_back(first);
        readers.push_back(std::move(reader));
    }
    starts.push_back(height);
    return readers;
}

// The picture's rows reduced into `out` in `layout` (when given) and into
// `gray` (when given), in parts on threads of their own where PartReaders
// finds them. A part's failure is raised after every thread has ended, the
// first part's first, as one run over the rows would raise it.
void ReduceInParts(TPictureRows& rows, const TConversionRequest& request, const TLayout* layout,
                   std::span<std::uint8_t> out, std::uint8_t* gray) {
    const int width = rows.Width(), height = rows.Height();
    std::vector<int> starts;
    const std::vector<std::unique_ptr<TPictureRows>> readers = PartReaders(rows, request, starts);
    const std::size_t parts = starts.size() - 1;
    std::vector<std::exception_ptr> errors(parts);
    auto convert = [&](std::size_t part) {
        try {
            TPictureRows& reader = part == 0 ? rows : *readers[part - 1];
            std::optional<TLayoutPacker> packer;
            if (layout) packer.emplace(*layout, width, height, out, starts[part]);
            const std::size_t skipped = static_cast<std::size_t>(width) * static_cast<std::size_t>(starts[part]);
            ReduceRows(reader, starts[part + 1] - starts[part], request, packer ? &*packer : nullptr,
                       gray ? gray + skipped : nullptr);
        } catch (...) {
            errors[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts);
    try {
        for (std::size_t part = 1; part < parts; ++part) threads.emplace_back(convert, part);
    } catch (const std::system_error&) {
        // No more threads to be had: the parts left run here.
    }
    convert(0);
    for (std::size_t part = threads.size() + 1; part < parts; ++part) convert(part);
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

TBinConversion ConvertRows(std::unique_ptr<TPictureRows> picture, const TConversionRequest& request) {
    TBinConversion result;
    const int width = picture->Width();
    const int height = picture->Height();
    result.Width = width;
    result.Height = height;
    if (width == 0 || height == 0) return result;

    const TLayout layout = FormatLayout(request.Format, RequestedLayout(request));
    result.SizeRefusal = LayoutSizeRefusal(layout, width, height);
    if (result.SizeRefusal && !request.KeepGray) return result;
    const auto w = static_cast<std::size_t>(width);
    const std::size_t outputBytes = result.SizeRefusal ? 0 : LayoutSize(layout, width, height);
    const std::size_t grayBytes = request.KeepGray ? w * static_cast<std::size_t>(height) : 0;
    // Every large buffer of the conversion, counted before any is made; a
    // picture that needs more than the whole budget is refused.
    const TMemoryReservation reservation(
        CheckedPictureBytes(width, height, picture->WholePictureBytes() + outputBytes + grayBytes));
    // Held after the reservation, so that a reader's whole picture is freed
    // before its share of the budget goes back, whether the rows end or
    // fail: with -j, another conversion may take that share at once.
    const std::unique_ptr<TPictureRows> rows = std::move(picture);
    // The output comes from fresh pages, on huge pages where the system
    // allows, committed as the rows reach them: a picture whose data stops
    // short costs no more than the rows it gave.
    PixelBytes bytes;
    if (!result.SizeRefusal) bytes.resize(outputBytes);
    if (request.KeepGray) result.Gray.resize(grayBytes);
    ReduceInParts(*rows, request, result.SizeRefusal ? nullptr : &layout, std::span<std::uint8_t>(bytes),
                  request.KeepGray ? result.Gray.data() : nullptr);
    if (!result.SizeRefusal) {
        TOutputDescription description = request.Description;
        description.Width = width;
        description.Height = height;
        // A BIN file is the layout's bytes themselves: no copy of them.
        if (request.Format == TOutputFormat::Bin) {
            result.File = std::move(bytes);
        } else {
            const std::vector<std::uint8_t> file = OutputFile(request.Format, description, bytes);
            result.File.assign(file.begin(), file.end());
        }
    }
    return result;
}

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
            throw EOutOfResources(Message("the picture is %sx%s pixels: %s cells of %sx%s, more than the %s frames "
                                          "an output may hold (--sheet)",
                                          width, height, std::int64_t{columns_} * rows_, cell.Width, cell.Height,
                                          kMaxFrames));
        stride_ = 3 * static_cast<std::size_t>(width);
    }

    // The picture's rows that a row of cells covers.
    std::uint64_t StripBytes() const { return stride_ * static_cast<std::size_t>(cell_.Height); }
    int Count() const { return columns_ * rows_; }

    // The next cell's rows, valid until the next call; nullptr after the last.
    std::unique_ptr<TPictureRows> Next() {
        if (next_ == columns_ * rows_) return nullptr;
        if (strip_.empty()) strip_.resize(StripBytes());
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
// to the input's frames. Holds one frame's bytes and the output, reserved
// against the memory budget at the first frame with what the reader holds
// and what the frames to come may keep.
class TFrameConverter {
public:
    TFrameConverter(const TConversionRequest& request, TFramesConversion& result,
                    std::optional<TMemoryReservation>& reservation)
        : request_(request), result_(result), reservation_(reservation),
          layout_(FormatLayout(request.Format, RequestedLayout(request))) {}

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
            result_.Gray.resize(result_.Gray.size() + pixels);
            gray = result_.Gray.data() + result_.Gray.size() - pixels;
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
        const std::uint64_t pixels = static_cast<std::uint64_t>(rows.Width()) * static_cast<std::uint64_t>(rows.Height());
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

TLayout RequestedLayout(const TConversionRequest& request) {
    TLayout layout = request.Layout;
    layout.FourShades = request.Settings.FourShades;
    return layout;
}

void ReduceBitmap(TBitmap& bitmap, const TConversionSettings& settings) {
    ReduceBitmap(bitmap, bitmap, settings);
}

void ReduceBitmap(const TBitmap& source, TBitmap& reduced, const TConversionSettings& settings) {
    reduced.AssignAs(source, TPixelFormat::pf24bit);
    ReducePicture(reduced, settings);
}

std::unique_ptr<TPictureRows> OpenPictureRows(const std::string& fileName, const TReadOptions& options) {
    TOpened opened = Open(fileName);
    return opened.Reader.Open(std::move(opened.Source), fileName, options);
}

TBinConversion ConvertPictureFile(const std::string& fileName, const TConversionRequest& request) {
    std::unique_ptr<TPictureRows> rows = OpenPictureRows(fileName, request.Read);
    if (!rows) return {};
    return ConvertRows(ApplyGeometry(std::move(rows), request.Geometry), request);
}

TFramesConversion ConvertPictureFrames(const std::string& fileName, const TConversionRequest& request) {
    // Made before the reader, so that the reader's memory is freed before
    // its share of the budget goes back.
    std::optional<TMemoryReservation> reservation;
    TOpened opened = Open(fileName);
    std::unique_ptr<TPictureFrames> frames;
    if (opened.Reader.OpenFrames) {
        frames = opened.Reader.OpenFrames(std::move(opened.Source));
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
    const std::uint64_t canvas = static_cast<std::uint64_t>(frames->Width()) * static_cast<std::uint64_t>(frames->Height());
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
                if (!converter.Add(std::move(cell), delayMs, held, frames->MostFrames() * static_cast<std::uint64_t>(cells.Count())))
                    return result;
        } else if (!converter.Add(std::make_unique<TBorrowedRows>(*frames), delayMs, 0, frames->MostFrames())) {
            return result;
        }
        ++count;
    } while (frames->NextFrame());
    if (count > 1) result.Frames.MarkAnimated();
    return result;
}

namespace {

std::string PixelsText(int width, int height) { return Message("%s x %s pixels", width, height); }

void CheckSize(const TLayout& layout, int width, int height) {
    if (const std::string refusal = SizeRefusalText(layout, width, height); !refusal.empty()) throw Exception(refusal);
}

}  // namespace

std::string SizeRefusalText(const TLayout& layout, int width, int height) {
    const char* const found = LayoutSizeRefusal(layout, width, height);
    if (found == nullptr) return {};
    // By text: the same literal may lie at two addresses in two files.
    const std::string_view refusal = found;
    if (refusal == kHeightNotMultipleOf8) return Message("height %s is not a multiple of 8", height);
    if (refusal == kWidthNotMultipleOf4) return Message("width %s is not a multiple of 4", width);
    if (refusal == kSidesNotMultipleOf8 && width % 8 != 0 && height % 8 != 0)
        return Message("width %s and height %s are not multiples of 8", width, height);
    if (refusal == kSidesNotMultipleOf8 && width % 8 == 0) return Message("height %s is not a multiple of 8", height);
    return Message("width %s is not a multiple of 8", width);
}

std::vector<std::uint8_t> DecodeLayoutFile(const std::string& fileName, const TLayout& layout, int width,
                                           int height) {
    CheckSize(layout, width, height);
    const std::uint64_t expected = LayoutSize(layout, width, height);
    // One byte more than needed tells a longer stream from the right one.
    const std::unique_ptr<TByteSource> source = OpenSource(fileName, expected + 1);
    const std::uint64_t size = source->Size();
    if (size != expected) {
        if (fileName == kStandardInputName && size > expected)
            throw Exception(Message("standard input holds more than %s bytes; %s in this layout take %s", expected,
                                    PixelsText(width, height), expected));
        throw Exception(Plural("the file holds %s byte; %s in this layout take %s",
                               "the file holds %s bytes; %s in this layout take %s", static_cast<unsigned long>(size),
                               size, PixelsText(width, height), expected));
    }
    return DecodeLayout(layout, width, height, ReadAll(*source));
}

std::string FramesRefusalText(const TFramesRefusal& refusal, std::size_t frameBytes) {
    const std::uint64_t size = refusal.FileBytes;
    std::string packed;
    switch (refusal.Fault) {
        case TFramesFault::None: return {};
        case TFramesFault::NotWholeFrames:
            return Message("the file holds %s bytes, not a whole number of frames of %s bytes", size, frameBytes);
        case TFramesFault::FrameUnpack:
            return Message("frame %s does not unpack to %s bytes", refusal.Index, frameBytes);
        case TFramesFault::TooShortForOffsets:
            packed = Message("it holds %s bytes, too few for the offsets of one frame", size);
            break;
        case TFramesFault::FirstOffset:
            packed = Message("its first offset, %s, is not 4 x (frames + 1) within its %s bytes", refusal.Offset, size);
            break;
        case TFramesFault::OffsetOrder:
            packed = Message("offset %s, %s, goes back or past the end of its %s bytes", refusal.Index, refusal.Offset,
                             size);
            break;
        case TFramesFault::LastOffset:
            packed = Message("its last offset, %s, is not its size, %s bytes", refusal.Offset, size);
            break;
    }
    return Message("the file is not one of frames packed with PackBits: %s", packed);
}

void CheckFrameSheet(std::size_t count, int width, int height) {
    const TFrameSheetSize size = FrameSheetSize(count, width, height);
    if (!PictureSizeAllowed(size.Width, size.Height))
        throw EOutOfResources(Message("%s frames side by side would make a picture of %s x %s pixels, more than a "
                                      "picture may be",
                                      count, size.Width, size.Height));
}

std::vector<std::uint8_t> DecodeFramesFile(const std::string& fileName, const TLayout& layout, int width, int height,
                                           TCompression compression, std::size_t& count) {
    CheckSize(layout, width, height);
    const std::size_t frameBytes = LayoutSize(layout, width, height);
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::vector<std::uint8_t> file = ReadAll(*OpenSource(fileName));
    // How many frames the file says it holds, checked before any is
    // unpacked: a packed frame of one run of 2 bytes unpacks to 128.
    const std::uint64_t firstOffset =
        file.size() >= 4 ? file[0] | (file[1] << 8) | (file[2] << 16) | (std::uint64_t{file[3]} << 24) : 0;
    const std::uint64_t said =
        compression == TCompression::None ? file.size() / frameBytes : std::max<std::uint64_t>(firstOffset / 4, 1) - 1;
    if (said > kMaxFrames)
        throw EOutOfResources(Message("the file holds more than %s frames of %s in this layout", kMaxFrames,
                                      PixelsText(width, height)));
    const TMemoryReservation reservation(CheckedPictureBytes(
        width, height, file.size() + said * (frameBytes + pixels)));
    std::vector<std::uint8_t> frames;
    const std::string refusal = FramesRefusalText(ReadFramesBin(file, frameBytes, compression, frames), frameBytes);
    if (!refusal.empty())
        throw Exception(Message("%s (%s in this layout)", refusal, PixelsText(width, height)));
    count = frames.size() / frameBytes;
    std::vector<std::uint8_t> gray;
    gray.reserve(count * pixels);
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> one =
            DecodeLayout(layout, width, height, std::span<const std::uint8_t>(frames).subspan(i * frameBytes, frameBytes));
        gray.insert(gray.end(), one.begin(), one.end());
    }
    return gray;
}

}  // namespace granulon
