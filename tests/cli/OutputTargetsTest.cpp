// Where granulon-bin's bytes go: standard streams, devices, FIFOs, links,
// replaced files, and what a signal leaves behind.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "CliSupport.h"

namespace granulon::test {
namespace {

namespace fs = std::filesystem;

class OutputTargets : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        WriteBmp("pic.bmp", WorkedExampleBitmap());
    }
    bool NoTemporaryFileLeft() const {
        for (const std::string& name : Listing())
            if (name.rfind(".granulon", 0) == 0) return false;
        return true;
    }
};

const Bytes kFourShades = {0x8B, 0xB5};  // the worked example's planes
const Bytes kBw = {0xB5};

TEST_F(OutputTargets, StandardStreams) {
    const std::string four(kFourShades.begin(), kFourShades.end()), bw(kBw.begin(), kBw.end());
    struct Case {
        Args args;
        const char* stdinFile;
        std::string out;      // what standard output must hold
        const char* written;  // the one file that must appear, or none
    } cases[] = {
        {{"-o", "-", "pic.bmp"}, "", four, nullptr},
        {{"--bw", "-o", "-", "pic.bmp"}, "", bw, nullptr},
        {{"-"}, "pic.bmp", four, nullptr},
        {{"-", "-o", "from-stdin.bin"}, "pic.bmp", "", "from-stdin.bin"},
        {{"-o", "/dev/stdout", "pic.bmp"}, "", four, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto before = Listing();
        const RunResult run = Run(c.args, c.stdinFile);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, c.out);
        auto after = Listing();
        if (c.written) {
            EXPECT_EQ(ReadBytes(c.written), kFourShades);
            fs::remove(Path(c.written));
            after = Listing();
        }
        EXPECT_EQ(after, before);
    }
    // A picture on standard input that is not one, and an empty one.
    WriteBytes("empty", {});
    const RunResult empty = Run({"-"}, "empty");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err.rfind("granulon-bin: -: ", 0), 0u) << empty.err;
}

// A standard output that cannot be written: a full device, a pipe nobody
// reads any more, none at all. The run goes on, writes every other output
// whole, says why in one line and ends with status 1, never by a signal; no
// file takes the missing stream's place.
TEST_F(OutputTargets, AStandardOutputThatCannotBeWrittenFailsTheRunAlone) {
    WriteBmp("second.bmp", WorkedExampleBitmap());
    ASSERT_EQ(Run({"--preview", "reference.bmp", "-o", "reference.bin", "pic.bmp"}).status, 0);
    const Bytes preview = ReadBytes("reference.bmp");
    const struct {
        std::string stdoutPath;
        int error;
    } outputs[] = {{"/dev/full", ENOSPC}, {kPipeNobodyReads, EPIPE}, {kClosedStream, EBADF}};
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.stdoutPath);
        const auto expectOneLine = [&](const RunResult& run, const std::string& start) {
            EXPECT_EQ(run.status, 1) << "signal " << run.signal;
            EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
            EXPECT_NE(run.err.find(std::strerror(output.error)), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        };
        for (const Args& args : {Args{"--help"}, Args{"--version"}})
            expectOneLine(Run(args, "", output.stdoutPath), "granulon-bin: ");

        expectOneLine(Run({"-j1", "pic.bmp", "-", "second.bmp"}, "pic.bmp", output.stdoutPath), "granulon-bin: -: ");
        EXPECT_EQ(ReadBytes("pic.bin"), kFourShades);
        EXPECT_EQ(ReadBytes("second.bin"), kFourShades);

        expectOneLine(Run({"--preview", "p.bmp", "-o", "-", "pic.bmp"}, "", output.stdoutPath),
                      "granulon-bin: pic.bmp: ");
        EXPECT_EQ(ReadBytes("p.bmp"), preview);
        EXPECT_TRUE(NoTemporaryFileLeft());
        for (const char* name : {"pic.bin", "second.bin", "p.bmp"}) fs::remove(Path(name));
    }
}

// Started without standard input or standard error, the run reads no file in
// place of the one and writes none in place of the other.
TEST_F(OutputTargets, MissingStandardStreamsTakeNoFilesPlace) {
    WriteBmp("second.bmp", WorkedExampleBitmap());
    const auto names = [&] {
        std::vector<std::string> listing = Listing();
        std::erase(listing, "pic.bmp");
        std::erase(listing, "second.bmp");
        return listing;
    };
    struct Case {
        const char* name;
        Args args;
        std::string in, out, err;
        const char* message;  // the one line on standard error, when it can be read
    } cases[] = {
        {"Input", {"-j1", "pic.bmp", "-", "second.bmp"}, kClosedStream, "", "", "granulon-bin: -: "},
        {"Error", {"-j1", "pic.bmp", "missing.bmp", "second.bmp"}, "", "", kClosedStream, nullptr},
        {"All three", {"-j1", "pic.bmp", "-", "second.bmp"}, kClosedStream, kClosedStream, kClosedStream, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = Run(c.args, c.in, c.out, c.err);
        EXPECT_EQ(run.status, 1) << "signal " << run.signal;
        if (c.message) {
            EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
            EXPECT_NE(run.err.find(std::strerror(EBADF)), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        EXPECT_EQ(names(), (std::vector<std::string>{"pic.bin", "second.bin"}));
        EXPECT_EQ(ReadBytes("pic.bin"), kFourShades);
        EXPECT_EQ(ReadBytes("second.bin"), kFourShades);
        fs::remove(Path("pic.bin"));
        fs::remove(Path("second.bin"));
    }
}

// A device or FIFO is written into, never replaced; a link is replaced, and
// what it pointed to is left as it was, unless it leads to a device.
TEST_F(OutputTargets, DevicesFifosAndLinks) {
    const Bytes old = {'o', 'l', 'd'};
    struct Case {
        const char* name;
        const char* output;
        std::function<void()> prepare;
        std::function<void()> check;
    } cases[] = {
        {"Device", "/dev/null", [] {}, [] { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},
        {"LinkToDevice", "null.bin", [&] { fs::create_symlink("/dev/null", Path("null.bin")); },
         [&] { EXPECT_TRUE(fs::is_symlink(Path("null.bin"))); }},
        {"LinkToFile", "link.bin",
         [&] {
             WriteBytes("target.dat", old);
             fs::create_symlink("target.dat", Path("link.bin"));
         },
         [&] {
             EXPECT_FALSE(fs::is_symlink(Path("link.bin")));
             EXPECT_EQ(ReadBytes("link.bin"), kFourShades);
             EXPECT_EQ(ReadBytes("target.dat"), old);
         }},
        {"DanglingLink", "dangling.bin", [&] { fs::create_symlink("nowhere.dat", Path("dangling.bin")); },
         [&] {
             EXPECT_FALSE(fs::is_symlink(Path("dangling.bin")));
             EXPECT_EQ(ReadBytes("dangling.bin"), kFourShades);
             EXPECT_FALSE(fs::exists(Path("nowhere.dat")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const RunResult run = Run({"-o", c.output, "pic.bmp"});
        EXPECT_EQ(run.status, 0) << run.err;
        c.check();
        EXPECT_TRUE(NoTemporaryFileLeft());
    }

    // A FIFO: a reader on the other end gets the bytes, and it stays a FIFO.
    ASSERT_EQ(::mkfifo(Path("fifo.bin").c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] {
        std::ifstream in(Path("fifo.bin"), std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    const RunResult run = Run({"-o", "fifo.bin", "pic.bmp"});
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(received, std::string(kFourShades.begin(), kFourShades.end()));
    EXPECT_TRUE(fs::is_fifo(Path("fifo.bin")));
}

// The picture's bytes never become setuid, setgid or sticky; the other
// permission bits, and the owner where the process may set it, stay.
TEST_F(OutputTargets, AReplacedFileKeepsItsPermissionsButNoSpecialBits) {
    const struct {
        mode_t before, after;
    } cases[] = {{04755, 0755}, {02640, 0640}, {01600, 0600}, {07777, 0777}, {0604, 0604}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        WriteBytes("pic.bin", {1});
        ASSERT_EQ(::chmod(Path("pic.bin").c_str(), c.before), 0);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(Path("pic.bin").c_str(), 4242, 4343), 0);
        }
        const RunResult run = Run({"pic.bmp"});
        EXPECT_EQ(run.status, 0) << run.err;
        struct stat status {};
        ASSERT_EQ(::stat(Path("pic.bin").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.after);
        if (root) {
            EXPECT_EQ(status.st_uid, 4242u);
            EXPECT_EQ(status.st_gid, 4343u);
        }
        EXPECT_EQ(ReadBytes("pic.bin"), kFourShades);
    }
}

// Stopped at any moment of a big write, the run leaves no temporary file,
// and the earlier .bin is either untouched or whole.
TEST_F(OutputTargets, ASignalLeavesNoTemporaryFile) {
    WriteBmp("big.bmp", NoiseBitmap(2048, 2048, 3));
    const Bytes old = {'o', 'l', 'd'};
    const std::size_t newSize = 2 * 2048 / 8 * 2048;
    int stoppedEarly = 0;
    for (const int signal : {SIGTERM, SIGINT}) {
        for (int delayMs = 0; delayMs <= 300; delayMs += 20) {
            SCOPED_TRACE(std::to_string(signal) + " after " + std::to_string(delayMs) + " ms");
            WriteBytes("big.bin", old);
            fs::remove(Path("preview.bmp"));
            const pid_t pid = Start({"--preview", "preview.bmp", "big.bmp"});
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            ::kill(pid, signal);
            const RunResult run = Wait(pid);
            if (run.signal != 0) {
                EXPECT_EQ(run.signal, signal);
                ++stoppedEarly;
            } else {
                EXPECT_EQ(run.status, 0) << run.err;
            }
            EXPECT_TRUE(NoTemporaryFileLeft());
            const Bytes now = ReadBytes("big.bin");
            EXPECT_TRUE(now == old || now.size() == newSize) << now.size();
        }
    }
    EXPECT_GT(stoppedEarly, 0) << "no signal came before the end of the run";
}

}  // namespace
}  // namespace granulon::test
