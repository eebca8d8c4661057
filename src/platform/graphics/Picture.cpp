/*
 * Picks a picture's kind from its file extension, then decodes a bitmap to pixels or checks an
 * icon or metafile and keeps only its size. LoadFromFile hands an extension unknown here to the
 * caller's reader if there is one; otherwise GraphicKindOf refuses it before the file is opened.
 * Width and Height answer from bitmap_ or from otherWidth_ and otherHeight_ according to kind_, so
 * these members must change together.
 */
#include "Picture.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "BmpDecoder.h"
#include "ByteSource.h"
#include "Exceptions.h"
#include "Files.h"
#include "Icon.h"
#include "Metafile.h"

namespace granulon {

namespace {

// Bytes outside A to Z pass unchanged, including those of UTF-8 sequences, and no locale plays a
// part.
std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Icons and metafiles are checked whole.
std::vector<std::uint8_t> ReadWholeFile(TByteSource& file, const std::string& fileName) {
    // A file over the limit is not refused here: the checks see its first kMaxGraphicFileBytes
    // bytes.
    const auto wanted = std::min(file.Size(), kMaxGraphicFileBytes);
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(wanted));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources(Message("not enough memory to read %s", fileName));
    }
    // The count actually read becomes the length, so that zeros left by the first resize are not
    // checked as file content.
    bytes.resize(file.ReadAt(0, bytes));
    return bytes;
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

std::string GraphicExtension(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    // A dot in a folder's name does not count: in "a.b/c" the dot is at 1 but the name starts at
    // 4.
    if (dot == std::string::npos || dot < NameStart(fileName)) return {};
    return fileName.substr(dot + 1);
}

std::string LowerGraphicExtension(const std::string& fileName) { return AsciiLower(GraphicExtension(fileName)); }

TGraphicKind FindGraphicKind(const std::string& fileName) {
    const std::string kind = LowerGraphicExtension(fileName);
    if (kind == "bmp") return TGraphicKind::Bitmap;
    if (kind == "ico") return TGraphicKind::Icon;
    if (kind == "wmf" || kind == "emf") return TGraphicKind::Metafile;
    return TGraphicKind::None;
}

TGraphicKind GraphicKindOf(const std::string& fileName) {
    const TGraphicKind kind = FindGraphicKind(fileName);
    if (kind == TGraphicKind::None) RaiseUnknownExtension(fileName);
    return kind;
}

void RaiseUnknownExtension(const std::string& fileName) {
    throw EInvalidGraphic(Message("unknown graphic file extension (.%s)", GraphicExtension(fileName)));
}

TGraphicSize CheckOtherGraphic(TGraphicKind kind, TByteSource& file, const std::string& fileName) {
    const std::vector<std::uint8_t> bytes = ReadWholeFile(file, fileName);
    // Any kind other than Icon is checked as a metafile, so callers must pass one of these two.
    return kind == TGraphicKind::Icon ? CheckIcon(bytes) : CheckMetafile(bytes);
}

void TPicture::LoadFromFile(const std::string& fileName, TOtherPictureReader others) {
    if (others != nullptr && FindGraphicKind(fileName) == TGraphicKind::None) {
        // The reader may raise; no member has been touched yet, so the previous picture survives.
        std::optional<TBitmap> read = others(fileName);
        if (!read) RaiseUnknownExtension(fileName);
        bitmap_ = std::move(*read);
        otherWidth_ = otherHeight_ = 0;
        kind_ = TGraphicKind::Bitmap;
        return;
    }
    const TGraphicKind newKind = GraphicKindOf(fileName);
    const std::unique_ptr<TByteSource> file = OpenFileSource(fileName);
    // Everything is decoded aside; the picture changes only once nothing
    // can fail any more.
    if (newKind == TGraphicKind::Bitmap) {
        TBitmap decoded = DecodeBmp(*file);
        bitmap_ = std::move(decoded);
        otherWidth_ = otherHeight_ = 0;
    } else {
        const TGraphicSize size = CheckOtherGraphic(newKind, *file, fileName);
        // The check has passed, so the old pixels can go; from here the size comes from the two
        // fields below.
        bitmap_ = TBitmap{};
        otherWidth_ = size.Width;
        otherHeight_ = size.Height;
    }
    kind_ = newKind;
}

TBitmap& TPicture::Bitmap() {
    // Only a change of kind empties bitmap_. Callers hold a reference to the member itself, so a
    // later load shows through it.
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
