/*
 * Turns the error codes of libspng, giflib and libjpeg into a cause that can go into a message for
 * the user. Three constant tables pair a library's code with a text, and one function per library
 * hands its table, the code, the library's name and the library's own text to LibraryCause. The
 * libspng and giflib texts take no parameters. The libjpeg ones can, so JpegCause first writes the
 * message's integers as strings, in hexadecimal or decimal depending on the code. The functions
 * keep nothing between calls: the result depends on the arguments and on what LibraryCause does
 * with them.
 */
#include "LibraryTexts.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <spng.h>

#include <algorithm>
#include <vector>

#include "Texts.h"

namespace granulon {

namespace {

// Each text is the library's own, reworded only where its English is
// unclear, so that a run in English says what it always said.
constexpr TLibraryText kSpngTexts[] = {
    {SPNG_EOVERFLOW, N_("arithmetic overflow")},
    {SPNG_ESIGNATURE, N_("invalid signature")},
    {SPNG_EWIDTH, N_("invalid image width")},
    {SPNG_EHEIGHT, N_("invalid image height")},
    {SPNG_EUSER_WIDTH, N_("image width exceeds user limit")},
    {SPNG_EUSER_HEIGHT, N_("image height exceeds user limit")},
    {SPNG_EBIT_DEPTH, N_("invalid bit depth")},
    {SPNG_ECOLOR_TYPE, N_("invalid color type")},
    {SPNG_ECOMPRESSION_METHOD, N_("invalid compression method")},
    {SPNG_EFILTER_METHOD, N_("invalid filter method")},
    {SPNG_EINTERLACE_METHOD, N_("invalid interlace method")},
    {SPNG_EIHDR_SIZE, N_("invalid IHDR chunk size")},
    {SPNG_ENOIHDR, N_("missing IHDR chunk")},
    {SPNG_ECHUNK_POS, N_("invalid chunk position")},
    {SPNG_ECHUNK_SIZE, N_("invalid chunk length")},
    {SPNG_ECHUNK_CRC, N_("invalid chunk checksum")},
    {SPNG_ECHUNK_TYPE, N_("invalid chunk type")},
    {SPNG_ECHUNK_UNKNOWN_CRITICAL, N_("unknown critical chunk")},
    {SPNG_EDUP_PLTE, N_("duplicate PLTE chunk")},
    {SPNG_EDUP_CHRM, N_("duplicate cHRM chunk")},
    {SPNG_EDUP_GAMA, N_("duplicate gAMA chunk")},
    {SPNG_EDUP_ICCP, N_("duplicate iCCP chunk")},
    {SPNG_EDUP_SBIT, N_("duplicate sBIT chunk")},
    {SPNG_EDUP_SRGB, N_("duplicate sRGB chunk")},
    {SPNG_EDUP_BKGD, N_("duplicate bKGD chunk")},
    {SPNG_EDUP_HIST, N_("duplicate hIST chunk")},
    {SPNG_EDUP_TRNS, N_("duplicate tRNS chunk")},
    {SPNG_EDUP_PHYS, N_("duplicate pHYs chunk")},
    {SPNG_EDUP_TIME, N_("duplicate tIME chunk")},
    {SPNG_EDUP_OFFS, N_("duplicate oFFs chunk")},
    {SPNG_EDUP_EXIF, N_("duplicate eXIf chunk")},
    {SPNG_ECHRM, N_("invalid cHRM chunk")},
    {SPNG_EPLTE_IDX, N_("invalid palette (PLTE) index")},
    {SPNG_ETRNS_COLOR_TYPE, N_("tRNS chunk with incompatible color type")},
    {SPNG_ETRNS_NO_PLTE, N_("missing palette (PLTE) for tRNS chunk")},
    {SPNG_EGAMA, N_("invalid gAMA chunk")},
    {SPNG_EICCP_NAME, N_("invalid iCCP profile name")},
    {SPNG_EICCP_COMPRESSION_METHOD, N_("invalid iCCP compression method")},
    {SPNG_ESBIT, N_("invalid sBIT chunk")},
    {SPNG_ESRGB, N_("invalid sRGB chunk")},
    {SPNG_ETEXT, N_("invalid tEXt chunk")},
    {SPNG_ETEXT_KEYWORD, N_("invalid tEXt keyword")},
    {SPNG_EZTXT, N_("invalid zTXt chunk")},
    {SPNG_EZTXT_COMPRESSION_METHOD, N_("invalid zTXt compression method")},
    {SPNG_EITXT, N_("invalid iTXt chunk")},
    {SPNG_EITXT_COMPRESSION_FLAG, N_("invalid iTXt compression flag")},
    {SPNG_EITXT_COMPRESSION_METHOD, N_("invalid iTXt compression method")},
    {SPNG_EITXT_LANG_TAG, N_("invalid iTXt language tag")},
    {SPNG_EITXT_TRANSLATED_KEY, N_("invalid iTXt translated key")},
    {SPNG_EBKGD_NO_PLTE, N_("missing palette for bKGD chunk")},
    {SPNG_EBKGD_PLTE_IDX, N_("invalid palette index for bKGD chunk")},
    {SPNG_EHIST_NO_PLTE, N_("missing palette for hIST chunk")},
    {SPNG_EPHYS, N_("invalid pHYs chunk")},
    {SPNG_ESPLT_NAME, N_("invalid suggested palette name")},
    {SPNG_ESPLT_DUP_NAME, N_("duplicate suggested palette (sPLT) name")},
    {SPNG_ESPLT_DEPTH, N_("invalid suggested palette (sPLT) sample depth")},
    {SPNG_ETIME, N_("invalid tIME chunk")},
    {SPNG_EOFFS, N_("invalid oFFs chunk")},
    {SPNG_EEXIF, N_("invalid eXIf chunk")},
    {SPNG_EIDAT_TOO_SHORT, N_("IDAT stream too short")},
    {SPNG_EIDAT_STREAM, N_("IDAT stream error")},
    {SPNG_EZLIB, N_("zlib error")},
    {SPNG_EFILTER, N_("invalid scanline filter")},
    {SPNG_ENOPLTE, N_("missing PLTE for indexed image")},
    {SPNG_ECHUNK_STDLEN, N_("chunk exceeds maximum standard length")},
};

// These are giflib's decoder codes (D_GIF_ERR_), not the encoder's (E_GIF_ERR_). A code without an
// entry, such as D_GIF_ERR_EOF_TOO_SOON, has only the text passed as own to describe it.
constexpr TLibraryText kGifTexts[] = {
    {D_GIF_ERR_OPEN_FAILED, N_("failed to open given file")},
    {D_GIF_ERR_NOT_GIF_FILE, N_("data is not in GIF format")},
    {D_GIF_ERR_NO_SCRN_DSCR, N_("no screen descriptor detected")},
    {D_GIF_ERR_NO_IMAG_DSCR, N_("no Image Descriptor detected")},
    {D_GIF_ERR_NO_COLOR_MAP, N_("neither global nor local color map")},
    {D_GIF_ERR_WRONG_RECORD, N_("wrong record type detected")},
    {D_GIF_ERR_DATA_TOO_BIG, N_("number of pixels bigger than width * height")},
    {D_GIF_ERR_CLOSE_FAILED, N_("failed to close given file")},
    {D_GIF_ERR_NOT_READABLE, N_("given file was not opened for read")},
    {D_GIF_ERR_IMAGE_DEFECT, N_("image is defective, decoding aborted")},
};

// %s: the message's parameters in order, as libjpeg writes them.
constexpr TLibraryText kJpegTexts[] = {
    {JERR_NO_SOI, N_("not a JPEG file: starts with %s %s")},
    {JERR_SOF_UNSUPPORTED, N_("unsupported JPEG process: SOF type %s")},
    {JERR_UNKNOWN_MARKER, N_("unsupported marker type %s")},
    {JERR_NO_HUFF_TABLE, N_("Huffman table %s was not defined")},
    {JERR_NO_QUANT_TABLE, N_("quantization table %s was not defined")},
    {JERR_BAD_COMPONENT_ID, N_("invalid component ID %s in SOS")},
    {JERR_COMPONENT_COUNT, N_("too many color components: %s, max %s")},
    {JERR_BAD_PROGRESSION, N_("invalid progressive parameters Ss=%s Se=%s Ah=%s Al=%s")},
    {JERR_DQT_INDEX, N_("bogus DQT index %s")},
    {JERR_DHT_INDEX, N_("bogus DHT index %s")},
    {JERR_DAC_INDEX, N_("bogus DAC index %s")},
    {JERR_DAC_VALUE, N_("bogus DAC value %s")},
    {JERR_BAD_LENGTH, N_("bogus marker length")},
    {JERR_BAD_HUFF_TABLE, N_("bogus Huffman table definition")},
    {JERR_BAD_SAMPLING, N_("bogus sampling factors")},
    {JERR_BAD_MCU_SIZE, N_("sampling factors too large for interleaved scan")},
    {JERR_BAD_J_COLORSPACE, N_("bogus JPEG colorspace")},
    {JERR_EMPTY_IMAGE, N_("empty JPEG image (DNL not supported)")},
    {JERR_SOF_DUPLICATE, N_("invalid JPEG file structure: two SOF markers")},
    {JERR_SOI_DUPLICATE, N_("invalid JPEG file structure: two SOI markers")},
    {JERR_SOF_NO_SOS, N_("invalid JPEG file structure: missing SOS marker")},
    {JERR_SOS_NO_SOF, N_("invalid JPEG file structure: SOS before SOF")},
    {JERR_NO_IMAGE, N_("JPEG datastream contains no image")},
    {JERR_EOI_EXPECTED, N_("didn't expect more than one scan")},
    {JERR_BAD_DCT_COEF, N_("DCT coefficient out of range")},
    {JERR_HUFF_CLEN_OVERFLOW, N_("Huffman code size table overflow")},
    {JERR_HUFF_MISSING_CODE, N_("missing Huffman code table entry")},
    {JERR_CONVERSION_NOTIMPL, N_("unsupported color conversion request")},
    {JERR_ARITH_NOTIMPL, N_("arithmetic coding is not implemented")},
    {JERR_FRACT_SAMPLE_NOTIMPL, N_("fractional sampling not implemented yet")},
    {JERR_CCIR601_NOTIMPL, N_("CCIR601 sampling not implemented yet")},
    {JERR_NOT_COMPILED, N_("requested feature was omitted at compile time")},
};

// The messages whose parameters libjpeg writes in hexadecimal (0x%02x).
constexpr int kJpegHexCodes[] = {JERR_NO_SOI,        JERR_SOF_UNSUPPORTED, JERR_UNKNOWN_MARKER,
                                 JERR_NO_HUFF_TABLE, JERR_NO_QUANT_TABLE,  JERR_DAC_VALUE};

}  // namespace

// The braces are empty because no text in kSpngTexts holds a %s; an entry with one would need its
// values passed here. PngRows puts the result inside a longer message: SPNG_EZLIB ends up in
// English as "damaged PNG file: damaged compressed data (zlib error)".
std::string SpngCause(int code, std::string_view own) { return LibraryCause(kSpngTexts, code, {}, "libspng", own); }

// GifErrorString returns null for a code it does not know, and a string_view must not be built
// from a null pointer, so the caller has to replace null before the call.
std::string GifCause(int code, std::string_view own) { return LibraryCause(kGifTexts, code, {}, "giflib", own); }

// The numbers must come in the order of the text's %s marks. With JERR_NO_SOI and the numbers 71
// and 73, the English text becomes "not a JPEG file: starts with 0x47 0x49".
std::string JpegCause(int code, std::span<const int> numbers, std::string_view own) {
    // One choice holds for all the numbers of a message. JERR_COMPONENT_COUNT is not in the list,
    // so 12 and 10 are written as they are: "too many color components: 12, max 10". A new entry
    // in kJpegTexts whose parameters libjpeg writes in hexadecimal must be added to kJpegHexCodes
    // too, or it comes out in decimal.
    const bool hex = std::find(std::begin(kJpegHexCodes), std::end(kJpegHexCodes), code) != std::end(kJpegHexCodes);
    // Owns the characters that the views made by at point to. It must be filled before at is
    // called, because growing the vector moves the strings and would leave earlier views dangling,
    // and it must live until LibraryCause has returned.
    std::vector<std::string> written;
    for (const int number : numbers) {
        // Room for the longest 32-bit results with the terminator: "-2147483648" takes 12 bytes
        // and "0xffffffff" takes 11.
        char text[16];
        // The hexadecimal form has at least two digits: 5 becomes 0x05 and 192 becomes 0xc0.
        std::snprintf(text, sizeof text, hex ? "0x%02x" : "%d", number);
        written.emplace_back(text);
    }
    // A position past the last number gives an empty view instead of reading beyond the vector, so
    // a caller may pass fewer than four numbers, or none.
    const auto at = [&](std::size_t i) {
        return i < written.size() ? std::string_view(written[i]) : std::string_view();
    };
    // Four values are enough for the text with the most marks, JERR_BAD_PROGRESSION's Ss, Se, Ah
    // and Al. Numbers after the fourth are ignored, so a text with a fifth %s would need at(4)
    // here as well.
    return LibraryCause(kJpegTexts, code, {at(0), at(1), at(2), at(3)}, "libjpeg", own);
}

}  // namespace granulon
