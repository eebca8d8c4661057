#include "Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Exceptions.h"

namespace granulon {

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
    const std::size_t slash = fileName.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) return fileName.substr(0, dot) + extension;
    return fileName + extension;
}

namespace {

[[noreturn]] void FailWrite(const std::string& fileName, int error) {
    throw EWriteError("Impossible d'écrire le fichier " + fileName + " : " + std::strerror(error));
}

std::string FolderOf(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return fileName.substr(0, slash);
}

// Closes and removes the temporary file unless the write went through.
struct TemporaryFile {
    std::string path;
    int fd = -1;
    bool keep = false;
    ~TemporaryFile() {
        if (fd >= 0) ::close(fd);
        if (!keep && !path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

void WriteFileAtomically(const std::string& fileName, std::span<const std::uint8_t> bytes) {
    std::string pattern = FolderOf(fileName) + "/.granulon-XXXXXX";
    TemporaryFile temp;
    temp.fd = ::mkstemp(pattern.data());
    if (temp.fd < 0) FailWrite(fileName, errno);
    temp.path = pattern;

    // A replaced file keeps the permissions it had; a new one gets the usual
    // ones for a data file (mkstemp would leave it 0600).
    struct stat existing {};
    mode_t mode = 0666;
    if (::stat(fileName.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(temp.fd, mode) != 0) FailWrite(fileName, errno);

    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(temp.fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            FailWrite(fileName, errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(temp.fd) != 0) FailWrite(fileName, errno);
    const int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) FailWrite(fileName, errno);
    if (::rename(temp.path.c_str(), fileName.c_str()) != 0) FailWrite(fileName, errno);
    temp.keep = true;
}

}  // namespace granulon
