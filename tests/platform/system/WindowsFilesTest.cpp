// What only Windows has: drive letters and backslashes in names, names
// beyond the ANSI code page, read-only files, named pipes and devices. The
// shared tests cover everything else on both systems.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "ByteSource.h"
#include "Exceptions.h"
#include "Files.h"
#include "Picture.h"
#include "TestSupport.h"

using namespace granulon;
namespace fs = std::filesystem;

namespace {

// Copies the char8_t text byte by byte into a plain std::string, the form the tested functions
// take. path.string() would go through the ANSI code page on Windows and could not carry every
// name.
std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

class WindowsFiles : public ::testing::Test {
protected:
    // Returns wide names, so a comparison needs no code page. The directory order is unspecified,
    // so the tests compare at most one name or just the count.
    std::vector<std::wstring> Entries() const {
        std::vector<std::wstring> names;
        for (const auto& entry : fs::directory_iterator(scratch_.Path()))
            names.push_back(entry.path().filename().wstring());
        return names;
    }
    test::ScratchFolder scratch_;
    // Built from scratch_ and so declared after it: members are initialised in declaration order.
    const std::string dir_ = Utf8(scratch_.Path());
};

}  // namespace

// A dot starts an extension only after the last backslash, slash or colon. In "C:\pics.d\logo" the
// dot belongs to the folder, so ".bin" is appended and the extension is empty; in "C:.bmp" the dot
// follows the colon directly and still counts.
TEST(WindowsNames, BackslashSlashAndDriveColonEndTheFolderPart) {
    const struct {
        const char* name;
        const char* bin;
        const char* extension;
    } cases[] = {
        {"C:\\pics\\logo.bmp", "C:\\pics\\logo.bin", "bmp"},
        {"C:\\pics.d\\logo", "C:\\pics.d\\logo.bin", ""},
        {"C:/pics.d/logo.BMP", "C:/pics.d/logo.bin", "BMP"},
        {"pics.d/sub\\logo", "pics.d/sub\\logo.bin", ""},
        {"pics\\sub.d/logo", "pics\\sub.d/logo.bin", ""},
        {"C:logo.bmp", "C:logo.bin", "bmp"},
        {"C:.bmp", "C:.bin", "bmp"},
        {"D:", "D:.bin", ""},
        {"\\\\server\\share.d\\logo", "\\\\server\\share.d\\logo.bin", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChangeFileExt(c.name, ".bin"), c.bin) << c.name;
        EXPECT_EQ(GraphicExtension(c.name), c.extension) << c.name;
    }
}

TEST_F(WindowsFiles, ANameBeyondTheCodePageIsWrittenAndReadAsUtf8) {
    // The UTF-8 bytes are spelled out, so the name does not depend on the encoding of the source.
    // A hex escape runs on while hex digits follow; here "t", "-" and "." end it.
    const std::string name = dir_ + "\\\xC3\xA9t\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC.bin";  // "été-日本.bin"
    WriteFileAtomically(name, std::vector<std::uint8_t>{1, 2, 3});
    // Read back as UTF-16, the name shows that the bytes were taken as UTF-8; read through a code
    // page, each byte could have become a character of its own.
    EXPECT_EQ(Entries(), std::vector<std::wstring>{L"\u00E9t\u00E9-\u65E5\u672C.bin"});
    const auto source = OpenFileSource(name);
    std::vector<std::uint8_t> bytes(3);
    EXPECT_EQ(source->ReadAt(0, bytes), 3u);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(FileIdentity(name), FileIdentity(dir_ + "/\xC3\xA9t\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC.bin"));
}

// The attribute is set after the first write and must survive the second. It is cleared at the end
// because DeleteFile refuses a read-only file.
TEST_F(WindowsFiles, AReadOnlyTargetIsReplacedAndStaysReadOnly) {
    const std::string name = dir_ + "\\logo.bin";
    WriteFileAtomically(name, std::vector<std::uint8_t>{1});
    const std::wstring wide = (scratch_.Path() / "logo.bin").wstring();
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    WriteFileAtomically(name, std::vector<std::uint8_t>{2, 2});
    EXPECT_EQ(test::ReadBytes(scratch_.Path() / "logo.bin"), (std::vector<std::uint8_t>{2, 2}));
    EXPECT_TRUE(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Entries().size(), 1u) << "no temporary file left";
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFiles, AMissingOutputFolderIsReportedAndLeavesNothing) {
    const std::string name = dir_ + "\\no-such-folder\\logo.bin";
    try {
        WriteFileAtomically(name, std::vector<std::uint8_t>{1});
        // FAIL returns from the test body, so the check of the folder below runs only after the
        // expected error was caught.
        FAIL() << "no error raised";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Impossible d'écrire le fichier " + name + " : Aucun fichier ou dossier de ce nom");
    }
    // Neither a temporary file nor the missing folder itself has been created.
    EXPECT_TRUE(Entries().empty());
}

TEST_F(WindowsFiles, NamedPipesDevicesAndFoldersAreNotPictures) {
    // The process id keeps test programs running at the same time from using the same pipe name.
    const std::wstring pipeName = L"\\\\.\\pipe\\granulon-test-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE pipe = ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    // The pipe has to exist: an absent one would be refused as a missing file and say nothing
    // about pipes.
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    // Cutting each wchar_t to a char is exact here, because the name is plain ASCII.
    const std::string pipeUtf8(pipeName.begin(), pipeName.end());
    for (const std::string& name : {pipeUtf8, std::string("NUL"), std::string("CON"), dir_, dir_ + "\\missing.bmp"}) {
        try {
            OpenFileSource(name);
            // Not FAIL, which would return at once, skip the other names and leave the pipe handle
            // open.
            ADD_FAILURE() << name << " opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), "Impossible d'ouvrir le fichier " + name);
        }
    }
    ::CloseHandle(pipe);
}

TEST_F(WindowsFiles, OneFileHasOneIdentityWhateverItsSpelling) {
    WriteFileAtomically(dir_ + "\\Logo.bin", std::vector<std::uint8_t>{1});
    // The third pair names a file that does not exist, but its folder must.
    fs::create_directory(scratch_.Path() / "sub");
    const std::pair<std::string, std::string> same[] = {
        {dir_ + "\\Logo.bin", dir_ + "/logo.BIN"},
        {dir_ + "\\Logo.bin", dir_ + "\\sub\\..\\Logo.bin"},
        {dir_ + "\\sub\\New.bin", dir_ + "/SUB/new.bin"},  // not there yet: by folder and name
    };
    for (const auto& [a, b] : same) EXPECT_EQ(FileIdentity(a), FileIdentity(b)) << a << " " << b;
    // The same last name in another folder is another file, even though this one does not exist.
    EXPECT_NE(FileIdentity(dir_ + "\\Logo.bin"), FileIdentity(dir_ + "\\sub\\Logo.bin"));
}
