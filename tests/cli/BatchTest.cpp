// granulon-bin on many inputs: on several threads, the run is the serial one.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliSupport.h"

namespace granulon::test {
namespace {

class Batch : public ScratchTest {
protected:
    // Everything in the scratch folder, by name: bytes of files, "<dir>" for folders.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : Listing()) {
            if (std::filesystem::is_directory(Path(name))) {
                files[name] = "<dir>";
            } else {
                const Bytes bytes = ReadBytes(name);
                files[name] = std::string(bytes.begin(), bytes.end());
            }
        }
        return files;
    }

    void Clear() const {
        for (const std::string& name : Listing()) std::filesystem::remove_all(Path(name));
    }

    // A run of every kind of input in one: good pictures of many sizes, and
    // between them each way one input can fail while the others go on.
    Args PrepareMixedRun() const {
        Args inputs;
        for (int i = 0; i < 150; ++i) {
            const std::string name = "good" + std::to_string(i) + ".bmp";
            WriteBmp(name, NoiseBitmap(8 * (1 + i % 9), 1 + i % 13, static_cast<unsigned>(i)));
            inputs.push_back(name);
            switch (i % 25) {
                case 3:  // the width the format refuses
                    WriteBmp("narrow" + std::to_string(i) + ".bmp", NoiseBitmap(12, 3, 1));
                    inputs.push_back("narrow" + std::to_string(i) + ".bmp");
                    break;
                case 7:  // no such file
                    inputs.push_back("missing" + std::to_string(i) + ".bmp");
                    break;
                case 11:  // two inputs, one .bin: the second is refused
                    inputs.push_back("good" + std::to_string(i) + ".ico");
                    WriteBmp(inputs.back(), NoiseBitmap(8, 1, 2));
                    break;
                case 15:  // an output that is a folder: the write fails
                    std::filesystem::create_directory(Path("dir" + std::to_string(i) + ".bin"));
                    WriteBmp("dir" + std::to_string(i) + ".bmp", NoiseBitmap(8, 1, 2));
                    inputs.push_back("dir" + std::to_string(i) + ".bmp");
                    break;
                case 19:  // an input that is another input's output
                    WriteBytes("in" + std::to_string(i) + ".bin", {'B', 'M', 1});
                    WriteBmp("in" + std::to_string(i) + ".bmp", NoiseBitmap(8, 1, 2));
                    inputs.push_back("in" + std::to_string(i) + ".bmp");
                    inputs.push_back("in" + std::to_string(i) + ".bin");
                    break;
                case 23:  // a name that would split a message in two (Windows allows none)
#ifndef _WIN32
                    WriteBmp("line\nbreak" + std::to_string(i) + ".bmp", NoiseBitmap(12, 1, 2));
                    inputs.push_back("line\nbreak" + std::to_string(i) + ".bmp");
#endif
                    break;
            }
        }
        return inputs;
    }
};

TEST_F(Batch, ThreadsGiveTheSerialRunsMessagesStatusAndBytes) {
    const Args inputs = PrepareMixedRun();
    Args serialArgs{"-j", "1"}, parallelArgs{"--jobs=4"};
    serialArgs.insert(serialArgs.end(), inputs.begin(), inputs.end());
    parallelArgs.insert(parallelArgs.end(), inputs.begin(), inputs.end());

    const RunResult serial = Run(serialArgs);
    const auto serialFiles = Snapshot();
    EXPECT_EQ(serial.status, 1);
    // Each failing input once, in input order, one line each; no progress
    // line in a file.
    std::size_t position = 0;
    std::size_t lines = 0;
    for (const std::string& input : inputs) {
        const bool fails = input.rfind("good", 0) != 0 || input.ends_with(".ico");
        std::string shown = input;
        if (const auto newline = shown.find('\n'); newline != std::string::npos) shown.replace(newline, 1, "\\n");
        const std::size_t at = serial.err.find("granulon-bin: " + shown + ": ", position);
        EXPECT_EQ(at != std::string::npos, fails) << input << "\n" << serial.err;
        if (at != std::string::npos) {
            position = at + 1;
            ++lines;
        }
    }
    EXPECT_EQ(static_cast<std::size_t>(std::count(serial.err.begin(), serial.err.end(), '\n')), lines);
    EXPECT_EQ(serial.err.find('\r'), std::string::npos);
    for (int i = 0; i < 150; ++i) {
        // Every good input is written, before and after the failures.
        EXPECT_EQ(serialFiles.at("good" + std::to_string(i) + ".bin").size(),
                  static_cast<std::size_t>(2 * (1 + i % 9) * (1 + i % 13)));
    }
    EXPECT_EQ(serialFiles.at("in19.bin"), "BM\1");

    Clear();
    ASSERT_EQ(PrepareMixedRun(), inputs);
    const RunResult parallel = Run(parallelArgs);
    EXPECT_EQ(parallel.status, serial.status);
    EXPECT_EQ(parallel.err, serial.err);
    EXPECT_EQ(Snapshot(), serialFiles);
}

}  // namespace
}  // namespace granulon::test
