#include "Files.h"

// The Win32 side of Files.h and of OpenFileSource.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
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

#include "ByteSource.h"
#include "SystemCalls.h"
#include "Texts.h"

namespace granulon {

namespace {

constexpr std::size_t kGroupBytes = std::size_t{64} << 20;
constexpr std::size_t kGroupFiles = 512;

std::string Utf8(const wchar_t* text, std::size_t length) {
    if (length == 0 || length > INT_MAX) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(std::max(size, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), result.data(), size, nullptr, nullptr);
    return result;
}

// Empty for a name that is not valid UTF-8, which names no file.
std::wstring Wide(const std::string& name) {
    if (name.empty() || name.size() > INT_MAX) return {};
    const int length = static_cast<int>(name.size());
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), length, result.data(), size);
    return result;
}

// The errors a user meets get the same words as on POSIX ("No such file or
// directory"), so that messages read alike on both systems; others get
// Windows' own reason, in English whatever the user's language, without
// FormatMessage's final ".\r\n".
std::string Reason(DWORD error) {
    int posix = 0;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH: posix = ENOENT; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: posix = EACCES; break;
        case ERROR_WRITE_PROTECT: posix = EROFS; break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: posix = ENOSPC; break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: posix = EEXIST; break;
        case ERROR_FILENAME_EXCED_RANGE: posix = ENAMETOOLONG; break;
        case ERROR_INVALID_NAME:
        case ERROR_NO_UNICODE_TRANSLATION: posix = EINVAL; break;
        case ERROR_DIRECTORY: posix = EISDIR; break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: posix = ENOMEM; break;
        default: break;
    }
    if (posix != 0) return SystemReason(posix);
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = length > 0 ? Utf8(text, length) : Message("Windows error %s", error);
    if (text != nullptr) ::LocalFree(text);
    while (!reason.empty() && std::strchr("\r\n. ", reason.back()) != nullptr) reason.pop_back();
    return reason;
}

[[noreturn]] void FailWrite(const std::string& fileName, DWORD error) { ThrowWriteError(fileName, Reason(error)); }

// At most 1 GiB a call: ReadFile and WriteFile count in DWORDs.
DWORD CallSize(std::size_t bytes) { return static_cast<DWORD>(std::min<std::size_t>(bytes, 1u << 30)); }

// Returns the empty string or why the write failed.
std::string WriteAll(HANDLE handle, std::span<const std::uint8_t> bytes) {
    return WriteUntilDone(bytes, [handle](std::span<const std::uint8_t> rest) -> TTransfer {
        DWORD written = 0;
        if (!::WriteFile(handle, rest.data(), CallSize(rest.size()), &written, nullptr))
            return {0, Reason(::GetLastError())};
        return {written, {}};
    });
}

// A C runtime call's result: the bytes it moved, or errno's reason.
TTransfer Transferred(int result) {
    if (result < 0) return {0, SystemReason(errno)};
    return {static_cast<std::size_t>(result), {}};
}

// The temporary files that exist on disk, removed when Ctrl+C or a closed
// console ends the process (the handler runs on a thread of its own).
std::mutex gTemporaryMutex;
std::set<std::wstring> gTemporaryNames;

BOOL WINAPI RemoveTemporaryFilesAndEnd(DWORD) {
    const std::lock_guard lock(gTemporaryMutex);
    for (const std::wstring& name : gTemporaryNames) ::DeleteFileW(name.c_str());
    return FALSE;  // the default handling then ends the process
}

void Register(const std::wstring& name) {
    const std::lock_guard lock(gTemporaryMutex);
    gTemporaryNames.insert(name);
}

void Forget(const std::wstring& name) {
    const std::lock_guard lock(gTemporaryMutex);
    gTemporaryNames.erase(name);
}

std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(const std::wstring& name) {
    if (name.empty()) return std::nullopt;
    // Opened for no access at all, so that a file open elsewhere or a folder
    // can still be examined.
    const HANDLE handle = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known) return std::nullopt;
    return info;
}

TFileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info, std::string name) {
    return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
            std::move(name)};
}

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

struct TWin32File {
    using Handle = HANDLE;
    static void Close(HANDLE handle) { ::CloseHandle(handle); }
    static TTransfer ReadOnceAt(HANDLE handle, std::uint64_t offset, std::span<std::uint8_t> into) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD n = 0;
        if (!::ReadFile(handle, into.data(), CallSize(into.size()), &n, &at)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_HANDLE_EOF) return {0, Reason(error)};
        }
        return {n, {}};
    }
};
using FileSource = TFileSourceOn<TWin32File>;

}  // namespace

// Names differ from one another in case only as the same file does here.
TFileIdentity FileIdentity(const std::string& fileName) {
    const std::wstring name = Wide(fileName);
    if (const auto info = InformationOf(name)) return IdentityOf(*info, {});
    const std::size_t start = NameStart(fileName);
    const std::string last = fileName.substr(start);
    const std::string folder = start == 0 ? std::string(".") : fileName.substr(0, start);
    if (!last.empty() && last != "." && last != "..")
        if (const auto info = InformationOf(Wide(folder)); info && (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return IdentityOf(*info, AsciiLower(last));
    static const std::filesystem::path workingFolder = std::filesystem::current_path();
    const std::u8string utf8(fileName.begin(), fileName.end());
    const std::u8string path = (workingFolder / std::filesystem::path(utf8)).lexically_normal().u8string();
    return {0, 0, AsciiLower(std::string(path.begin(), path.end()))};
}

std::optional<TFileIdentity> StreamIdentity(int descriptor) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || ::GetFileType(handle) != FILE_TYPE_DISK)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return IdentityOf(info, {});
}

struct TFileGroupWriter::TState {
    struct TPending {
        std::size_t tag;
        std::string target;
        std::wstring wideTarget, temporary;
        HANDLE handle = INVALID_HANDLE_VALUE;
    };
    std::vector<TPending> pending;
    std::size_t bytes = 0;

    static void Discard(TPending& file) {
        if (file.handle != INVALID_HANDLE_VALUE) ::CloseHandle(file.handle);
        file.handle = INVALID_HANDLE_VALUE;
        if (!file.temporary.empty()) {
            ::DeleteFileW(file.temporary.c_str());
            Forget(file.temporary);
        }
        file.temporary.clear();
    }

    // Moves a flushed temporary file over its target; returns 0 or the error.
    // Windows refuses to replace a read-only file, which POSIX's rename does
    // (the folder's permission decides there): the attribute is set aside
    // for the move and put back on the new content, as its mode is on POSIX.
    static DWORD Place(TPending& file) {
        const DWORD attributes = ::GetFileAttributesW(file.wideTarget.c_str());
        const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
        if (readOnly && !::SetFileAttributesW(file.wideTarget.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
            return ::GetLastError();
        if (!::MoveFileExW(file.temporary.c_str(), file.wideTarget.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = ::GetLastError();
            if (readOnly) ::SetFileAttributesW(file.wideTarget.c_str(), attributes);
            return error;
        }
        Forget(file.temporary);
        file.temporary.clear();
        if (readOnly) ::SetFileAttributesW(file.wideTarget.c_str(), attributes);
        return 0;
    }
};

TFileGroupWriter::TFileGroupWriter() : state_(std::make_unique<TState>()) {}

TFileGroupWriter::~TFileGroupWriter() {
    for (TState::TPending& file : state_->pending) TState::Discard(file);
}

void TFileGroupWriter::Add(std::size_t tag, const std::string& fileName, std::span<const std::uint8_t> bytes) {
    TState::TPending file;
    file.tag = tag;
    file.target = fileName;
    file.wideTarget = Wide(fileName);
    if (file.wideTarget.empty()) FailWrite(fileName, fileName.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);

    const DWORD attributes = ::GetFileAttributesW(file.wideTarget.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        FailWrite(fileName, ERROR_DIRECTORY);
    // A device (NUL, CON, COM1) is written into, as cp does on POSIX.
    const HANDLE existing = ::CreateFileW(file.wideTarget.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        const bool device = ::GetFileType(existing) != FILE_TYPE_DISK;
        const std::string failure = device ? WriteAll(existing, bytes) : std::string();
        ::CloseHandle(existing);
        if (!failure.empty()) ThrowWriteError(fileName, failure);
        if (device) return;
    }

    TUndoUnlessKept guard([&file] { TState::Discard(file); });
    const std::wstring folder = Wide(fileName.substr(0, NameStart(fileName)));
    std::random_device entropy;
    for (int attempt = 0; file.handle == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L"%08x", static_cast<unsigned>(entropy()));
        const std::wstring name = folder + L".granulon-" + suffix;
        Register(name);
        file.handle =
            ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file.handle != INVALID_HANDLE_VALUE) {
            file.temporary = name;
            break;
        }
        const DWORD error = ::GetLastError();
        Forget(name);
        if (error != ERROR_FILE_EXISTS || attempt == 100) FailWrite(fileName, error);
    }
    if (const std::string failure = WriteAll(file.handle, bytes); !failure.empty()) ThrowWriteError(fileName, failure);

    state_->pending.push_back(std::move(file));
    guard.Keep();
    state_->bytes += bytes.size();
}

bool TFileGroupWriter::Full() const { return state_->pending.size() >= kGroupFiles || state_->bytes >= kGroupBytes; }

// Windows flushes a file at a time; MOVEFILE_WRITE_THROUGH returns only once
// the new name is on disk, so nothing is left for Finish.
std::vector<TFileGroupWriter::TFailure> TFileGroupWriter::Commit() {
    std::vector<TFailure> failures;
    for (TState::TPending& file : state_->pending) {
        DWORD error = ::FlushFileBuffers(file.handle) ? 0 : ::GetLastError();
        if (!::CloseHandle(std::exchange(file.handle, INVALID_HANDLE_VALUE)) && error == 0) error = ::GetLastError();
        if (error == 0) error = TState::Place(file);
        if (error != 0) failures.push_back({file.tag, WriteFailure(file.target, Reason(error))});
        TState::Discard(file);
    }
    state_->pending.clear();
    state_->bytes = 0;
    return failures;
}

void TFileGroupWriter::Finish() {}

// Files open as handles, never as C runtime descriptors, so none takes a
// missing standard stream's number; writing to a missing or closed stream
// fails with an error, and Windows has no SIGPIPE.
int PrepareStandardStreams() { return 0; }

TTransfer WriteStandardOutputOnce(std::span<const std::uint8_t> bytes) {
    // Binary mode: the C runtime would otherwise put a CR before every LF.
    static const bool binary = [] {
        std::fflush(stdout);
        return ::_setmode(_fileno(stdout), _O_BINARY) != -1;
    }();
    (void)binary;
    return Transferred(::_write(_fileno(stdout), bytes.data(), CallSize(bytes.size())));
}

TTransfer ReadStandardInputOnce(std::span<std::uint8_t> into) {
    static const bool binary = ::_setmode(_fileno(stdin), _O_BINARY) != -1;
    (void)binary;
    return Transferred(::_read(_fileno(stdin), into.data(), CallSize(into.size())));
}

bool StandardErrorIsTerminal() { return ::_isatty(_fileno(stderr)) != 0; }

std::optional<std::string> ProgramOutput(const std::string&, const std::vector<std::string>&, std::size_t) {
    return std::nullopt;
}

std::string ProgramFileName() {
    // GetModuleFileNameW cuts a longer name to the buffer, which then comes
    // back full: grow it up to the longest name Windows has.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return Utf8(path.data(), length);
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

bool IsFolder(const std::string& name) {
    const std::wstring wide = Wide(name);
    if (wide.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i], std::wcslen(wide[i])));
    ::LocalFree(wide);
    return arguments;
}

void RemoveTemporaryFilesOnSignals() { ::SetConsoleCtrlHandler(RemoveTemporaryFilesAndEnd, TRUE); }

// The console handler runs on a thread of its own: there is no mask to set.
void WithoutCleanupSignals(const std::function<void()>& start) { start(); }

std::unique_ptr<TByteSource> OpenFileSource(const std::string& fileName) {
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a named pipe
    // or a device (CON, NUL, COM1) opens but is not a disk file, and a busy
    // pipe fails at once rather than waiting.
    const std::wstring name = Wide(fileName);
    const HANDLE handle =
        name.empty() ? INVALID_HANDLE_VALUE
                     : ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD openError = handle != INVALID_HANDLE_VALUE ? 0 : name.empty() ? ERROR_FILE_NOT_FOUND : ::GetLastError();
    LARGE_INTEGER size{};
    if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size) ||
        size.QuadPart < 0) {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
        // A folder does not open as a file: access is denied.
        const DWORD attributes = name.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(name.c_str());
        std::string cause;
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            cause = SystemReason(EISDIR);
        else if (openError != 0) cause = Reason(openError);
        else cause = Tr("not a regular file");
        ThrowOpenError(fileName, cause);
    }
    return std::make_unique<FileSource>(handle, static_cast<std::uint64_t>(size.QuadPart), fileName);
}

}  // namespace granulon
