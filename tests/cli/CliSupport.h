#pragma once
// Running the built granulon-bin in a scratch folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/types.h>
#endif

#include "Bitmap.h"
#include "TestSupport.h"

namespace granulon::test {

namespace fs = std::filesystem;

#ifdef _WIN32
using ProcessId = std::intptr_t;  // a process handle
#else
using ProcessId = pid_t;
#endif

struct RunResult {
    int status = -1;  // the exit status, or -1 when the process did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string out, err;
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
    // The names in the scratch folder, sorted.
    std::vector<std::string> Listing() const;

    void WriteBmp(const std::string& name, const TBitmap& bitmap) const;
    void WriteBytes(const std::string& name, const Bytes& bytes) const;
    Bytes ReadBytes(const std::string& name) const;
    // The gray levels of a binary PGM written by --decode or by ImageMagick.
    Bytes ReadPgm(const std::string& name, int width, int height) const;

    ScratchFolder scratch_;
    fs::path dir_;
    fs::path logs_;  // the program's output streams, kept out of the listing
};

}  // namespace granulon::test
