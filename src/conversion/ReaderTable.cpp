#include "ReaderTable.h"

#include <cstring>

#include "BmpDecoder.h"
#include "Exceptions.h"
#include "Picture.h"
#include "PictureReaders.h"

namespace granulon {

namespace {

bool StartsWith(std::span<const std::uint8_t> start, std::string_view prefix) {
    return start.size() >= prefix.size() && std::memcmp(start.data(), prefix.data(), prefix.size()) == 0;
}

template <TGraphicKind kKind>
std::unique_ptr<TPictureRows> CheckWithoutPixels(std::unique_ptr<TByteSource> source, const std::string& fileName) {
    CheckOtherGraphic(kKind, *source, fileName);
    return nullptr;
}

const TReaderRow kReaders[] = {
    {{"bmp"},
     [](std::span<const std::uint8_t> start) { return StartsWith(start, "BM"); },
     "a bitmap starts with \"BM\"",
     true,
     [](std::unique_ptr<TByteSource> source, const std::string&) { return OpenBmpRows(std::move(source)); }},
    {{"png"},
     [](std::span<const std::uint8_t> start) { return StartsWith(start, "\x89PNG\r\n\x1A\n"); },
     "a PNG picture with its signature",
     true,
     [](std::unique_ptr<TByteSource> source, const std::string&) { return OpenPngRows(std::move(source)); }},
    {{"pbm", "pgm", "ppm", "pnm"},
     [](std::span<const std::uint8_t> start) { return start.size() >= 2 && start[0] == 'P' && start[1] >= '1' && start[1] <= '6'; },
     "a netpbm picture with \"P1\" to \"P6\"",
     true,
     [](std::unique_ptr<TByteSource> source, const std::string&) { return OpenPnmRows(std::move(source)); }},
    {{"ico"}, nullptr, nullptr, false, CheckWithoutPixels<TGraphicKind::Icon>},
    {{"wmf", "emf"}, nullptr, nullptr, false, CheckWithoutPixels<TGraphicKind::Metafile>},
};

}  // namespace

std::span<const TReaderRow> ReaderTable() { return kReaders; }

const TReaderRow& ReaderByExtension(const std::string& fileName) {
    const std::string extension = LowerGraphicExtension(fileName);
    for (const TReaderRow& reader : kReaders)
        for (const std::string_view known : reader.Extensions)
            if (!known.empty() && known == extension) return reader;
    RaiseUnknownExtension(fileName);
}

const TReaderRow& ReaderByContent(TByteSource& source) {
    std::array<std::uint8_t, kSignatureBytes> start{};
    const std::size_t n = source.ReadAt(0, start);
    const std::span<const std::uint8_t> read(start.data(), n);
    std::string signatures;
    for (const TReaderRow& reader : kReaders) {
        if (reader.Recognises == nullptr) continue;
        if (reader.Recognises(read)) return reader;
        signatures += (signatures.empty() ? "" : ", ") + std::string(reader.SignatureText);
    }
    throw EInvalidGraphic("unknown picture format on standard input (" + signatures + ")");
}

}  // namespace granulon
