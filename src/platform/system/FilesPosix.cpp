#include "Files.h"

// The POSIX side of Files.h and of OpenFileSource.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#ifndef __EMSCRIPTEN__
#include <spawn.h>
#include <sys/wait.h>
#endif
#include <sys/resource.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ByteSource.h"
#include "SystemCalls.h"
#include "Texts.h"

namespace granulon {

namespace {

// A group stays within both bounds: the bytes waiting for one flush, and the
// temporary files held open until they are moved into place, which takes
// at most half the descriptors the process may open.
constexpr std::size_t kGroupBytes = std::size_t{64} << 20;
constexpr std::size_t kMostGroupFiles = 1024;

std::size_t GroupFiles() {
    static const std::size_t files = [] {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMostGroupFiles;
        return static_cast<std::size_t>(std::clamp<rlim_t>(limit.rlim_cur / 2, 1, kMostGroupFiles));
    }();
    return files;
}

// The system's reason, in the program's words (Texts.h).
std::string Reason(int error) { return SystemReason(error); }

[[noreturn]] void FailWrite(const std::string& fileName, int error) { ThrowWriteError(fileName, Reason(error)); }

std::string FolderOf(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return fileName.substr(0, slash);
}

// What a read or write call returned: the bytes it moved, or errno's reason.
TTransfer Transferred(ssize_t result) {
    if (result < 0) return {0, Reason(errno)};
    return {static_cast<std::size_t>(result), {}};
}

TTransfer WriteOnce(int fd, std::span<const std::uint8_t> bytes) {
    ssize_t written;
    do written = ::write(fd, bytes.data(), bytes.size());
    while (written < 0 && errno == EINTR);
    return Transferred(written);
}

// Returns the empty string or why the write failed.
std::string WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    return WriteUntilDone(bytes, [fd](std::span<const std::uint8_t> rest) { return WriteOnce(fd, rest); });
}

// The names of temporary files that exist on disk, for the signal handler.
// A slot holds a name from malloc or null; the handler only reads slots, and
// runs on the thread that fills and empties them (the others block the
// signals), so it sees either a whole name or none.
std::atomic<char*> gTemporaryNames[2 * kMostGroupFiles];

// Keeps a name in a slot from before the file exists until it is gone.
class TRegisteredName {
public:
    explicit TRegisteredName(const std::string& name) : name_(::strdup(name.c_str())) {
        if (!name_) throw std::bad_alloc();
        for (std::size_t i = 0; i < std::size(gTemporaryNames) && slot_ < 0; ++i) {
            char* empty = nullptr;
            if (gTemporaryNames[i].compare_exchange_strong(empty, name_)) slot_ = static_cast<int>(i);
        }
    }
    ~TRegisteredName() { Forget(); }
    TRegisteredName(const TRegisteredName&) = delete;
    TRegisteredName& operator=(const TRegisteredName&) = delete;

    char* data() { return name_; }
    void Forget() {
        if (slot_ >= 0) gTemporaryNames[slot_].store(nullptr);
        slot_ = -1;
        std::free(name_);
        name_ = nullptr;
    }

private:
    char* name_;
    int slot_ = -1;
};

extern "C" void RemoveTemporaryFilesAndEnd(int signal) {
    for (std::atomic<char*>& slot : gTemporaryNames)
        if (char* name = slot.load()) ::unlink(name);
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered, with its default action, when the handler returns
}

mode_t NewFileMode() {
    static const mode_t mode = [] {
#ifdef __EMSCRIPTEN__
        // Its umask answers a mask that leaves no permission at all.
        return static_cast<mode_t>(0644);
#endif
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// Flushes the whole file system that holds the file. Emscripten's C
// library has no syncfs; its in-memory files need no flush.
int SyncFileSystem(int fd) {
#ifdef __EMSCRIPTEN__
    return ::fsync(fd);
#else
    return ::syncfs(fd);
#endif
}

// Unnamed temporary files are linked into place through /proc.
bool CanLinkUnnamedFiles() {
#ifdef __EMSCRIPTEN__
    // Its in-memory /proc/self/fd names no file that linkat could give a name.
    return false;
#endif
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Writes into an existing device or FIFO, as cp does.
void WriteInto(const std::string& fileName, std::span<const std::uint8_t> bytes) {
    int fd;
    do fd = ::open(fileName.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) FailWrite(fileName, errno);
    const std::string failure = WriteAll(fd, bytes);
    if (::close(fd) != 0 && failure.empty() && errno != EINTR) FailWrite(fileName, errno);
    if (!failure.empty()) ThrowWriteError(fileName, failure);
}

// A link such as /dev/stdout that leads to a file this process has open as a
// standard stream names that stream, not a file to replace.
bool IsStandardStream(const struct stat& file) {
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream {};
        if (::fstat(descriptor, &stream) == 0 && stream.st_dev == file.st_dev && stream.st_ino == file.st_ino)
            return true;
    }
    return false;
}

struct TPosixFile {
    using Handle = int;
    static void Close(int fd) { ::close(fd); }
    static TTransfer ReadOnceAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into) {
        ssize_t n;
        do n = ::pread(fd, into.data(), into.size(), static_cast<off_t>(offset));
        while (n < 0 && errno == EINTR);
        return Transferred(n);
    }
};

class FileSource final : public TFileSourceOn<TPosixFile> {
public:
    using TFileSourceOn::TFileSourceOn;

    std::uint64_t ReadScatteredAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) override {
        std::uint64_t total = 0;
        std::vector<iovec> batch;
        while (!pieces.empty()) {
            batch.clear();
            for (const auto& piece : pieces.first(std::min<std::size_t>(pieces.size(), IOV_MAX)))
                batch.push_back({piece.data(), piece.size()});
            const std::uint64_t asked = [&] {
                std::uint64_t sum = 0;
                for (const auto& piece : batch) sum += piece.iov_len;
                return sum;
            }();
            const std::uint64_t got = ReadVector(offset, batch);
            total += got;
            offset += got;
            if (got < asked) break;
            pieces = pieces.subspan(batch.size());
        }
        return total;
    }

private:
    // One preadv after another until the pieces are full or the file ends.
    std::uint64_t ReadVector(std::uint64_t offset, std::span<iovec> pieces) {
        std::uint64_t total = 0;
        while (!pieces.empty()) {
            const ssize_t n =
                ::preadv(handle_, pieces.data(), static_cast<int>(pieces.size()), static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ThrowReadError(fileName_, Reason(errno));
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
};

}  // namespace

TFileIdentity FileIdentity(const std::string& fileName) {
    struct stat status {};
    if (::stat(fileName.c_str(), &status) == 0) return {status.st_dev, status.st_ino, {}};
    const std::size_t slash = fileName.rfind('/');
    const std::string last = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (!last.empty() && last != "." && last != ".." && ::stat(FolderOf(fileName).c_str(), &status) == 0 &&
        S_ISDIR(status.st_mode))
        return {status.st_dev, status.st_ino, last};
    static const std::filesystem::path workingFolder = std::filesystem::current_path();
    return {0, 0, (workingFolder / fileName).lexically_normal().string()};
}

std::optional<TFileIdentity> StreamIdentity(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return TFileIdentity{status.st_dev, status.st_ino, {}};
}

struct TFileGroupWriter::TState {
    struct TPending {
        std::size_t tag;
        std::string target;
        int fd = -1;
        std::unique_ptr<TRegisteredName> name;  // a named temporary file; none when unnamed
        dev_t device = 0;
    };
    std::vector<TPending> pending;
    std::size_t bytes = 0;
    std::set<std::string> folders;  // of committed files, to flush at the end
    unsigned linkCounter = 0;

    static void Discard(TPending& file) {
        if (file.fd >= 0) ::close(file.fd);
        file.fd = -1;
        if (file.name) ::unlink(file.name->data());
        file.name.reset();
    }

    // Moves a flushed temporary file over its target; returns 0 or errno.
    int Place(TPending& file) {
        if (file.name) {
            if (::rename(file.name->data(), file.target.c_str()) != 0) return errno;
            file.name.reset();
            return 0;
        }
        const std::string fdPath = "/proc/self/fd/" + std::to_string(file.fd);
        // Straight to the target when it does not exist; link() never replaces.
        if (::linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, file.target.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        if (errno != EEXIST) return errno;
        const std::string prefix = FolderOf(file.target) + "/.granulon-" + std::to_string(::getpid()) + "-";
        for (;;) {
            TRegisteredName name(prefix + std::to_string(linkCounter++));
            if (::linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, name.data(), AT_SYMLINK_FOLLOW) != 0) {
                if (errno == EEXIST) continue;
                return errno;
            }
            if (::rename(name.data(), file.target.c_str()) != 0) {
                const int error = errno;
                ::unlink(name.data());
                return error;
            }
            return 0;
        }
    }
};

TFileGroupWriter::TFileGroupWriter() : state_(std::make_unique<TState>()) {}

TFileGroupWriter::~TFileGroupWriter() {
    for (TState::TPending& file : state_->pending) TState::Discard(file);
}

void TFileGroupWriter::Add(std::size_t tag, const std::string& fileName, std::span<const std::uint8_t> bytes) {
    mode_t mode = NewFileMode();
    const struct stat* owner = nullptr;
    struct stat link {};
    if (::lstat(fileName.c_str(), &link) == 0) {
        struct stat target = link;
        const bool reached = !S_ISLNK(link.st_mode) || ::stat(fileName.c_str(), &target) == 0;
        const bool stream = S_ISLNK(link.st_mode) && reached && S_ISREG(target.st_mode) && IsStandardStream(target);
        if (reached && ((!S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode)) || stream)) {
            WriteInto(fileName, bytes);
            return;
        }
        if (S_ISDIR(link.st_mode)) FailWrite(fileName, EISDIR);
        if (S_ISREG(link.st_mode)) {
            // The bytes come from a picture: no setuid, setgid or sticky bit
            // carries over to them.
            mode = link.st_mode & 0777;
            owner = &link;
        }
    }

    TState::TPending file;
    file.tag = tag;
    file.target = fileName;
    TUndoUnlessKept guard([&file] { TState::Discard(file); });
    const std::string folder = FolderOf(fileName);
    if (CanLinkUnnamedFiles()) file.fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (file.fd < 0) {
        // A file system without unnamed files: a hidden name, removed on
        // failure and on SIGINT or SIGTERM.
        file.name = std::make_unique<TRegisteredName>(folder + "/.granulon-XXXXXX");
        file.fd = ::mkostemp(file.name->data(), O_CLOEXEC);
        if (file.fd < 0) {
            const int error = errno;
            file.name.reset();
            FailWrite(fileName, error);
        }
    }
    // Ownership first: changing it may clear mode bits. Keeping the owner
    // takes privilege; keeping the group may be allowed where the owner is
    // not. When neither is, the new file is the user's, as cp's copy would be.
    if (owner && ::fchown(file.fd, owner->st_uid, owner->st_gid) != 0 &&
        ::fchown(file.fd, static_cast<uid_t>(-1), owner->st_gid) != 0) {
    }
    if (::fchmod(file.fd, mode) != 0) FailWrite(fileName, errno);
    if (const std::string failure = WriteAll(file.fd, bytes); !failure.empty()) ThrowWriteError(fileName, failure);
    struct stat written {};
    if (::fstat(file.fd, &written) != 0) FailWrite(fileName, errno);
    file.device = written.st_dev;

    state_->pending.push_back(std::move(file));
    guard.Keep();
    state_->bytes += bytes.size();
}

bool TFileGroupWriter::Full() const { return state_->pending.size() >= GroupFiles() || state_->bytes >= kGroupBytes; }

std::vector<TFileGroupWriter::TFailure> TFileGroupWriter::Commit() {
    std::vector<TFailure> failures;
    std::vector<TState::TPending>& pending = state_->pending;
    // One flush per file system for the whole group; a lone file needs only
    // its own.
    std::map<dev_t, int> flushErrors;
    if (pending.size() == 1) {
        flushErrors[pending[0].device] = ::fsync(pending[0].fd) == 0 ? 0 : errno;
    } else {
        for (const TState::TPending& file : pending)
            if (!flushErrors.contains(file.device)) flushErrors[file.device] = SyncFileSystem(file.fd) == 0 ? 0 : errno;
    }
    for (TState::TPending& file : pending) {
        int error = flushErrors[file.device];
        if (error == 0) error = state_->Place(file);
        if (error == 0) state_->folders.insert(FolderOf(file.target));
        else failures.push_back({file.tag, WriteFailure(file.target, Reason(error))});
        TState::Discard(file);
    }
    pending.clear();
    state_->bytes = 0;
    return failures;
}

void TFileGroupWriter::Finish() {
    std::set<std::string> folders = std::move(state_->folders);
    state_->folders.clear();
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) FailWrite(folder, errno);
        // Some file systems cannot flush a folder (EINVAL); their entries
        // are as durable as they get.
        const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
        ::close(fd);
        if (error != 0) FailWrite(folder, error);
    }
}

namespace {

// The standard streams the program was started without, now on /dev/null.
bool gClosedAtStart[3] = {};

}  // namespace

int PrepareStandardStreams() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one, as the ones below are open.
        const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened < 0) return errno;
        gClosedAtStart[descriptor] = true;
    }
    ::signal(SIGPIPE, SIG_IGN);
    return 0;
}

TTransfer WriteStandardOutputOnce(std::span<const std::uint8_t> bytes) {
    if (gClosedAtStart[STDOUT_FILENO]) return {0, Reason(EBADF)};
    return WriteOnce(STDOUT_FILENO, bytes);
}

TTransfer ReadStandardInputOnce(std::span<std::uint8_t> into) {
    if (gClosedAtStart[STDIN_FILENO]) return {0, Reason(EBADF)};
    ssize_t n;
    do n = ::read(STDIN_FILENO, into.data(), into.size());
    while (n < 0 && errno == EINTR);
    return Transferred(n);
}

std::unique_ptr<TByteSource> OpenFileSource(const std::string& fileName) {
    // Non-blocking so that a named pipe given as a picture cannot stall the
    // program; only regular files are pictures.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    std::string cause;
    if (fd < 0 || ::fstat(fd, &info) != 0) cause = Reason(errno);
    else if (S_ISDIR(info.st_mode)) cause = Reason(EISDIR);
    else if (!S_ISREG(info.st_mode)) cause = Tr("not a regular file");
    if (!cause.empty()) {
        if (fd >= 0) ::close(fd);
        ThrowOpenError(fileName, cause);
    }
    return std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(info.st_size), fileName);
}

std::string ProgramFileName() {
    std::vector<char> path(4096);
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return {};
    return std::string(path.data(), static_cast<std::size_t>(n));
}

bool IsFolder(const std::string& name) {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

extern "C" char** environ;

std::optional<std::string> ProgramOutput(const std::string& program, const std::vector<std::string>& arguments,
                                         std::size_t limit) {
#ifdef __EMSCRIPTEN__
    static_cast<void>(program);
    static_cast<void>(arguments);
    static_cast<void>(limit);
    return std::nullopt;
#else
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int started = ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    std::string output;
    if (started == 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            output.append(buffer, std::min(static_cast<std::size_t>(n), limit - std::min(limit, output.size())));
        }
    }
    ::close(pipe[0]);
    if (started != 0) return std::nullopt;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
#endif
}

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

void RemoveTemporaryFilesOnSignals() {
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction action {
        }, previous{};
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        action.sa_handler = RemoveTemporaryFilesAndEnd;
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        ::sigaction(signal, &action, nullptr);
    }
}

void WithoutCleanupSignals(const std::function<void()>& start) {
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    start();
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace granulon
