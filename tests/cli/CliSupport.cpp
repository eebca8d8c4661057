#include "CliSupport.h"

#include <algorithm>
#include <fstream>
#include <iterator>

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

ScratchTest::ScratchTest() : dir_(scratch_.Path() / "work"), logs_(scratch_.Path() / "logs") {
    fs::create_directory(dir_);
    fs::create_directory(logs_);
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
    test::WriteBytes(Path(name), bytes);
}

Bytes ScratchTest::ReadBytes(const std::string& name) const { return test::ReadBytes(Path(name)); }

}  // namespace granulon::test
