#include "Picture.h"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <span>
#include <utility>
#include <cstdint>
#include <new>
#include <vector>

#include "BmpDecoder.h"
#include "ByteReader.h"
#include "Exceptions.h"
#include "Icon.h"
#include "LargeMemory.h"
#include "Metafile.h"
#include "SystemFiles.h"

namespace granulon {

namespace {

// No picture this loader accepts needs more: 4 bytes for each of the most
// pixels a bitmap may have, plus headers and colour table. Reading stops
// there, so a huge file costs no more memory than the largest real picture.
constexpr std::uint64_t kMaxGraphicFileBytes = std::uint64_t{kMaxBitmapPixels} * 4 + (1u << 20);

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

os::InputFile OpenForReading(const std::string& fileName) {
    std::optional<os::InputFile> file = os::InputFile::Open(fileName);
    if (!file) throw EFOpenError("Impossible d'ouvrir le fichier " + fileName);
    return std::move(*file);
}

std::uint64_t ReadAt(const os::InputFile& file, std::uint64_t offset,
                     std::span<const std::span<std::uint8_t>> pieces) {
    try {
        return file.ReadAt(offset, pieces);
    } catch (const os::SystemError&) {
        throw EReadError(kReadErrorMessage);
    }
}

std::vector<std::uint8_t> ReadWholeFile(const os::InputFile& file, const std::string& fileName) {
    const auto wanted = std::min(file.Size(), kMaxGraphicFileBytes);
    std::vector<std::uint8_t> bytes;
    try {
        bytes.reserve(static_cast<std::size_t>(wanted));
        AdviseHugePages(bytes.data(), bytes.capacity());
        bytes.resize(static_cast<std::size_t>(wanted));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Mémoire insuffisante pour lire le fichier " + fileName);
    }
    const std::span<std::uint8_t> whole(bytes);
    bytes.resize(static_cast<std::size_t>(ReadAt(file, 0, std::span(&whole, 1))));
    return bytes;
}

TBitmap ReadBitmap(const os::InputFile& file, const std::string& fileName) {
    // Enough for every header and a full colour table; a file whose headers
    // run past it takes the general path.
    std::array<std::uint8_t, 4096> head{};
    const std::span<std::uint8_t> headPiece(head);
    const auto headBytes = ReadAt(file, 0, std::span(&headPiece, 1));
    std::optional<DirectBmp> direct = PrepareDirectBmp(std::span(head.data(), static_cast<std::size_t>(headBytes)));
    if (!direct) return DecodeBmp(ReadWholeFile(file, fileName));

    std::vector<std::span<std::uint8_t>> rows(static_cast<std::size_t>(direct->bitmap.Height()));
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = {direct->FileRow(i), direct->bitmap.BytesPerLine()};
    FinishDirectBmp(*direct, ReadAt(file, direct->pixelOffset, rows));
    return std::move(direct->bitmap);
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

std::string GraphicExtension(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot < os::NameStart(fileName)) return {};
    return fileName.substr(dot + 1);
}

void TPicture::LoadFromFile(const std::string& fileName) {
    const std::string extension = GraphicExtension(fileName);
    const std::string kind = AsciiLower(extension);
    TGraphicKind newKind = TGraphicKind::None;
    if (kind == "bmp")
        newKind = TGraphicKind::Bitmap;
    else if (kind == "ico")
        newKind = TGraphicKind::Icon;
    else if (kind == "wmf" || kind == "emf")
        newKind = TGraphicKind::Metafile;
    else
        throw EInvalidGraphic("Extension de fichier graphique inconnue (." + extension + ")");

    const os::InputFile file = OpenForReading(fileName);
    // Everything is decoded aside; the picture changes only once nothing
    // can fail any more.
    if (newKind == TGraphicKind::Bitmap) {
        TBitmap decoded = ReadBitmap(file, fileName);
        bitmap_ = std::move(decoded);
        otherWidth_ = otherHeight_ = 0;
    } else {
        const std::vector<std::uint8_t> bytes = ReadWholeFile(file, fileName);
        const TGraphicSize size = newKind == TGraphicKind::Icon ? CheckIcon(bytes) : CheckMetafile(bytes);
        bitmap_ = TBitmap{};
        otherWidth_ = size.Width;
        otherHeight_ = size.Height;
    }
    kind_ = newKind;
}

TBitmap& TPicture::Bitmap() {
    if (kind_ != TGraphicKind::Bitmap) {
        bitmap_ = TBitmap{};
        otherWidth_ = otherHeight_ = 0;
        kind_ = TGraphicKind::Bitmap;
    }
    return bitmap_;
}

int TPicture::Width() const {
    switch (kind_) {
        case TGraphicKind::Bitmap: return bitmap_.Width();
        case TGraphicKind::Icon:
        case TGraphicKind::Metafile: return otherWidth_;
        case TGraphicKind::None: break;
    }
    return 0;
}

int TPicture::Height() const {
    switch (kind_) {
        case TGraphicKind::Bitmap: return bitmap_.Height();
        case TGraphicKind::Icon:
        case TGraphicKind::Metafile: return otherHeight_;
        case TGraphicKind::None: break;
    }
    return 0;
}

}  // namespace granulon
