/*
 * Does through Win32 calls what the POSIX side does, with UTF-8 names converted by Wide on the way
 * in and system text by Utf8 on the way out. Errors become SystemError through Fail, worded as on
 * POSIX where PosixError knows a counterpart; Open and IdentityOf return nothing instead.
 * ReplaceAtomically writes, flushes and closes a temporary file before moving it over the target,
 * and TemporaryFile removes it if any step raises.
 */
#include "SystemFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <random>
#include <utility>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace granulon::os {

namespace {

// Converts in two calls, the first measuring and the second filling. The length is explicit, so no
// terminating zero is counted; a length of 0 is an error to the API and is answered beforehand.
std::string Utf8(const wchar_t* text, int length) {
    if (length == 0) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(std::max(size, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}

// The errors a user meets get the same words as on POSIX ("No such file or
// directory"), so that messages read alike on both systems; others get
// Windows' own reason, in English whatever the user's language, without
// FormatMessage's final ".\r\n".
int PosixError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_INVALID_NAME: return EINVAL;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        // 0 is no errno value; it tells Fail to ask Windows for the words.
        default: return 0;
    }
}

[[noreturn]] void Fail(DWORD error) {
    if (const int posix = PosixError(error)) throw SystemError(std::strerror(posix));
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer in text, hence the cast
    // and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as there are
    // no arguments to fill them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Without an English text for the code, the number itself is reported, as in "Windows error
    // 1234".
    std::string reason = length > 0 ? Utf8(text, static_cast<int>(length)) : "Windows error " + std::to_string(error);
    if (text != nullptr) ::LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.' ||
                               reason.back() == ' '))
        reason.pop_back();
    throw SystemError(reason);
}

// To be called straight after the failing call, since another API call may overwrite the last
// error.
[[noreturn]] void FailLast() { Fail(::GetLastError()); }

// A name that is not valid UTF-8 names no file.
std::wstring Wide(const std::string& name) {
    // The API rejects a length of 0, yet an empty text is normal here: it is the folder part of a
    // name without a separator.
    if (name.empty()) return {};
    if (name.size() > INT_MAX) Fail(ERROR_FILENAME_EXCED_RANGE);
    const int length = static_cast<int>(name.size());
    // MB_ERR_INVALID_CHARS makes bad UTF-8 fail; otherwise replacement characters would go in and
    // the result could name a different file.
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), length, nullptr, 0);
    if (size <= 0) Fail(ERROR_INVALID_NAME);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), length, result.data(), size);
    return result;
}

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Closes and removes the temporary file unless the replace went through.
struct TemporaryFile {
    std::wstring path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool keep = false;
    ~TemporaryFile() {
        // Closed before the delete: the handle is opened without sharing, so the file cannot be
        // deleted while it is open.
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
        if (!keep && !path.empty()) ::DeleteFileW(path.c_str());
    }
};

}  // namespace

std::optional<InputFile> InputFile::Open(const std::string& fileName) {
    std::wstring name;
    try {
        // A name that cannot be converted counts as a file that does not open, not as an error.
        name = Wide(fileName);
    } catch (const SystemError&) {
        return std::nullopt;
    }
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a named pipe
    // or a device (CON, NUL, COM1) opens but is not a disk file.
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    LARGE_INTEGER size{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size) || size.QuadPart < 0) {
        ::CloseHandle(handle);
        return std::nullopt;
    }
    return InputFile(reinterpret_cast<std::intptr_t>(handle), static_cast<std::uint64_t>(size.QuadPart));
}

// The source keeps INVALID_HANDLE_VALUE, which its destructor skips, so the handle has one owner.
InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))),
      size_(other.size_) {}

InputFile::~InputFile() {
    if (AsHandle(handle_) != INVALID_HANDLE_VALUE) ::CloseHandle(AsHandle(handle_));
}

std::uint64_t InputFile::ReadAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) const {
    std::uint64_t total = 0;
    // ReadFile takes one buffer at a time, so the pieces are filled one after the other, with
    // offset running on across them.
    for (std::span<std::uint8_t> piece : pieces) {
        std::size_t done = 0;
        while (done < piece.size()) {
            // The OVERLAPPED gives the position of this read, so the file pointer left by earlier
            // reads does not matter. The offset goes in as two halves: 0x100000002 becomes Offset
            // 2 and OffsetHigh 1.
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            // The count is a DWORD, so a large piece is read in steps of at most 1 GiB: 3 GiB take
            // at least three.
            const auto wanted = static_cast<DWORD>(std::min<std::size_t>(piece.size() - done, 1u << 30));
            DWORD n = 0;
            if (!::ReadFile(AsHandle(handle_), piece.data() + done, wanted, &n, &at)) {
                // A read that starts at or past the end fails with this code when a position is
                // given; here it just means a short result.
                if (::GetLastError() == ERROR_HANDLE_EOF) return total;
                FailLast();
            }
            if (n == 0) return total;
            done += n;
            offset += n;
            total += n;
        }
    }
    return total;
}

void ReplaceAtomically(const std::string& fileName, std::span<const std::uint8_t> bytes) {
    // Both names are converted first, so that a bad one raises before any file is created.
    const std::wstring target = Wide(fileName);
    const std::wstring folder = Wide(fileName.substr(0, NameStart(fileName)));

    TemporaryFile temp;
    std::random_device entropy;
    // CREATE_NEW refuses a name already in use, and only then is another random suffix tried, up
    // to 101 tries in all. Any other error raises at once.
    for (int attempt = 0; temp.handle == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L"%08x", static_cast<unsigned>(entropy()));
        const std::wstring path = folder + L".granulon-" + suffix;
        temp.handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // The path is recorded only for a file created here, so the destructor cannot delete one
        // that belongs to somebody else.
        if (temp.handle != INVALID_HANDLE_VALUE)
            temp.path = path;
        else if (::GetLastError() != ERROR_FILE_EXISTS || attempt == 100)
            FailLast();
    }

    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(temp.handle, bytes.data() + done, wanted, &written, nullptr)) FailLast();
        done += written;
    }
    // The content must be on the disk before the move gives it the target's name.
    if (!::FlushFileBuffers(temp.handle)) FailLast();
    // The move needs the unshared handle closed. Taking it out of temp first keeps the destructor
    // from closing it twice.
    const HANDLE handle = std::exchange(temp.handle, INVALID_HANDLE_VALUE);
    if (!::CloseHandle(handle)) FailLast();

    // Windows refuses to replace a read-only file, which POSIX's rename does
    // (the folder's permission decides there); the attribute is set aside
    // for the move and put back on the new content, as its mode is on POSIX.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing target would
    // pass for a read-only one.
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && !::SetFileAttributesW(target.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) FailLast();
    // WRITE_THROUGH returns only once the move itself has reached the disk.
    if (!::MoveFileExW(temp.path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Saved first, since restoring the attributes may replace the last error.
        const DWORD error = ::GetLastError();
        if (readOnly) ::SetFileAttributesW(target.c_str(), attributes);
        Fail(error);
    }
    // Set as soon as the move is done, because the temporary name no longer exists.
    temp.keep = true;
    if (readOnly) ::SetFileAttributesW(target.c_str(), attributes);
}

std::optional<FileIdentity> IdentityOf(const std::string& fileName) {
    std::wstring name;
    try {
        name = Wide(fileName);
    } catch (const SystemError&) {
        return std::nullopt;
    }
    // Opened for no access at all, so that a file open elsewhere or a folder
    // can still be examined.
    const HANDLE handle = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    // The handle is closed whatever the outcome, so the result is noted before it is looked at.
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known) return std::nullopt;
    // The two halves make one 64-bit index: high 1 and low 2 give 0x100000002.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::vector<std::uint8_t> ReadStandardInput() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    std::vector<std::uint8_t> bytes;
    // A process may have no standard input at all; that reads as empty input.
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return bytes;
    std::uint8_t block[1 << 16];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(input, block, sizeof block, &n, nullptr)) {
            // The writing end of a pipe closed: the input is complete.
            if (::GetLastError() == ERROR_BROKEN_PIPE) break;
            FailLast();
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), block, block + n);
    }
    return bytes;
}

void UseBinaryStandardOutput() {
    // Output already buffered leaves under the old mode, so that the switch affects only what is
    // written later.
    std::fflush(stdout);
    ::_setmode(_fileno(stdout), _O_BINARY);
}

std::vector<std::string> Arguments(int argc, char** argv) {
    int count = 0;
    // The array and its strings are one allocation, freed by a single LocalFree once each argument
    // has been copied into UTF-8.
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // If the split fails, argv serves as it stands, in its own code page.
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i], static_cast<int>(std::wcslen(wide[i]))));
    ::LocalFree(wide);
    return arguments;
}

}  // namespace granulon::os
