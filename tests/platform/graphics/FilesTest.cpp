/*
 * Checks two file helpers: ChangeFileExt on a table of names, and WriteFileAtomically against real
 * folders on disk. The write tests share a fixture that gives each one an empty folder under the
 * system's temporary directory and deletes it afterwards. They judge a write from outside, by the
 * target's bytes, by the error raised and by the number of entries in the folder, which would show
 * a leftover temporary file. The cases built on permissions, a size limit or a child process are
 * compiled for POSIX only.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <csignal>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "Exceptions.h"
#include "Files.h"

using namespace granulon;
namespace fs = std::filesystem;

TEST(ChangeFileExt, ReplacesOnlyTheFileNamesExtension) {
    // Only a dot after the last slash counts: in "old.pics/logo" the dot belongs to the folder, so
    // ".bin" is appended. A name that begins with its only dot is all extension, so ".hidden"
    // becomes ".bin".
    const std::pair<const char*, const char*> cases[] = {
        {"logo.bmp", "logo.bin"},
        {"logo", "logo.bin"},
        {"logo.bin", "logo.bin"},
        {"logo.BMP", "logo.bin"},
        {"old.pics/logo", "old.pics/logo.bin"},
        {"old.pics/logo.bmp", "old.pics/logo.bin"},
        {"/home/me/a.b.c", "/home/me/a.b.bin"},
        {"/home/me/.hidden", "/home/me/.bin"},
        {"logo.", "logo.bin"},
        {"", ".bin"},
        {"dir/", "dir/.bin"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ChangeFileExt(in, ".bin"), out) << in;
}

namespace {

class WriteFileAtomicallyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep apart tests that run at the same time in several
        // processes.
        dir_ = fs::temp_directory_path() /
               ("granulon-files-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // A test may end with the folder still read-only; its entries can't be deleted until write
        // permission is back.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    static std::vector<std::uint8_t> Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file when the function returns.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    }
    // Counts direct entries only: a folder counts as one, whatever it holds.
    std::size_t EntriesIn(const fs::path& p) const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(p), fs::directory_iterator()));
    }
    fs::path dir_;
};

}  // namespace

TEST_F(WriteFileAtomicallyTest, WritesTheWholeBufferAndReplacesAnEarlierFile) {
    const fs::path target = dir_ / "logo.bin";
    Write(target, std::vector<std::uint8_t>(1000, 7));
    std::vector<std::uint8_t> bytes(3 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
    WriteFileAtomically(target.string(), bytes);
    EXPECT_EQ(Read(target), bytes);
    EXPECT_EQ(EntriesIn(dir_), 1u) << "no temporary file is left behind";
}

TEST_F(WriteFileAtomicallyTest, AnEmptyBufferGivesAnEmptyFile) {
    const fs::path target = dir_ / "empty.bin";
    WriteFileAtomically(target.string(), {});
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(WriteFileAtomicallyTest, AMissingFolderIsReportedWithTheNameAndReason) {
    const fs::path target = dir_ / "no-such-folder" / "logo.bin";
    try {
        WriteFileAtomically(target.string(), std::vector<std::uint8_t>{1, 2, 3});
        FAIL() << "no error raised";
    } catch (const EWriteError& e) {
        EXPECT_NE(e.Message().find(target.string()), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("No such file or directory"), std::string::npos) << e.Message();
    }
}

// POSIX permissions, limits and processes; the Windows side has its own cases.
#ifndef _WIN32
TEST_F(WriteFileAtomicallyTest, AReadOnlyFolderLeavesTheEarlierFileIntact) {
    if (::geteuid() == 0) {
        // root writes anywhere; prove the same path with a target that is a folder instead.
        const fs::path target = dir_ / "logo.bin";
        // The entry inside keeps the target from being an empty folder, which makes it impossible
        // to replace with a file, even for root.
        fs::create_directories(target / "inside");
        EXPECT_THROW(WriteFileAtomically(target.string(), std::vector<std::uint8_t>{1}), EWriteError);
        EXPECT_TRUE(fs::is_directory(target / "inside"));
        EXPECT_EQ(EntriesIn(dir_), 1u) << "the temporary file is removed";
        return;
    }
    const fs::path target = dir_ / "logo.bin";
    const std::vector<std::uint8_t> earlier = {9, 8, 7};
    Write(target, earlier);
    // Without write permission on the folder no entry can be created or renamed in it, while
    // logo.bin itself stays readable.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(WriteFileAtomically(target.string(), std::vector<std::uint8_t>{1, 2, 3}), EWriteError);
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(Read(target), earlier);
}

TEST_F(WriteFileAtomicallyTest, AFullDiskLeavesTheEarlierFileIntact) {
    // A file size limit makes the write stop short the way a full disk does.
    const fs::path target = dir_ / "logo.bin";
    const std::vector<std::uint8_t> earlier = {1, 2, 3, 4};
    Write(target, earlier);
    // The size limit applies to a whole process, so a child takes it on and the test process keeps
    // its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 4096 bytes run into the limit of 1024. SIGXFSZ has to be ignored, or the signal would
        // kill the child before the write could report an error.
        struct rlimit limit {1024, 1024};
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WriteFileAtomically(target.string(), std::vector<std::uint8_t>(4096, 0xEE));
        } catch (const EWriteError&) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal fails here too, not only one that exits with 1.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the short write is reported";
    EXPECT_EQ(Read(target), earlier);
    EXPECT_EQ(EntriesIn(dir_), 1u);
}

TEST_F(WriteFileAtomicallyTest, AReplacedFileKeepsItsPermissions) {
    const fs::path target = dir_ / "logo.bin";
    Write(target, {1});
    // Mode 0640 differs from the 0644 a new file gets under umask 022, so there it must have been
    // carried over from the replaced file.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFileAtomically(target.string(), std::vector<std::uint8_t>{2});
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
#endif
