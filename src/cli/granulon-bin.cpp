// granulon-bin: the program's conversion for build scripts. Each input is
// loaded, reduced and packed exactly as Make BIN File does, and written next
// to it with the extension ".bin".
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "BinConversion.h"
#include "BinFormat.h"
#include "BmpWriter.h"
#include "Exceptions.h"
#include "Files.h"
#include "Options.h"
#include "SystemFiles.h"

#ifndef GRANULON_VERSION
#error "GRANULON_VERSION must come from the build"
#endif

namespace {

using namespace granulon;

constexpr const char* kProgram = "granulon-bin";

// A refusal of one input, raised before anything is read or written.
class ERefused : public Exception {
public:
    using Exception::Exception;
};

std::filesystem::path Normalized(const std::string& name) {
    // weakly_canonical leaves a relative name relative when not even its
    // first part exists, so the name is made absolute first.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error).lexically_normal();
    std::filesystem::path path = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute : path;
}

// Two names reach the same file when, both existing, they share device and
// inode (hard links, symbolic links, "./x" and "x"), or when their resolved
// paths are equal (names of files that do not exist yet).
bool SameFile(const std::string& a, const std::string& b) {
    const std::optional<os::FileIdentity> identityA = os::IdentityOf(a), identityB = os::IdentityOf(b);
    if (identityA && identityB) return *identityA == *identityB;
    return Normalized(a) == Normalized(b);
}

void CheckOutputs(const std::string& binName, const std::string& previewName,
                  const std::vector<std::string>& inputs) {
    // Any input of the run, not only this one: "granulon-bin a.bmp a.bin"
    // must not overwrite a.bin before it is looked at.
    for (const std::string& input : inputs) {
        if (SameFile(binName, input))
            throw ERefused("the output " + binName + " would replace the input " + input);
        if (!previewName.empty() && SameFile(previewName, input))
            throw ERefused("the preview " + previewName + " would replace the input " + input);
    }
    if (!previewName.empty() && SameFile(previewName, binName))
        throw ERefused("the preview " + previewName + " and the output " + binName +
                       " are the same file");
}

// `written` holds the .bin files this run has written so far: two inputs
// that differ only in their extension must not have the second's output
// silently replace the first's.
void ConvertOne(const std::string& input, const cli::TOptions& options, std::vector<std::string>& written) {
    const std::string binName =
        options.Output.empty() ? ChangeFileExt(input, ".bin") : options.Output;
    CheckOutputs(binName, options.Preview, options.Inputs);
    for (const std::string& earlier : written)
        if (SameFile(binName, earlier))
            throw ERefused("the output " + binName + " was already written for another input of this run");

    const TBinConversion converted = ConvertPictureFile(input, options.Settings);
    if (!options.Preview.empty()) SaveBitmapToFile(converted.Reduced, options.Preview);
    if (!converted.WidthAccepted) throw Exception(kWidthNotMultipleOf8);
    WriteFileAtomically(binName, std::span<const std::uint8_t>(converted.Bin));
    written.push_back(binName);
}

}  // namespace

int main(int argc, char** argv) {
    const cli::TParseResult parsed = cli::ParseOptions(argc, argv);
    const cli::TOptions& options = parsed.Options;
    if (options.Help) {
        std::cout << cli::HelpText();
        return 0;
    }
    if (options.Version) {
        std::cout << kProgram << ' ' << GRANULON_VERSION << '\n';
        return 0;
    }
    if (!parsed.Error.empty()) {
        std::cerr << kProgram << ": " << parsed.Error << '\n' << cli::UsageText();
        return 2;
    }

    int status = 0;
    std::vector<std::string> written;
    for (const std::string& input : options.Inputs) {
        try {
            ConvertOne(input, options, written);
        } catch (const std::bad_alloc&) {
            std::cerr << kProgram << ": " << input << ": not enough memory\n";
            status = 1;
        } catch (const std::exception& error) {
            std::cerr << kProgram << ": " << input << ": " << AddFullStop(error.what()) << '\n';
            status = 1;
        }
    }
    return status;
}
