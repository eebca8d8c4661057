// Byte sources and the standard streams: what the readers above see of a
// file or a pipe, whatever sizes the system's reads come back in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "ByteSource.h"
#include "Exceptions.h"
#include "Files.h"
#include "TestSupport.h"

using namespace granulon;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Numbered(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// What a source gives for the pieces, scattered and read one at a time.
void ExpectReadsOf(TByteSource& source, const Bytes& content, std::uint64_t offset, std::vector<std::size_t> sizes,
                   const std::string& what) {
    std::vector<Bytes> buffers;
    for (std::size_t size : sizes) buffers.emplace_back(size, 0xEE);
    std::vector<std::span<std::uint8_t>> pieces(buffers.begin(), buffers.end());
    const std::uint64_t got = source.ReadScatteredAt(offset, pieces);
    const std::uint64_t available = offset < content.size() ? content.size() - offset : 0;
    std::uint64_t asked = 0;
    for (std::size_t size : sizes) asked += size;
    ASSERT_EQ(got, std::min(asked, available)) << what;
    std::uint64_t at = offset;
    for (const Bytes& buffer : buffers)
        for (std::size_t i = 0; i < buffer.size() && at < content.size(); ++i, ++at)
            ASSERT_EQ(buffer[i], content[at]) << what << " at " << at;

    Bytes one(static_cast<std::size_t>(asked), 0xEE);
    ASSERT_EQ(source.ReadAt(offset, one), std::min(asked, available)) << what;
    for (std::size_t i = 0; i < one.size() && offset + i < content.size(); ++i)
        ASSERT_EQ(one[i], content[offset + i]) << what << " at " << offset + i;
}

}  // namespace

// A file and the same bytes in memory read alike at every kind of offset:
// inside, across and past the end, in one piece and in many (more pieces
// than one system call takes, some empty).
TEST(ByteSource, FilesAndMemoryGiveTheSameBytes) {
    test::ScratchFolder scratch;
    const Bytes content = Numbered(300001);
    const fs::path name = scratch.Path() / "bytes.bin";
    test::WriteBytes(name, content);
    const auto file = OpenFileSource(name.string());
    const auto memory = MemorySource(content);
    EXPECT_EQ(file->Size(), content.size());
    EXPECT_EQ(memory->Size(), content.size());
    std::vector<std::size_t> many(3000, 100);
    many[17] = 0;
    many[2999] = 0;
    const struct {
        std::uint64_t offset;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {0, {14}},     {0, {300001}},      {299990, {5, 20}}, {1000, many},
        {300001, {1}}, {400000, {10, 10}}, {7, {0, 3, 0}},    {123, {65536, 65536, 1}},
    };
    for (const auto& c : cases)
        for (TByteSource* source : {file.get(), memory.get()})
            ExpectReadsOf(*source, content, c.offset, c.sizes,
                          (source == file.get() ? "file @" : "memory @") + std::to_string(c.offset));
}

TEST(ByteSource, FoldersAndMissingFilesDoNotOpen) {
    test::ScratchFolder scratch;
    for (const std::string& name : {scratch.Path().string(), (scratch.Path() / "missing.bmp").string()}) {
        try {
            OpenFileSource(name);
            ADD_FAILURE() << name << " opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), "Impossible d'ouvrir le fichier " + name);
        }
    }
}

namespace {

int MakePipe(int ends[2]) {
#ifdef _WIN32
    return ::_pipe(ends, 1 << 12, _O_BINARY);
#else
    return ::pipe(ends);
#endif
}

// Swaps one of the process's standard streams for a descriptor while alive.
class TStreamSwap {
public:
    TStreamSwap(int stream, int replacement) : stream_(stream), saved_(::dup(stream)) { ::dup2(replacement, stream); }
    ~TStreamSwap() {
        ::dup2(saved_, stream_);
        ::close(saved_);
    }
    TStreamSwap(const TStreamSwap&) = delete;
    TStreamSwap& operator=(const TStreamSwap&) = delete;

private:
    int stream_, saved_;
};

}  // namespace

// A pipe hands standard input over in pieces of its own size; the whole
// stream arrives, across the source's blocks.
TEST(StandardStreams, AllOfAPipeIsReadWhateverItsPieces) {
    const Bytes content = Numbered(200003);
    int ends[2];
    ASSERT_EQ(MakePipe(ends), 0);
    Bytes got;
    {
        const TStreamSwap swap(0, ends[0]);
        ::close(ends[0]);
        std::thread writer([&] {
            for (std::size_t at = 0; at < content.size(); at += 777) {
                const std::size_t n = std::min<std::size_t>(777, content.size() - at);
                if (::write(ends[1], content.data() + at, static_cast<unsigned>(n)) != static_cast<int>(n)) break;
            }
            ::close(ends[1]);
        });
        // As standard input is read: a stream source, its limit past the end.
        const auto source = StandardInputSource(std::uint64_t{1} << 30);
        got.resize(static_cast<std::size_t>(source->Size()));
        EXPECT_EQ(source->ReadAt(0, got), got.size());
        writer.join();
    }
    EXPECT_EQ(got, content);
}

TEST(StandardStreams, AllBytesGoToStandardOutput) {
    const Bytes content = Numbered(150001);
    int ends[2];
    ASSERT_EQ(MakePipe(ends), 0);
    Bytes got;
    std::thread reader([&] {
        std::uint8_t block[1000];
        for (;;) {
            const auto n = ::read(ends[0], block, sizeof block);
            if (n <= 0) break;
            got.insert(got.end(), block, block + n);
        }
        ::close(ends[0]);
    });
    std::fflush(stdout);
    {
        const TStreamSwap swap(1, ends[1]);
        ::close(ends[1]);
        WriteStandardOutput(content);
    }
    reader.join();
    EXPECT_EQ(got, content);
}

// A stream in pieces of 3 bytes, like a pipe's short reads: read where
// asked, never past its limit, kept from the last release on.
TEST(StreamSource, ReadsAsFarAsAskedUpToItsLimitAndLetsReleasedBytesGo) {
    std::vector<std::uint8_t> stream(3000000);
    for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<std::uint8_t>(i * 7 + i / 255);
    std::size_t at = 0;
    auto read = [&](std::span<std::uint8_t> into) {
        const std::size_t n = std::min({into.size(), std::size_t{3}, stream.size() - at});
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
        at += n;
        return n;
    };
    const std::uint64_t limit = 2500000;  // past the second block of 1 MiB
    const auto source = StreamSource(read, limit);
    std::vector<std::uint8_t> piece(10);
    EXPECT_EQ(source->ReadAt(1048570, piece), 10u);  // across two blocks
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), stream.begin() + 1048570));
    EXPECT_LT(at, std::size_t{3} << 20) << "read no further than the block asked for";
    EXPECT_EQ(source->ReadAt(0, piece), 10u);  // nothing released yet
    source->Release(1100000);
    EXPECT_THROW(source->ReadAt(0, piece), std::logic_error);
    EXPECT_EQ(source->ReadAt(1100000, piece), 10u);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), stream.begin() + 1100000));
    EXPECT_EQ(source->ReadAt(limit - 4, piece), 4u) << "the limit is the end";
    EXPECT_EQ(source->Size(), limit);
    EXPECT_EQ(at, limit) << "nothing read past the limit";

    at = 0;
    EXPECT_EQ(StreamSource(read, 100)->Size(), 100u);
    at = stream.size() - 5;
    EXPECT_EQ(StreamSource(read, limit)->Size(), 5u) << "a stream shorter than its limit";
}
