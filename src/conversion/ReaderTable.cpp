/*
 * Holds the table of picture formats and the lookups over it, by a name's extension or by a
 * source's first bytes. A lookup yields a row of the static table, and the caller then opens the
 * picture through that row's function pointers. The messages for unknown pictures are built from
 * the same rows, so they follow the table when it changes.
 */
#include "ReaderTable.h"

#include <cstring>

#include "BmpDecoder.h"
#include "Exceptions.h"
#include "Picture.h"
#include "PictureReaders.h"

namespace granulon {

namespace {

// The size is compared first, so a file shorter than the prefix is no match and memcmp stays
// within the bytes read.
bool StartsWith(std::span<const std::uint8_t> start, std::string_view prefix) {
    return start.size() >= prefix.size() && std::memcmp(start.data(), prefix.data(), prefix.size()) == 0;
}

// The kind is a template argument because Open is a plain function pointer, which could not carry
// it as captured state. The checked source is released on return, and the null rows tell the
// caller that the picture is empty.
template <TGraphicKind kKind>
std::unique_ptr<TPictureRows> CheckWithoutPixels(std::unique_ptr<TByteSource> source, const std::string& fileName,
                                                 const TReadOptions&) {
    CheckOtherGraphic(kKind, *source, fileName);
    return nullptr;
}

// The lambdas capture nothing, which lets them convert to the row's function pointers. No two
// signatures here can match the same start, so the order of the rows does not decide which is
// recognised; it does set the order in which the messages list them.
const TReaderRow kReaders[] = {
    {{"bmp"},
     [](std::span<const std::uint8_t> start) { return StartsWith(start, "BM"); },
     N_("a bitmap starts with \"BM\""),
     true,
     [](std::unique_ptr<TByteSource> source, const std::string&, const TReadOptions&) {
         return OpenBmpRows(std::move(source));
     },
     nullptr},
    {{"png"},
     [](std::span<const std::uint8_t> start) { return StartsWith(start, "\x89PNG\r\n\x1A\n"); },
     N_("a PNG picture with its signature"),
     true,
     [](std::unique_ptr<TByteSource> source, const std::string&, const TReadOptions& options) {
         return OpenPngRows(std::move(source), kMaxBitmapPixels, options.Matte);
     },
     nullptr},
    {{"pbm", "pgm", "ppm", "pnm"},
     [](std::span<const std::uint8_t> start) {
         return start.size() >= 2 && start[0] == 'P' && start[1] >= '1' && start[1] <= '6';
     },
     N_("a netpbm picture with \"P1\" to \"P6\""),
     true,
     [](std::unique_ptr<TByteSource> source, const std::string&, const TReadOptions&) {
         return OpenPnmRows(std::move(source));
     },
     nullptr},
    {{"jpg", "jpeg", "jpe", "jfif"},
     [](std::span<const std::uint8_t> start) { return StartsWith(start, "\xFF\xD8\xFF"); },
     N_("a JPEG picture with 0xFF 0xD8 0xFF"),
     true,
     [](std::unique_ptr<TByteSource> source, const std::string&, const TReadOptions& options) {
         // JPEG has no transparency, so the matte is not passed on; this is the one reader here
         // that takes Orient.
         return OpenJpegRows(std::move(source), options.Orient);
     },
     nullptr},
    {{"gif"},
     [](std::span<const std::uint8_t> start) { return StartsWith(start, "GIF87a") || StartsWith(start, "GIF89a"); },
     N_("a GIF picture with \"GIF87a\" or \"GIF89a\""),
     true,
     [](std::unique_ptr<TByteSource> source, const std::string&, const TReadOptions& options) {
         return OpenGifRows(std::move(source), kMaxBitmapPixels, options.Matte);
     },
     [](std::unique_ptr<TByteSource> source, const TReadOptions& options) {
         return OpenGifFrames(std::move(source), kMaxBitmapPixels, options.Matte);
     }},
    {{"webp"},
     [](std::span<const std::uint8_t> start) {
         // Bytes 4 to 7 hold the RIFF chunk's length, which differs from file to file, so the two
         // tags are compared apart. RIFF alone would also match other containers, such as WAV.
         return StartsWith(start, "RIFF") && start.size() >= 12 && std::memcmp(start.data() + 8, "WEBP", 4) == 0;
     },
     N_("a WebP picture with \"RIFF\" and \"WEBP\""),
     true,
     [](std::unique_ptr<TByteSource> source, const std::string&, const TReadOptions& options) {
         return OpenWebpRows(std::move(source), kMaxBitmapPixels, options.Matte);
     },
     [](std::unique_ptr<TByteSource> source, const TReadOptions& options) {
         return OpenWebpFrames(std::move(source), kMaxBitmapPixels, options.Matte);
     }},
    {{"ico"}, nullptr, nullptr, false, CheckWithoutPixels<TGraphicKind::Icon>, nullptr},
    {{"wmf", "emf"}, nullptr, nullptr, false, CheckWithoutPixels<TGraphicKind::Metafile>, nullptr},
};

}  // namespace

std::span<const TReaderRow> ReaderTable() { return kReaders; }

// Gives ".bmp, .png, .pbm" and so on up to ".webp". Icons and metafiles are left out, although
// ReaderByExtension accepts them, because they yield no pixels.
std::string PictureExtensionsText() {
    std::string kinds;
    for (const TReaderRow& reader : kReaders)
        for (const std::string_view extension : reader.Extensions)
            if (reader.HasPixels && !extension.empty()) kinds.append(kinds.empty() ? "." : ", .").append(extension);
    return kinds;
}

const TReaderRow* FindReaderByExtension(const std::string& fileName) {
    const std::string extension = LowerGraphicExtension(fileName);
    // A row with fewer than four extensions has empty entries. Without the test for them, a name
    // with no extension would match the first row, whose last three entries are empty.
    for (const TReaderRow& reader : kReaders)
        for (const std::string_view known : reader.Extensions)
            if (!known.empty() && known == extension) return &reader;
    return nullptr;
}

const TReaderRow& ReaderByExtension(const std::string& fileName) {
    if (const TReaderRow* reader = FindReaderByExtension(fileName)) return *reader;
    // Both cases end as EInvalidGraphic; a name without an extension has its own message, since
    // there is none to quote.
    if (GraphicExtension(fileName).empty())
        throw EInvalidGraphic(
            Message("the name has no extension to tell the kind of picture (%s)", PictureExtensionsText()));
    throw EInvalidGraphic(Message("unknown extension .%s: the pictures read are %s", GraphicExtension(fileName),
                                  PictureExtensionsText()));
}

const TReaderRow& ReaderByContent(TByteSource& source) {
    std::array<std::uint8_t, kSignatureBytes> start{};
    const std::size_t n = source.ReadAt(0, start);
    // The span covers just the n bytes read, so the zeros that fill the rest of the array are not
    // taken for the file's content.
    const std::span<const std::uint8_t> read(start.data(), n);
    if (n == 0) throw EInvalidGraphic(Tr("standard input is empty"));
    std::string signatures;
    for (const TReaderRow& reader : kReaders) {
        // Icons and metafiles have no recogniser, so on standard input they end in the exception
        // below and are not listed in its message.
        if (reader.Recognises == nullptr) continue;
        if (reader.Recognises(read)) return reader;
        signatures += (signatures.empty() ? "" : ", ") + std::string(Tr(reader.SignatureText));
    }
    throw EInvalidGraphic(Message("unknown picture format on standard input (%s)", signatures));
}

}  // namespace granulon
