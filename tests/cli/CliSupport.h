#pragma once
// Running the built granulon-bin in a scratch folder.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/types.h>
#endif

#include "Bitmap.h"
#include "TestSupport.h"

// AddressSanitizer reserves terabytes of address space for its shadow
// memory, so a test of behaviour under a limit on the address space cannot
// run under it.
#if defined(__SANITIZE_ADDRESS__)
#define GRANULON_UNDER_ASAN 1
#define GRANULON_SKIP_UNDER_ASAN() GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit"
#else
#define GRANULON_UNDER_ASAN 0
#define GRANULON_SKIP_UNDER_ASAN() (void)0
#endif

namespace granulon::test {

// "prlimit --as=BYTES " to start a shell command with, or nothing under
// AddressSanitizer (whose own checks then stand for the limit's).
inline std::string AddressLimit(std::uint64_t bytes) {
    return GRANULON_UNDER_ASAN ? std::string() : "prlimit --as=" + std::to_string(bytes) + " ";
}

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

// The parts one after the other: a command's options, then its inputs.
inline Args Joined(std::initializer_list<Args> parts) {
    Args all;
    for (const Args& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }
inline Bytes ToBytes(const std::string& text) { return {text.begin(), text.end()}; }

#ifdef _WIN32
using ProcessId = std::intptr_t;  // a process handle
#else
using ProcessId = pid_t;
#endif

struct RunResult {
    int status = -1;  // the exit status, or -1 when the process did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string out, err;
    long peakKiB = 0;  // the largest resident set (POSIX)
};

inline const std::string kClosedStream = "<closed>";
inline const std::string kPipeNobodyReads = "<pipe nobody reads>";

// A fresh folder per test, removed afterwards. The program runs with it as
// its working folder, so tests name files as a build script would.
class ScratchTest : public ::testing::Test {
protected:
    ScratchTest();

    fs::path Path(const std::string& name) const { return dir_ / name; }
    // stdinPath and stdoutPath (relative to the scratch folder, or absolute)
    // replace the empty standard input and the captured standard output; on
    // POSIX, kClosedStream leaves a stream closed (standard error too, with
    // stderrPath), and kPipeNobodyReads makes standard output one.
    RunResult Run(const std::vector<std::string>& args, const std::string& stdinPath = "",
                  const std::string& stdoutPath = "", const std::string& stderrPath = "") const;
    // Run in two halves, for a test that acts while the program runs.
    ProcessId Start(const std::vector<std::string>& args, const std::string& stdinPath = "",
                    const std::string& stdoutPath = "", const std::string& stderrPath = "") const;
    RunResult Wait(ProcessId process) const;
    // From now on the program runs with its address space limited to this
    // many bytes, as prlimit --as does (POSIX; 0: no limit).
    void LimitAddressSpace(std::uint64_t bytes) { addressSpace_ = bytes; }
    // The names in the scratch folder, sorted.
    std::vector<std::string> Listing() const;

    void WriteBmp(const std::string& name, const TBitmap& bitmap) const;
    void WriteBytes(const std::string& name, const Bytes& bytes) const;
    Bytes ReadBytes(const std::string& name) const;
    // The gray levels of a binary PGM written by --decode or by ImageMagick.
    Bytes ReadPgm(const std::string& name, int width, int height) const;

    // Runs the program, which must exit 0 and write nothing to standard error.
    void Succeed(const Args& args, const std::string& stdinPath = "") const {
        const RunResult run = Run(args, stdinPath);
        ASSERT_EQ(run.status, 0) << ::testing::PrintToString(args) << "\n" << run.err;
        ASSERT_EQ(run.err, "");
    }
    // A shell command run in the scratch folder; its exit status.
    int ShellHere(const std::string& command) const { return Shell("cd '" + dir_.string() + "' && " + command); }

    ScratchFolder scratch_;
    fs::path dir_;
    fs::path logs_;  // the program's output streams, kept out of the listing
    std::uint64_t addressSpace_ = 0;
};

}  // namespace granulon::test
