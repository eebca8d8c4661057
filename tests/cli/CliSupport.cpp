/*
 * Runs granulon-bin as a child process inside a scratch folder and collects its status and output,
 * with helpers to write and read the files around it. Start redirects the three standard streams
 * and launches the program, Wait blocks until it ends and then reads the captured logs, and Run is
 * the two in a row. Start and Wait exist twice, once on the Windows API and once on fork and exec.
 * The logs have fixed names, so a later Start replaces what an earlier run left there: call Wait
 * first if that output matters.
 */
#include "CliSupport.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "BmpWriter.h"

namespace granulon::test {

namespace {

// Binary mode keeps line ends as they were written. A file that cannot be opened gives an empty
// string, which is what Wait reports for a stream that was sent elsewhere.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The logs lie beside the working folder, not in it, so Listing never shows the captured streams.
ScratchTest::ScratchTest() : dir_(scratch_.Path() / "work"), logs_(scratch_.Path() / "logs") {
    fs::create_directory(dir_);
    fs::create_directory(logs_);
}

#ifdef _WIN32
namespace {

// Takes the bytes as UTF-8; a path built from plain char would be read in the system's code page
// on Windows.
std::wstring Wide(const std::string& text) {
    const std::u8string utf8(text.begin(), text.end());
    return fs::path(utf8).wstring();
}

// One argument as the C runtime splits a command line back: quoted when it
// holds a blank or a quote, backslashes doubled only before a quote.
std::wstring Quoted(const std::wstring& argument) {
    // An empty argument needs its quotes too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n + 1, the odd one escaping the quote itself: one
        // backslash and a quote come out as three backslashes and a quote. Before other characters
        // they stay as they are.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // Trailing backslashes stand before the closing quote, so they are doubled; otherwise the last
    // would escape that quote and the argument would run on into the next.
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// A cross build names the program by its path on the build machine, which
// Wine maps to a drive of its own.
std::wstring ProgramPath() {
    using DosName = wchar_t*(CDECL*)(const char*);
    // Outside Wine, kernel32 has no such function, the lookup gives null and the path is used as
    // it stands.
    if (GRANULON_BIN[0] == '/')
        if (const auto dosName = reinterpret_cast<DosName>(
                reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_dos_file_name"))))
            if (wchar_t* name = dosName(GRANULON_BIN)) {
                // Copied first, since the buffer is freed on the next line.
                std::wstring path = name;
                ::HeapFree(::GetProcessHeap(), 0, name);
                return path;
            }
    return Wide(GRANULON_BIN);
}

// The handle is marked inheritable, without which the child could not use it as a standard stream.
// Writing empties or creates the file; reading needs one that exists and otherwise gives
// INVALID_HANDLE_VALUE, which Start checks.
HANDLE OpenInherited(const fs::path& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(path.wstring().c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProcessId ScratchTest::Start(const std::vector<std::string>& args, const std::string& stdinPath,
                             const std::string& stdoutPath, const std::string&) const {
    const std::wstring program = ProgramPath();
    std::wstring commandLine = Quoted(program);
    for (const std::string& arg : args) commandLine += L" " + Quoted(Wide(arg));
    const HANDLE in = OpenInherited(stdinPath.empty() ? fs::path(L"NUL") : dir_ / Wide(stdinPath), false);
    const HANDLE out = OpenInherited(stdoutPath.empty() ? logs_ / "stdout" : dir_ / Wide(stdoutPath), true);
    const HANDLE err = OpenInherited(logs_ / "stderr", true);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const bool started = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          dir_.wstring().c_str(), &startup, &process);
    // Fetched before the handles are closed, as CloseHandle may change the last error.
    const DWORD error = started ? 0 : ::GetLastError();
    // The child holds its own inherited copies, so these are closed whether or not it started.
    for (HANDLE handle : {in, out, err})
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    if (!started) {
        ADD_FAILURE() << "granulon-bin did not start: Windows error " << error;
        return -1;
    }
    ::CloseHandle(process.hThread);
    // The process handle itself serves as the id and stays open until Wait closes it, so each
    // successful Start needs one Wait.
    return reinterpret_cast<ProcessId>(process.hProcess);
}

RunResult ScratchTest::Wait(ProcessId id) const {
    RunResult result;
    const auto process = reinterpret_cast<HANDLE>(id);
    if (id == -1) return result;
    DWORD status = 0;
    ::WaitForSingleObject(process, INFINITE);
    if (::GetExitCodeProcess(process, &status)) result.status = static_cast<int>(status);
    ::CloseHandle(process);
    result.out = Slurp(logs_ / "stdout");
    // The C runtime ends the lines of messages with CRLF on Windows.
    for (char c : Slurp(logs_ / "stderr"))
        if (c != '\r') result.err += c;
    return result;
}
#else
ProcessId ScratchTest::Start(const std::vector<std::string>& args, const std::string& stdinPath,
                             const std::string& stdoutPath, const std::string& stderrPath) const {
    const fs::path outPath = stdoutPath.empty() ? logs_ / "stdout" : dir_ / stdoutPath;
    const fs::path inPath = stdinPath.empty() ? fs::path("/dev/null") : dir_ / stdinPath;
    const fs::path errPath = stderrPath.empty() ? logs_ / "stderr" : dir_ / stderrPath;
    // Old logs are removed so that a run whose stream goes elsewhere does not report the previous
    // run's output.
    fs::remove(logs_ / "stdout");
    fs::remove(logs_ / "stderr");
    std::vector<std::string> argv0{GRANULON_BIN};
    argv0.insert(argv0.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer into argv0, which must not change or go away before execv.
    for (std::string& arg : argv0) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Each stream: a file, closed, or a pipe whose reading end is closed.
        const auto open = [](const std::string& given, const fs::path& path, int flags) {
            // -2 marks a stream to be left closed, apart from -1, which means that opening failed.
            if (given == kClosedStream) return -2;
            if (given == kPipeNobodyReads) {
                int ends[2];
                // The pipe is made in the child, so the parent holds no copy of the reading end
                // and a write fails at once instead of filling a buffer.
                if (::pipe(ends) != 0) return -1;
                ::close(ends[0]);
                return ends[1];
            }
            return ::open(path.c_str(), flags, 0644);
        };
        const int streams[3] = {open(stdinPath, inPath, O_RDONLY),
                                open(stdoutPath, outPath, O_WRONLY | O_CREAT | O_TRUNC),
                                open(stderrPath, errPath, O_WRONLY | O_CREAT | O_TRUNC)};
        // Failures leave through _exit, which runs none of the test process's exit handlers and
        // flushes none of its copied buffers. Wait then sees status 127.
        for (int descriptor = 0; descriptor < 3; ++descriptor)
            if (streams[descriptor] == -1 || (streams[descriptor] >= 0 && ::dup2(streams[descriptor], descriptor) < 0))
                ::_exit(127);
        // Once duplicated, the originals above 2 are closed, so the program does not inherit them
        // as extra descriptors.
        for (int descriptor = 0; descriptor < 3; ++descriptor) {
            if (streams[descriptor] == -2) ::close(descriptor);
            else if (streams[descriptor] > 2) ::close(streams[descriptor]);
        }
        const rlimit limit{addressSpace_, addressSpace_};
        // The limit survives exec and so binds the program, not the test process; an addressSpace_
        // of 0 sets none.
        if (::chdir(dir_.c_str()) != 0 || (addressSpace_ != 0 && ::setrlimit(RLIMIT_AS, &limit) != 0)) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

RunResult ScratchTest::Wait(ProcessId pid) const {
    RunResult result;
    int status = 0;
    rusage usage{};
    // A failed fork arrives here as -1 and gives the untouched default result. wait4 reports the
    // usage of this one child, not of all children so far.
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return result;
    // Linux keeps the peak across exec: the test process's own resident
    // set counts in, and it stays small.
    result.peakKiB = usage.ru_maxrss;
    // Either status or signal is filled in, so a test can tell an error exit from a crash.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = Slurp(logs_ / "stdout");
    result.err = Slurp(logs_ / "stderr");
    return result;
}

#endif

RunResult ScratchTest::Run(const std::vector<std::string>& args, const std::string& stdinPath,
                           const std::string& stdoutPath, const std::string& stderrPath) const {
    return Wait(Start(args, stdinPath, stdoutPath, stderrPath));
}

// Sorted because a directory iterator promises no order. Folders are listed too, but not what is
// inside them.
std::vector<std::string> ScratchTest::Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void ScratchTest::WriteBmp(const std::string& name, const TBitmap& bitmap) const {
    SaveBitmapToFile(bitmap, Path(name).string());
}

// The test:: prefix is needed: the member's own name hides the free function here and in
// ReadBytes.
void ScratchTest::WriteBytes(const std::string& name, const Bytes& bytes) const { test::WriteBytes(Path(name), bytes); }

Bytes ScratchTest::ReadBytes(const std::string& name) const { return test::ReadBytes(Path(name)); }

// Checks the exact header and returns what follows it; for 13 by 7 the header is 12 bytes. The
// early return keeps the iterators within a file that is too short. The number of pixel bytes is
// left to the caller to check.
Bytes ScratchTest::ReadPgm(const std::string& name, int width, int height) const {
    const Bytes file = ReadBytes(name);
    const std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    EXPECT_GE(file.size(), header.size()) << name;
    if (file.size() < header.size()) return {};
    EXPECT_EQ(std::string(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(header.size()), file.end());
}

}  // namespace granulon::test
