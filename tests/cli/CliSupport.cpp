#include "CliSupport.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BmpWriter.h"

namespace granulon::test {

namespace {

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

void ScratchTest::SetUp() {
    std::string pattern = (fs::path(::testing::TempDir()) / "granulon-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    dir_ = root / "work";
    logs_ = root / "logs";
    fs::create_directory(dir_);
    fs::create_directory(logs_);
}

void ScratchTest::TearDown() {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_.parent_path(), ignored);
}

pid_t ScratchTest::Start(const std::vector<std::string>& args, const std::string& stdinPath,
                         const std::string& stdoutPath) const {
    const fs::path outPath = stdoutPath.empty() ? logs_ / "stdout" : dir_ / stdoutPath;
    const fs::path inPath = stdinPath.empty() ? fs::path("/dev/null") : dir_ / stdinPath;
    const fs::path errPath = logs_ / "stderr";
    std::vector<std::string> argv0{GRANULON_BIN};
    argv0.insert(argv0.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argv0) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(dir_.c_str()) != 0)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

RunResult ScratchTest::Wait(pid_t pid) const {
    RunResult result;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return result;
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = Slurp(logs_ / "stdout");
    result.err = Slurp(logs_ / "stderr");
    return result;
}

RunResult ScratchTest::Run(const std::vector<std::string>& args, const std::string& stdinPath,
                           const std::string& stdoutPath) const {
    return Wait(Start(args, stdinPath, stdoutPath));
}

std::vector<std::string> ScratchTest::Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void ScratchTest::WriteBmp(const std::string& name, const TBitmap& bitmap) const {
    SaveBitmapToFile(bitmap, Path(name).string());
}

void ScratchTest::WriteBytes(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ScratchTest::ReadBytes(const std::string& name) const {
    const std::string text = Slurp(Path(name));
    return Bytes(text.begin(), text.end());
}

TBitmap MakeBitmap(int width, int height, const PixelFunction& pixel) {
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x, row += 3) {
            const TRGBQuad c = pixel(x, y);
            row[0] = c.Blue;
            row[1] = c.Green;
            row[2] = c.Red;
        }
    }
    return bitmap;
}

TBitmap NoiseBitmap(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    auto next = [&] { return static_cast<std::uint8_t>(byte(random)); };
    return MakeBitmap(width, height, [&](int, int) { return TRGBQuad{next(), next(), next(), 0}; });
}

TBitmap WorkedExampleBitmap() {
    // Channel bytes as (blue, green, red); the averages are the same read
    // either way round.
    static const TRGBQuad pixels[8] = {{0, 0, 0},       {255, 255, 255}, {100, 100, 100},
                                       {200, 10, 10},   {128, 128, 128}, {127, 128, 128},
                                       {255, 0, 255},   {30, 60, 90}};
    return MakeBitmap(8, 1, [](int x, int) { return pixels[x]; });
}

}  // namespace granulon::test
