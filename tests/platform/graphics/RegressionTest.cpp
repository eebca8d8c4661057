// Inputs that once made a decoder misbehave (found by fuzzing), kept so that
// they keep being refused or decoded cleanly. Each file goes through exactly
// what the fuzz target runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "DecodeEverything.h"
#include "TestSupport.h"

namespace granulon::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> RegressionFiles() {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(GRANULON_REGRESSIONS_DIR, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().filename() != "README.md")
            names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FuzzRegression : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzRegression, DecodersRefuseOrDecodeCleanly) {
    const Bytes bytes = ReadBytes(fs::path(GRANULON_REGRESSIONS_DIR) / GetParam());
    DecodeEverything(bytes, kFuzzLimits);
}

INSTANTIATE_TEST_SUITE_P(Files, FuzzRegression, ::testing::ValuesIn(RegressionFiles()), FileTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegression);

}  // namespace
}  // namespace granulon::test
