#pragma once
// File names, file identity, safe writing and the standard streams: the
// program's one seam to the operating system, with ByteSource.h and
// LargeMemory.h. FilesPosix.cpp and FilesWin32.cpp implement the calls to
// the system, one or the other chosen at build time; Files.cpp words the
// user's messages and holds the loops around short reads and writes
// (SystemCalls.h), so everything above is the same code on both systems.
// File names are UTF-8 everywhere; the Win32 side converts them to UTF-16,
// so any name works.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace granulon {

// Where the last part of a path, the file's own name, starts: after the
// last "/" on POSIX; after the last "\\" or "/", or a drive's colon ("C:x"),
// on Windows.
inline std::size_t NameStart(const std::string& fileName) {
#ifdef _WIN32
    const std::size_t separator = fileName.find_last_of("\\/:");
#else
    const std::size_t separator = fileName.rfind('/');
#endif
    return separator == std::string::npos ? 0 : separator + 1;
}

// Replaces the extension of the file name (from the last "." after the last
// folder separator) with extension, or appends it when there is none.
// Folders are separated as NameStart says.
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);

// What tells two names of one file apart from names of two files: device and
// inode of an existing file (hard and symbolic links, "./x" and "x" agree);
// for a name that does not exist yet, device and inode of its folder with the
// last part of the name; when not even the folder exists, the normalised
// absolute path alone.
struct TFileIdentity {
    std::uint64_t Device = 0, Inode = 0;
    std::string Name;  // last part of the name, or the whole path when Device and Inode are unknown
    bool operator==(const TFileIdentity&) const = default;
};
struct TFileIdentityHash {
    std::size_t operator()(const TFileIdentity& identity) const;
};

TFileIdentity FileIdentity(const std::string& fileName);
// The identity of the file behind an open standard stream (0: input,
// 1: output), or none when it is not a regular file.
std::optional<TFileIdentity> StreamIdentity(int descriptor);

// Writes many files, each of which is afterwards either its complete new
// content or, whatever failed and however the run ended, what it was before.
// Each file's bytes go to a temporary file in its folder (unnamed where the
// system allows, so not even a kill leaves it behind), which replaces the
// target only once the whole group is written and flushed with one shared
// flush. A target that exists and is neither a regular file, a folder nor a
// symbolic link (a device, a FIFO) is written into directly, as cp does; a
// symbolic link is replaced by the new file, its target left as it was,
// unless it leads to such a device or to a file open as one of the process's
// standard streams (/dev/stdout), which is then written into too. A replaced file keeps its permission bits
// (never setuid, setgid or sticky) and, where the process may set them, its
// owner and group.
class TFileGroupWriter {
public:
    struct TFailure {
        std::size_t Tag;
        std::string Message;
    };

    TFileGroupWriter();
    ~TFileGroupWriter();  // removes the temporary files of a group not committed
    TFileGroupWriter(const TFileGroupWriter&) = delete;
    TFileGroupWriter& operator=(const TFileGroupWriter&) = delete;

    // Writes bytes to a temporary file for fileName, or straight into a
    // device. Raises EWriteError when that fails; failures of the later
    // steps come from Commit, under tag.
    void Add(std::size_t tag, const std::string& fileName, std::span<const std::uint8_t> bytes);
    // True when the group has reached its bound in bytes or open files.
    bool Full() const;
    // Flushes the group's files and moves them over their targets.
    std::vector<TFailure> Commit();
    // Flushes the folders the committed files went to, so that their new
    // names are on disk too. Raises EWriteError when that fails.
    void Finish();

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// Writes bytes to fileName as a group of one file and finishes it. Raises
// EWriteError naming the file and the system's reason.
void WriteFileAtomically(const std::string& fileName, std::span<const std::uint8_t> bytes);

// To run first thing in a program that writes files. A standard stream the
// program was started without (descriptor 0, 1 or 2 closed) is opened on
// the null device, so that no file the program opens takes its number and
// receives what was meant for the stream; reading or writing that stream
// then fails as on a closed one. A write into a pipe nobody reads any more
// fails like any other write (EPIPE) rather than ending the process
// (SIGPIPE ignored). Returns 0, or the errno value of a failure to open the
// null device.
int PrepareStandardStreams();

// Writes bytes to standard output, byte for byte (no CR added before LF on
// Windows); raises EWriteError when that fails (a full device, a pipe nobody
// reads, a standard output the program was started without).
void WriteStandardOutput(std::span<const std::uint8_t> bytes);

// Fills the start of `into` with what standard input has next and returns
// how much: at least one byte, or 0 at its end. Raises EReadError naming
// the cause ("cannot read standard input: ..."), also when the program was
// started without it.
std::size_t ReadStandardInput(std::span<std::uint8_t> into);

bool StandardErrorIsTerminal();

// The program's arguments in UTF-8: argv itself on POSIX; on Windows the
// UTF-16 command line converted, since argv there is in the ANSI code page,
// which loses every character outside it.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The folder `relative` leads to from the running program's own folder
// ("../share/locale": what is installed beside the program's bin/), when the
// system says where the program is and that is a folder; nothing otherwise.
std::optional<std::string> FolderBesideProgram(const std::string& relative);

// What a program the PATH finds writes on its standard output (at most
// `limit` bytes), run with these arguments and no shell, so that an
// argument (a user's input) is never read as shell syntax; its standard
// input and error on the null device. Nothing when it cannot be started or
// does not exit with status 0; nothing on Windows and in the browser, where
// the programs it is asked for (fontconfig's) are not to be had.
std::optional<std::string> ProgramOutput(const std::string& program, const std::vector<std::string>& arguments,
                                         std::size_t limit = 1 << 20);

// From now on SIGINT and SIGTERM remove the named temporary files of every
// TFileGroupWriter, then end the process with the signal's usual status.
void RemoveTemporaryFilesOnSignals();
// Runs start (which starts threads) with those signals blocked, so the
// threads it starts inherit a mask that keeps the signals on this thread.
void WithoutCleanupSignals(const std::function<void()>& start);

}  // namespace granulon
