#pragma once
// Running the built granulon-bin in a scratch folder.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Bitmap.h"
#include "TestSupport.h"

namespace granulon::test {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;  // the exit status, or -1 when the process did not exit normally
    std::string out, err;
};

// A fresh folder per test, removed afterwards. The program runs with it as
// its working folder, so tests name files as a build script would.
class ScratchTest : public ::testing::Test {
protected:
    ScratchTest();

    fs::path Path(const std::string& name) const { return dir_ / name; }
    RunResult Run(const std::vector<std::string>& args) const;
    // The names in the scratch folder, sorted.
    std::vector<std::string> Listing() const;

    void WriteBmp(const std::string& name, const TBitmap& bitmap) const;
    void WriteBytes(const std::string& name, const Bytes& bytes) const;
    Bytes ReadBytes(const std::string& name) const;

    ScratchFolder scratch_;
    fs::path dir_;
    fs::path logs_;  // the program's output streams, kept out of the listing
};

}  // namespace granulon::test
