/*
 * Decodes netpbm pictures, P1 to P6, into rows of 8-bit pixels in blue, green, red order. The
 * constructor parses the header, refuses unusable sizes and prepares the scale table and row
 * buffers; each ReadRow then turns one row of text or packed bytes into samples_, and those into
 * pixels. Header, comments and samples all pull from the same reader_, so a parser that takes one
 * character too many shifts everything after it. Rows can therefore only be had in file order,
 * once each.
 */
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckedSize.h"
#include "Exceptions.h"
#include "PictureReaders.h"
#include "SequentialReader.h"

namespace granulon {

namespace {

// cause in the run's words already.
[[noreturn]] void Damaged(const std::string& cause) {
    throw EInvalidGraphic(Message("damaged netpbm file: %s", cause));
}
// Whole, not through Damaged: the platform's words for "the file ends too
// early" are those of the desktop program's loader.
[[noreturn]] void CutShort() { throw EInvalidGraphic(Tr("damaged netpbm file: the file ends too early")); }

// False for -1, so SkipSpace stops at the end of the source instead of looping.
bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

class PnmRows final : public TPictureRows {
public:
    // The reader is built on source_, since the parameter has been moved from by then; source_
    // must stay declared before reader_.
    PnmRows(std::unique_ptr<TByteSource> source, std::int64_t maxPixels)
        : source_(std::move(source)), reader_(*source_) {
        if (reader_.Next() != 'P') Damaged(Tr("it does not start with P1 to P6"));
        const int kind = reader_.Next() - '0';
        if (kind < 1 || kind > 6) Damaged(Tr("it does not start with P1 to P6"));
        // P1 to P3 hold text, P4 to P6 binary data. The remainder by 3 gives the kind of sample: 1
        // is a bitmap, 2 grey, 0 colour, so P5 is binary with one channel and P6 binary with
        // three.
        plain_ = kind <= 3;
        channels_ = kind % 3 == 0 ? 3 : 1;
        bits_ = kind % 3 == 1;
        width_ = HeaderNumber(N_("the width"));
        height_ = HeaderNumber(N_("the height"));
        // A bitmap's header has no maxval; reading one would eat into the pixels.
        maxval_ = bits_ ? 1 : HeaderNumber(N_("the maxval"));
        if (width_ == 0 || height_ == 0) Damaged(Tr("the width or height is zero"));
        if (maxval_ == 0 || maxval_ > 65535) Damaged(Tr("the maxval is not between 1 and 65535"));
        if (!PictureSizeAllowed(width_, height_, maxPixels)) ThrowPictureTooLarge(width_, height_);
        // One whitespace character separates the header from binary samples;
        // it was taken by HeaderNumber.
        for (unsigned v = 0; v <= maxval_; ++v)
            scale_.push_back(static_cast<std::uint8_t>((v * 255u + maxval_ / 2) / maxval_));
        const std::size_t samples = static_cast<std::size_t>(width_) * channels_;
        // Packed bits round up to whole bytes, so a bitmap row of 10 pixels takes 2. A colour row
        // of 10 with maxval 1023 has 30 samples of 2 bytes, 60 in all.
        raw_.resize(bits_ ? (static_cast<std::size_t>(width_) + 7) / 8 : samples * (maxval_ > 255 ? 2 : 1));
        samples_.resize(samples);
    }

    int Width() const override { return static_cast<int>(width_); }
    int Height() const override { return static_cast<int>(height_); }

    void ReadRow(std::uint8_t* bgr) override {
        if (y_++ >= height_) throw std::logic_error("more rows than the picture has");
        if (plain_) {
            for (unsigned& s : samples_) s = bits_ ? PlainBit() : PlainNumber();
        } else {
            // Read falls short only at the end of the source, so a partial row means a cut file.
            if (reader_.Read(raw_) != raw_.size()) CutShort();
            for (std::size_t i = 0; i < samples_.size(); ++i) {
                // The highest bit is the leftmost pixel: pixel 10 sits in byte 1 and is shifted
                // right by 5.
                if (bits_) samples_[i] = (raw_[i / 8] >> (7 - i % 8)) & 1u;
                else if (maxval_ > 255) samples_[i] = (unsigned{raw_[2 * i]} << 8) | raw_[2 * i + 1];
                else samples_[i] = raw_[i];
            }
        }
        for (std::size_t x = 0; x < width_; ++x, bgr += 3) {
            if (bits_) {
                // In a bitmap, 1 is black.
                const std::uint8_t v = samples_[x] ? 0 : 255;
                bgr[0] = bgr[1] = bgr[2] = v;
            } else if (channels_ == 1) {
                bgr[0] = bgr[1] = bgr[2] = Scaled(samples_[x]);
            } else {
                // Samples keep the file's red, green, blue order, so the outer two swap places
                // here.
                bgr[0] = Scaled(samples_[3 * x + 2]);
                bgr[1] = Scaled(samples_[3 * x + 1]);
                bgr[2] = Scaled(samples_[3 * x]);
            }
        }
    }

private:
    std::uint8_t Scaled(unsigned v) const {
        // A binary sample can exceed the maxval, such as byte 200 with maxval 100. The table has
        // maxval_ + 1 entries, so this check must come before the lookup.
        if (v > maxval_) Damaged(Tr("a sample is above the maxval"));
        // Entries are rounded to nearest: with maxval 15, sample 7 gives (7 * 255 + 7) / 15 = 119.
        return scale_[v];
    }

    // Skips whitespace and comments ("#" to the end of the line); returns
    // the first other character, or -1 at the end.
    int SkipSpace() {
        for (;;) {
            int c = reader_.Next();
            if (c == '#') {
                while (c != '\n' && c != '\r' && c != -1) c = reader_.Next();
                continue;
            }
            if (!IsSpace(c)) return c;
        }
    }

    // A decimal number and the one character after it, which must end it;
    // what names it in a message (marked N_).
    unsigned HeaderNumber(const char* what) {
        int c = SkipSpace();
        if (c < '0' || c > '9') Damaged(Message("%s is missing", Tr(what)));
        std::uint64_t v = 0;
        // The limit is tested after each digit, so v fits 32 bits before the next multiplication
        // and cannot overflow its 64.
        for (; c >= '0' && c <= '9'; c = reader_.Next())
            if ((v = v * 10 + static_cast<unsigned>(c - '0')) > 0xFFFFFFFFu)
                Damaged(Message("%s is too large", Tr(what)));
        if (c != -1 && !IsSpace(c) && c != '#') Damaged(Message("%s is not a number", Tr(what)));
        if (c == -1) CutShort();
        // The comment's line end is consumed too and takes the place of the separating whitespace.
        if (c == '#') SkipSpaceAfterComment();
        return static_cast<unsigned>(v);
    }

    void SkipSpaceAfterComment() {
        for (int c = reader_.Next(); c != '\n' && c != '\r'; c = reader_.Next())
            if (c == -1) CutShort();
    }

    // Unlike HeaderNumber, this accepts the end of the source right after the digits, as the last
    // sample may have nothing behind it.
    unsigned PlainNumber() {
        int c = SkipSpace();
        if (c == -1) CutShort();
        if (c < '0' || c > '9') Damaged(Tr("a sample is not a number"));
        std::uint64_t v = 0;
        for (; c >= '0' && c <= '9'; c = reader_.Next())
            if ((v = v * 10 + static_cast<unsigned>(c - '0')) > maxval_) Damaged(Tr("a sample is above the maxval"));
        if (c != -1 && !IsSpace(c) && c != '#') Damaged(Tr("a sample is not a number"));
        if (c == '#') SkipSpaceAfterComment();
        return static_cast<unsigned>(v);
    }

    // Plain bitmaps may run their digits together: each is one pixel.
    unsigned PlainBit() {
        // Takes one digit and looks no further, so "0110" gives four pixels over four calls.
        const int c = SkipSpace();
        if (c == -1) CutShort();
        if (c != '0' && c != '1') Damaged(Tr("a pixel of a plain bitmap is not 0 or 1"));
        return static_cast<unsigned>(c - '0');
    }

    std::unique_ptr<TByteSource> source_;
    TSequentialReader reader_;
    bool plain_ = false, bits_ = false;
    std::size_t channels_ = 1;
    unsigned width_ = 0, height_ = 0, maxval_ = 1, y_ = 0;
    std::vector<std::uint8_t> scale_;  // sample value to 0..255
    std::vector<std::uint8_t> raw_;
    std::vector<unsigned> samples_;
};

}  // namespace

// The constructor parses the header, so a damaged or oversized one throws here, before a row is
// asked for.
std::unique_ptr<TPictureRows> OpenPnmRows(std::unique_ptr<TByteSource> source, std::int64_t maxPixels) {
    return std::make_unique<PnmRows>(std::move(source), maxPixels);
}

}  // namespace granulon
