#include "Picture.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName) {
    // Non-blocking so that a named pipe given as a picture cannot stall the
    // program; only regular files are pictures.
    FileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw EFOpenError("Impossible d'ouvrir le fichier " + fileName);

    const auto wanted = std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), kMaxGraphicFileBytes);
    std::vector<std::uint8_t> bytes;
    try {
        bytes.reserve(static_cast<std::size_t>(wanted));
        AdviseHugePages(bytes.data(), bytes.capacity());
        bytes.resize(static_cast<std::size_t>(wanted));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Mémoire insuffisante pour lire le fichier " + fileName);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EReadError(kReadErrorMessage);
        if (n == 0) break;  // the file shrank since fstat: take what is there
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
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

    const std::vector<std::uint8_t> bytes = ReadWholeFile(fileName);
    // Everything is decoded aside; the picture changes only once nothing
    // can fail any more.
    if (newKind == TGraphicKind::Bitmap) {
        TBitmap decoded = DecodeBmp(bytes);
        bitmap_ = std::move(decoded);
        otherWidth_ = otherHeight_ = 0;
    } else {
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
