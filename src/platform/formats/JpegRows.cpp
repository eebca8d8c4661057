// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <cctype>
#include <csetjmp>
#include <cstdint>
#include <exception>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckedSize.h"
#include "Exceptions.h"
#include "LibraryTexts.h"
#include "OrientedRows.h"
#include "PictureReaders.h"

namespace granulon {

namespace {

// Real progressive pictures have about ten scans; a forged file of
// thousands of tiny scans would make the decoder redo the picture for each.
constexpr int kMaxScans = 100;
// Nor may the scans together go over more blocks than this: each scan
// visits every block of its components, so that many scans of a large
// picture cost minutes however few they are (some 40 ns a block). libjpeg's
// own progressive script visits about five times the blocks of a colour
// picture: 34 million for the largest picture the readers take, 63 million
// without subsampling; this lets them through and no more.
constexpr std::uint64_t kMaxScanBlocks = std::uint64_t{1} << 26;

constexpr std::size_t kBlockSize = std::size_t{1} << 16;

// cause in the run's words already.
[[noreturn]] void Damaged(const std::string& cause) { throw EInvalidGraphic(Message("damaged JPEG file: %s", cause)); }
// Whole, not through Damaged: the platform's words for "the file ends too
// early" are those of the desktop program's loader.
[[noreturn]] void CutShort() { throw EInvalidGraphic(Tr("damaged JPEG file: the file ends too early")); }

// The value of the orientation tag (0x0112) in an APP1 "Exif" marker's TIFF
// structure, or 1 when there is none or it cannot be read.
int ExifOrientation(std::span<const std::uint8_t> app1) {
    static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (app1.size() < 6 || !std::equal(kExif, kExif + 6, app1.begin())) return 1;
    const std::span<const std::uint8_t> tiff = app1.subspan(6);
    if (tiff.size() < 8) return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    // Offsets come 64 bits wide and are checked against the span before use,
    // so they fit its index wherever size_t is 32 bits (WebAssembly).
    auto u16 = [&](std::uint64_t offset) -> std::uint32_t {
        const auto at = static_cast<std::size_t>(offset);
        return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
    };
    auto u32 = [&](std::uint64_t at) -> std::uint64_t {
        return little ? u16(at) | (std::uint64_t{u16(at + 2)} << 16) : (std::uint64_t{u16(at)} << 16) | u16(at + 2);
    };
    if (u16(2) != 42) return 1;
    const std::uint64_t ifd = u32(4);
    if (ifd > tiff.size() || tiff.size() - ifd < 2) return 1;
    const std::uint32_t entries = u16(ifd);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint64_t at = ifd + 2 + 12 * std::uint64_t{i};
        if (at + 12 > tiff.size()) return 1;
        // A SHORT (type 3), one of it, its value in the entry's first two bytes.
        if (u16(at) == 0x0112) return u16(at + 2) == 3 && u32(at + 4) == 1 ? static_cast<int>(u16(at + 8)) : 1;
    }
    return 1;
}

class JpegRows final : public TPictureRows {
public:
    JpegRows(std::unique_ptr<TByteSource> source, std::int64_t maxPixels)
        : source_(std::move(source)), block_(kBlockSize) {
        cinfo_.err = jpeg_std_error(&errors_);
        errors_.error_exit = &JpegRows::ErrorExit;
        errors_.emit_message = &JpegRows::EmitMessage;
        cinfo_.client_data = this;
        Call([this] {
            jpeg_create_decompress(&cinfo_);
            decompressor_.cinfo = &cinfo_;
        });
        input_.init_source = [](j_decompress_ptr) {};
        input_.fill_input_buffer = &JpegRows::FillInputBuffer;
        input_.skip_input_data = &JpegRows::SkipInputData;
        input_.resync_to_restart = &jpeg_resync_to_restart;
        input_.term_source = [](j_decompress_ptr) {};
        cinfo_.src = &input_;
        progress_.progress_monitor = &JpegRows::Progress;
        cinfo_.progress = &progress_;
        Call([this] {
            jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xFFFF);
            jpeg_read_header(&cinfo_, TRUE);
        });
        if (!PictureSizeAllowed(cinfo_.image_width, cinfo_.image_height, maxPixels))
            ThrowPictureTooLarge(cinfo_.image_width, cinfo_.image_height);
        // CMYK and YCCK pictures come as CMYK, converted here; every other
        // kind the decoder turns into blue-green-red itself.
        cmyk_ = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
        cinfo_.out_color_space = cmyk_ ? JCS_CMYK : JCS_EXT_BGR;
        Call([this] { jpeg_calc_output_dimensions(&cinfo_); });
        coefficientBytes_ = CoefficientBytes();
        for (jpeg_saved_marker_ptr m = cinfo_.marker_list; m; m = m->next) {
            if (m->marker != JPEG_APP0 + 1) continue;
            const int tag = ExifOrientation({m->data, m->data_length});
            if (tag != 1) {
                orientation_ = tag;
                break;
            }
        }
    }

    int Orientation() const { return orientation_; }

    // A progressive picture's coefficients, held by the decoder from the
    // first row to the last scan: 64 of 2 bytes for each block of each
    // component, in whole MCUs.
    std::uint64_t WholePictureBytes() const override { return coefficientBytes_; }

private:
    std::uint64_t CoefficientBytes() {
        boolean multiple = FALSE;
        Call([&] { multiple = jpeg_has_multiple_scans(&cinfo_); });
        if (!multiple) return 0;
        std::uint64_t blocks = 0;
        for (int c = 0; c < cinfo_.num_components; ++c) {
            const jpeg_component_info& component = cinfo_.comp_info[c];
            auto roundUp = [](std::uint64_t n, std::uint64_t m) { return (n + m - 1) / m * m; };
            blocks += roundUp(component.width_in_blocks, component.h_samp_factor) *
                      roundUp(component.height_in_blocks, component.v_samp_factor);
        }
        return blocks * DCTSIZE2 * sizeof(JCOEF);
    }

public:
    int Width() const override { return static_cast<int>(cinfo_.output_width); }
    int Height() const override { return static_cast<int>(cinfo_.output_height); }

    bool DecodeScaled(int denominator) override {
        if (started_ || (denominator != 2 && denominator != 4 && denominator != 8)) return false;
        cinfo_.scale_num = 1;
        cinfo_.scale_denom = static_cast<unsigned>(denominator);
        Call([this] { jpeg_calc_output_dimensions(&cinfo_); });
        return true;
    }

    void ReadRow(std::uint8_t* bgr) override {
        if (!started_) Start();
        if (cinfo_.output_scanline >= cinfo_.output_height) throw std::logic_error("more rows than the picture has");
        row_ = cmyk_ ? cmykRow_.data() : bgr;
        Call([this] {
            if (jpeg_read_scanlines(&cinfo_, &row_, 1) != 1) ERREXIT(&cinfo_, JERR_INPUT_EOF);
        });
        if (cmyk_) InvertedCmykToBgr(cmykRow_.data(), bgr, cinfo_.output_width);
    }

private:
    void Start() {
        if (cmyk_) {
            try {
                cmykRow_.resize(4 * std::size_t{cinfo_.output_width});
            } catch (const std::bad_alloc&) {
                ThrowPictureTooLarge(cinfo_.image_width, cinfo_.image_height);
            }
        }
        Call([this] { jpeg_start_decompress(&cinfo_); });
        started_ = true;
    }

    // Adobe's programs write CMYK JPEG pictures with their samples inverted
    // (255: no ink), and every reader of the field takes all CMYK pictures so:
    // a colour is the paper left by the ink and the black,
    // C' * K' / 255 rounded, as Pillow and ImageMagick show it.
    static void InvertedCmykToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, std::size_t width) {
        for (std::size_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
            const unsigned k = cmyk[3];
            bgr[0] = static_cast<std::uint8_t>((cmyk[2] * k + 127) / 255);
            bgr[1] = static_cast<std::uint8_t>((cmyk[1] * k + 127) / 255);
            bgr[2] = static_cast<std::uint8_t>((cmyk[0] * k + 127) / 255);
        }
    }

    // Runs a step of the decoder, which reports errors by jumping back here
    // (a C library cannot unwind C++ frames): raises the error as an
    // exception. The step must own nothing with a destructor.
    template <class Step>
    void Call(Step step) {
        if (setjmp(jump_) == 0) {
            step();
            return;
        }
        Fail();
    }

    [[noreturn]] void Fail() {
        if (readFailure_) std::rethrow_exception(readFailure_);
        if (tooManyScans_) Damaged(Message("more than %s scans", kMaxScans));
        if (tooMuchScanning_) Damaged(Message("its scans visit more than %s blocks", kMaxScanBlocks));
        switch (errors_.msg_code) {
            case JERR_OUT_OF_MEMORY:
            case JERR_IMAGE_TOO_BIG:
            case JERR_WIDTH_OVERFLOW: ThrowPictureTooLarge(cinfo_.image_width, cinfo_.image_height);
            case JERR_INPUT_EOF: CutShort();
            case JWRN_HIT_MARKER: Damaged(Tr("the picture's data ends too early"));
            case JERR_BAD_PRECISION:
                throw EInvalidGraphic(
                    Message("unsupported JPEG file: its samples have %s bits, not 8", errors_.msg_parm.i[0]));
            default: break;
        }
        char message[JMSG_LENGTH_MAX] = {};
        errors_.format_message(reinterpret_cast<j_common_ptr>(&cinfo_), message);
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
        const bool unsupported = errors_.msg_code == JERR_SOF_UNSUPPORTED ||
                                 errors_.msg_code == JERR_CONVERSION_NOTIMPL || errors_.msg_code == JERR_NOT_COMPILED;
        const std::string cause = JpegCause(errors_.msg_code, std::span(errors_.msg_parm.i, 4), message);
        if (unsupported) throw EInvalidGraphic(Message("unsupported JPEG file: %s", cause));
        Damaged(cause);
    }

    static JpegRows& Self(j_common_ptr cinfo) { return *static_cast<JpegRows*>(cinfo->client_data); }
    static JpegRows& Self(j_decompress_ptr cinfo) { return *static_cast<JpegRows*>(cinfo->client_data); }

    [[noreturn]] static void ErrorExit(j_common_ptr cinfo) { std::longjmp(Self(cinfo).jump_, 1); }

    // Warnings are silent, but for those that mean the picture's data ran
    // out: the decoder would fill the rest with gray.
    static void EmitMessage(j_common_ptr cinfo, int level) {
        if (level < 0 && (cinfo->err->msg_code == JWRN_HIT_MARKER || cinfo->err->msg_code == JWRN_JPEG_EOF)) {
            if (cinfo->err->msg_code == JWRN_JPEG_EOF) cinfo->err->msg_code = JERR_INPUT_EOF;
            ErrorExit(cinfo);
        }
    }

    // Called for every row of blocks a scan decodes: a scan's blocks are
    // counted at its first.
    static void Progress(j_common_ptr common) {
        const auto cinfo = reinterpret_cast<j_decompress_ptr>(common);
        JpegRows& self = Self(common);
        if (cinfo->input_scan_number > kMaxScans) {
            self.tooManyScans_ = true;
            ErrorExit(common);
        }
        if (cinfo->input_scan_number == self.scanCounted_) return;
        self.scanCounted_ = cinfo->input_scan_number;
        for (int c = 0; c < cinfo->comps_in_scan; ++c)
            self.scanBlocks_ +=
                std::uint64_t{cinfo->cur_comp_info[c]->width_in_blocks} * cinfo->cur_comp_info[c]->height_in_blocks;
        if (self.scanBlocks_ > kMaxScanBlocks) {
            self.tooMuchScanning_ = true;
            ErrorExit(common);
        }
    }

    static boolean FillInputBuffer(j_decompress_ptr cinfo) {
        JpegRows& self = Self(cinfo);
        std::size_t n = 0;
        // An exception must not unwind through the decoder's C frames: it is
        // kept and raised again once the decoder has jumped back.
        try {
            n = self.source_->ReadAt(self.offset_, self.block_);
        } catch (...) {
            self.readFailure_ = std::current_exception();
        }
        if (self.readFailure_) ERREXIT(cinfo, JERR_FILE_READ);
        // The end of the file before the end of the picture: an error, where
        // the decoder's own sources invent an end marker and fill with gray.
        if (n == 0) ERREXIT(cinfo, JERR_INPUT_EOF);
        self.offset_ += n;
        self.input_.next_input_byte = self.block_.data();
        self.input_.bytes_in_buffer = n;
        return TRUE;
    }

    static void SkipInputData(j_decompress_ptr cinfo, long count) {
        if (count <= 0) return;
        JpegRows& self = Self(cinfo);
        const auto n = static_cast<std::size_t>(count);
        if (n <= self.input_.bytes_in_buffer) {
            self.input_.next_input_byte += n;
            self.input_.bytes_in_buffer -= n;
        } else {
            self.offset_ += n - self.input_.bytes_in_buffer;
            self.input_.bytes_in_buffer = 0;
        }
    }

    std::unique_ptr<TByteSource> source_;
    std::uint64_t offset_ = 0;  // of the byte after block_
    std::vector<std::uint8_t> block_;
    std::exception_ptr readFailure_;
    bool tooManyScans_ = false;
    int scanCounted_ = 0;           // the last scan whose blocks are counted
    std::uint64_t scanBlocks_ = 0;  // in all scans so far
    bool tooMuchScanning_ = false;

    jpeg_decompress_struct cinfo_{};
    jpeg_error_mgr errors_{};
    jpeg_source_mgr input_{};
    jpeg_progress_mgr progress_{};
    std::jmp_buf jump_{};
    // Frees the decoder's memory also when the constructor raises.
    struct Decompressor {
        jpeg_decompress_struct* cinfo = nullptr;
        Decompressor() = default;
        Decompressor(const Decompressor&) = delete;
        Decompressor& operator=(const Decompressor&) = delete;
        ~Decompressor() {
            if (cinfo) jpeg_destroy_decompress(cinfo);
        }
    } decompressor_;
    std::uint64_t coefficientBytes_ = 0;
    bool started_ = false, cmyk_ = false;
    int orientation_ = 1;
    JSAMPROW row_ = nullptr;
    std::vector<std::uint8_t> cmykRow_;
};

}  // namespace

std::unique_ptr<TPictureRows> OpenJpegRows(std::unique_ptr<TByteSource> source, bool orient, std::int64_t maxPixels) {
    auto rows = std::make_unique<JpegRows>(std::move(source), maxPixels);
    const int tag = rows->Orientation();
    if (!orient) return rows;
    return Oriented(std::move(rows), TOrientation::FromExif(tag));
}

}  // namespace granulon
