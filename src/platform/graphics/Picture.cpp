#include "Picture.h"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <span>
#include <utility>
#include <cerrno>
#include <cstdint>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "BmpDecoder.h"
#include "ByteReader.h"
#include "Exceptions.h"
#include "Icon.h"
#include "LargeMemory.h"
#include "Metafile.h"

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

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct OpenFile {
    FileDescriptor descriptor;
    std::uint64_t size;
};

OpenFile OpenForReading(const std::string& fileName) {
    // Non-blocking so that a named pipe given as a picture cannot stall the
    // program; only regular files are pictures.
    FileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw EFOpenError("Impossible d'ouvrir le fichier " + fileName);
    return {std::move(file), static_cast<std::uint64_t>(info.st_size)};
}

// Reads from `offset` into the pieces in turn until they are full or the
// file ends (it may have shrunk since it was measured); returns the bytes read.
std::uint64_t ReadAt(int fd, std::uint64_t offset, std::span<iovec> pieces) {
    std::uint64_t total = 0;
    while (!pieces.empty()) {
        const auto count = static_cast<int>(std::min<std::size_t>(pieces.size(), IOV_MAX));
        const ssize_t n = ::preadv(fd, pieces.data(), count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EReadError(kReadErrorMessage);
        if (n == 0) break;
        offset += static_cast<std::uint64_t>(n);
        total += static_cast<std::uint64_t>(n);
        auto left = static_cast<std::size_t>(n);
        while (!pieces.empty() && left >= pieces.front().iov_len) {
            left -= pieces.front().iov_len;
            pieces = pieces.subspan(1);
        }
        if (left > 0) {
            pieces.front().iov_base = static_cast<std::uint8_t*>(pieces.front().iov_base) + left;
            pieces.front().iov_len -= left;
        }
    }
    return total;
}

std::vector<std::uint8_t> ReadWholeFile(const OpenFile& file, const std::string& fileName) {
    const auto wanted = std::min(file.size, kMaxGraphicFileBytes);
    std::vector<std::uint8_t> bytes;
    try {
        bytes.reserve(static_cast<std::size_t>(wanted));
        AdviseHugePages(bytes.data(), bytes.capacity());
        bytes.resize(static_cast<std::size_t>(wanted));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Mémoire insuffisante pour lire le fichier " + fileName);
    }
    iovec whole{bytes.data(), bytes.size()};
    bytes.resize(static_cast<std::size_t>(ReadAt(file.descriptor.get(), 0, std::span(&whole, 1))));
    return bytes;
}

TBitmap ReadBitmap(const OpenFile& file, const std::string& fileName) {
    // Enough for every header and a full colour table; a file whose headers
    // run past it takes the general path.
    std::array<std::uint8_t, 4096> head{};
    iovec headPiece{head.data(), head.size()};
    const auto headBytes = ReadAt(file.descriptor.get(), 0, std::span(&headPiece, 1));
    std::optional<DirectBmp> direct = PrepareDirectBmp(std::span(head.data(), static_cast<std::size_t>(headBytes)));
    if (!direct) return DecodeBmp(ReadWholeFile(file, fileName));

    std::vector<iovec> rows(static_cast<std::size_t>(direct->bitmap.Height()));
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = {direct->FileRow(i), direct->bitmap.BytesPerLine()};
    FinishDirectBmp(*direct, ReadAt(file.descriptor.get(), direct->pixelOffset, rows));
    return std::move(direct->bitmap);
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

std::string GraphicExtension(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return {};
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

    const OpenFile file = OpenForReading(fileName);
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
