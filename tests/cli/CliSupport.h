#pragma once
// Running the built granulon-bin in a scratch folder, and building the
// pictures it is run on.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/types.h>

#include "Bitmap.h"

namespace granulon::test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct RunResult {
    int status = -1;  // the exit status, or -1 when the process did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string out, err;
};

// A fresh folder per test, removed afterwards. The program runs with it as
// its working folder, so tests name files as a build script would.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    fs::path Path(const std::string& name) const { return dir_ / name; }
    // stdinPath and stdoutPath (relative to the scratch folder, or absolute)
    // replace the empty standard input and the captured standard output.
    RunResult Run(const std::vector<std::string>& args, const std::string& stdinPath = "",
                  const std::string& stdoutPath = "") const;
    // Run in two halves, for a test that acts while the program runs.
    pid_t Start(const std::vector<std::string>& args, const std::string& stdinPath = "",
                const std::string& stdoutPath = "") const;
    RunResult Wait(pid_t pid) const;
    // The names in the scratch folder, sorted.
    std::vector<std::string> Listing() const;

    void WriteBmp(const std::string& name, const TBitmap& bitmap) const;
    void WriteBytes(const std::string& name, const Bytes& bytes) const;
    Bytes ReadBytes(const std::string& name) const;

    fs::path dir_;
    fs::path logs_;  // the program's output streams, kept out of the listing
};

using PixelFunction = std::function<TRGBQuad(int x, int y)>;
TBitmap MakeBitmap(int width, int height, const PixelFunction& pixel);
// Noise with a fixed seed: every channel value and every average occurs.
TBitmap NoiseBitmap(int width, int height, unsigned seed);

// The 8 x 1 picture whose averages are 0, 255, 100, 73, 128, 127, 170, 60.
TBitmap WorkedExampleBitmap();

}  // namespace granulon::test
