/*
 * Checks how output names are derived, how a folder is located relative to the running program,
 * and how files are written and replaced. The writing tests share a fixture with a scratch folder.
 * They put earlier content in place, call the writer, then read the target back and often count
 * the folder's entries, so that a leftover temporary file shows up as one too many. Failures are
 * provoked through missing folders, permissions, a size limit or a folder that already holds the
 * target's name. The group tests follow the order Add, Commit, Finish, or stop before Commit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <csignal>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "Exceptions.h"
#include "Files.h"
#include "TestSupport.h"

using namespace granulon;
namespace fs = std::filesystem;

TEST(ChangeFileExt, ReplacesOnlyTheFileNamesExtension) {
    // The extension runs from the last dot after the last slash, so the dot in "old.pics/logo" is
    // left alone. A leading dot counts too: "/home/me/.hidden" becomes "/home/me/.bin", where
    // std::filesystem would see no extension at all. Without a dot the new extension is appended,
    // even to an empty name.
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

// The test program lies in tests/platform/system of the build tree, which
// is what the relative paths below lead to from its folder.
TEST(FolderBesideProgram, JoinsThePathToTheProgramsFolderWhenThatIsAFolder) {
#ifdef _WIN32
    const char* const program = "system_tests.exe";
#else
    // Must match the name of the built executable, which serves both as proof of the right folder
    // and as an example of something that is not a folder.
    const char* const program = "system_tests";
#endif
    const std::optional<std::string> here = FolderBesideProgram(".");
    ASSERT_TRUE(here);
    // The argument is joined as written, not normalised; the comparison further down relies on
    // that final dot.
    EXPECT_TRUE(here->ends_with("."));
    EXPECT_TRUE(fs::is_regular_file(fs::path(*here) / program)) << *here;
    const std::optional<std::string> up = FolderBesideProgram("../system");
    ASSERT_TRUE(up);
    // Dropping the dot leaves the program's folder with its separator: "/b/system/." gives
    // "/b/system/", and the expected result is "/b/system/../system".
    EXPECT_EQ(*up, here->substr(0, here->size() - 1) + "../system");
    EXPECT_TRUE(fs::equivalent(*up, *here));
    // A file beside the program, or nothing there, is no folder.
    EXPECT_FALSE(FolderBesideProgram(program));
    EXPECT_FALSE(FolderBesideProgram("../no such folder"));
}

namespace {

class WriteFileAtomicallyTest : public ::testing::Test {
protected:
    static std::vector<std::uint8_t> Read(const fs::path& p) { return test::ReadBytes(p); }
    static void Write(const fs::path& p, const std::vector<std::uint8_t>& bytes) { test::WriteBytes(p, bytes); }
    // Counts files and folders directly inside p, without descending into subfolders.
    std::size_t EntriesIn(const fs::path& p) const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(p), fs::directory_iterator()));
    }
    // Must stay declared before dir_, which is initialised from it.
    test::ScratchFolder scratch_;
    const fs::path dir_ = scratch_.Path();
};

}  // namespace

TEST_F(WriteFileAtomicallyTest, WritesTheWholeBufferAndReplacesAnEarlierFile) {
    const fs::path target = dir_ / "logo.bin";
    // The earlier content differs in length and value, so appending to it or leaving part of it
    // would be noticed.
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
    // Asserted first because file_size throws when the file is missing.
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
        // The reason is the platform's French wording, so this expects the default texts to be in
        // force.
        EXPECT_NE(e.Message().find("Aucun fichier ou dossier de ce nom"), std::string::npos) << e.Message();
    }
}

// POSIX permissions, limits and processes; the Windows side has its own cases.
#ifndef _WIN32
TEST_F(WriteFileAtomicallyTest, AReadOnlyFolderLeavesTheEarlierFileIntact) {
    if (::geteuid() == 0) {
        // root writes anywhere; prove the same path with a target that is a folder instead.
        const fs::path target = dir_ / "logo.bin";
        // A file cannot be renamed over a folder, and the entry inside makes the target non-empty
        // as well, so the failure comes at the replacement.
        fs::create_directories(target / "inside");
        EXPECT_THROW(WriteFileAtomically(target.string(), std::vector<std::uint8_t>{1}), EWriteError);
        EXPECT_TRUE(fs::is_directory(target / "inside"));
        // The one entry is the target folder itself; "inside" lies a level deeper and is not
        // counted.
        EXPECT_EQ(EntriesIn(dir_), 1u) << "the temporary file is removed";
        return;
    }
    const fs::path target = dir_ / "logo.bin";
    const std::vector<std::uint8_t> earlier = {9, 8, 7};
    Write(target, earlier);
    // Creating or renaming entries needs write permission on the folder, while logo.bin itself
    // stays writable. Overwriting it in place would therefore succeed and fail this test.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(WriteFileAtomically(target.string(), std::vector<std::uint8_t>{1, 2, 3}), EWriteError);
    // Restored so that the folder's contents can be deleted again. The check above is an EXPECT,
    // which lets the test reach this line even when it fails.
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(Read(target), earlier);
}

TEST_F(WriteFileAtomicallyTest, AFullDiskLeavesTheEarlierFileIntact) {
    // A file size limit makes the write stop short the way a full disk does.
    const fs::path target = dir_ / "logo.bin";
    const std::vector<std::uint8_t> earlier = {1, 2, 3, 4};
    Write(target, earlier);
    // The lowered limit would hold for the rest of the process's life, so a child takes it on and
    // the parent judges the result.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 1024 bytes is less than the 4096 written below. By default, passing the limit raises
        // SIGXFSZ and kills the process; with the signal ignored, the write returns an error
        // instead.
        struct rlimit limit {
            1024, 1024
        };
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child leaves through _exit so that it runs neither destructors nor the test
        // framework's shutdown on its copy of the parent's state. Status 0 means EWriteError was
        // raised, 1 that the write went through.
        try {
            WriteFileAtomically(target.string(), std::vector<std::uint8_t>(4096, 0xEE));
        } catch (const EWriteError&) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit status has meaning only after a normal exit, so a child killed by a signal fails
    // here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the short write is reported";
    EXPECT_EQ(Read(target), earlier);
    EXPECT_EQ(EntriesIn(dir_), 1u);
}

TEST_F(WriteFileAtomicallyTest, AReplacedFileKeepsItsPermissions) {
    const fs::path target = dir_ / "logo.bin";
    Write(target, {1});
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so a lost mode
    // would show.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFileAtomically(target.string(), std::vector<std::uint8_t>{2});
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Names of one file share an identity, whether the file exists or not yet;
// names of two files do not.
TEST_F(WriteFileAtomicallyTest, FileIdentityFollowsTheFileNotTheName) {
    // Both files hold the same byte, so an identity based on content would wrongly match them.
    Write(dir_ / "a.bmp", {1});
    Write(dir_ / "b.bmp", {1});
    fs::create_hard_link(dir_ / "a.bmp", dir_ / "hard.bmp");
    // The link's target is resolved from the link's own folder, not from the working directory.
    fs::create_symlink("a.bmp", dir_ / "soft.bmp");
    fs::create_directory(dir_ / "sub");
    fs::create_directory_symlink("sub", dir_ / "alias");
    const std::string d = dir_.string();
    const std::pair<std::string, std::string> same[] = {
        {d + "/a.bmp", d + "/hard.bmp"},
        {d + "/a.bmp", d + "/soft.bmp"},
        {d + "/a.bmp", d + "/./sub/../a.bmp"},
        {d + "/sub/new.bin", d + "/alias/new.bin"},      // not there yet: by folder and name
        {d + "/none/x.bin", d + "/none/../none/x.bin"},  // no folder either: by path
    };
    for (const auto& [a, b] : same) EXPECT_EQ(FileIdentity(a), FileIdentity(b)) << a << " " << b;
    const std::pair<std::string, std::string> different[] = {
        {d + "/a.bmp", d + "/b.bmp"},
        {d + "/sub/new.bin", d + "/new.bin"},
        {d + "/sub/new.bin", d + "/sub/new.bmp"},
    };
    for (const auto& [a, b] : different) EXPECT_NE(FileIdentity(a), FileIdentity(b)) << a << " " << b;
}

#endif

// One failing file of a group fails alone; the others are placed, the
// failing one's earlier content stays, and no temporary file is left.
TEST_F(WriteFileAtomicallyTest, AGroupPlacesEveryFileThatCanBeWritten) {
    Write(dir_ / "keep.bin", {9});
    // A folder under the target's name makes the Add of item 5 fail.
    fs::create_directory(dir_ / "taken.bin");
    TFileGroupWriter writer;
    for (int i = 0; i < 5; ++i)
        writer.Add(i, (dir_ / ("f" + std::to_string(i) + ".bin")).string(), std::vector<std::uint8_t>(i, 7));
    // The refusal comes from Add itself, before any commit, and the writer must still accept item
    // 6 afterwards.
    EXPECT_THROW(writer.Add(5, (dir_ / "taken.bin").string(), std::vector<std::uint8_t>{1}), EWriteError);
    writer.Add(6, (dir_ / "keep.bin").string(), std::vector<std::uint8_t>{1, 2});
    EXPECT_FALSE(writer.Full());
    // Nothing is in place before the commit.
    EXPECT_FALSE(fs::exists(dir_ / "f1.bin"));
    EXPECT_EQ(Read(dir_ / "keep.bin"), std::vector<std::uint8_t>{9});
    // The result is empty although item 5 failed, since that failure was already reported by the
    // exception.
    EXPECT_TRUE(writer.Commit().empty());
    writer.Finish();
    // File i holds i bytes, so f0.bin also covers an empty file in a group.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Read(dir_ / ("f" + std::to_string(i) + ".bin")), std::vector<std::uint8_t>(i, 7));
    EXPECT_EQ(Read(dir_ / "keep.bin"), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(EntriesIn(dir_), 7u);  // the five, keep.bin and the folder
}

TEST_F(WriteFileAtomicallyTest, AGroupNotCommittedLeavesNothing) {
    Write(dir_ / "old.bin", {9});
    {
        // The inner scope destroys the writer before the checks, with two files added and no
        // Commit. Its destruction must leave neither new.bin nor a temporary file, so old.bin
        // remains the single entry.
        TFileGroupWriter writer;
        writer.Add(0, (dir_ / "new.bin").string(), std::vector<std::uint8_t>{1});
        writer.Add(1, (dir_ / "old.bin").string(), std::vector<std::uint8_t>{1});
    }
    EXPECT_EQ(EntriesIn(dir_), 1u);
    EXPECT_EQ(Read(dir_ / "old.bin"), std::vector<std::uint8_t>{9});
}
