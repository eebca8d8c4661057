// granulon-bin: the program's conversion for build scripts. Each input is
// loaded, reduced and packed exactly as Make BIN File does, and written next
// to it with the extension ".bin".
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "Batch.h"
#include "Exceptions.h"
#include "Files.h"
#include "Messages.h"
#include "Options.h"

#ifndef GRANULON_VERSION
#error "GRANULON_VERSION must come from the build"
#endif

namespace {

// Standard output that cannot be written (a full device) fails the run.
int Print(const std::string& text) {
    try {
        granulon::WriteStandardOutput(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        return 0;
    } catch (const std::exception& error) {
        std::cerr << granulon::cli::MessageLine(granulon::AddFullStop(error.what()));
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace granulon;
    // Before anything opens a file, and so before the catalogue.
    const int streams = PrepareStandardStreams();
    cli::UseTheLocalesLanguage();
    if (streams != 0) {
        std::cerr << cli::MessageLine(AddFullStop(Message("cannot open %s: %s", "/dev/null", SystemReason(streams))));
        return 1;
    }
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const cli::TParseResult parsed = cli::ParseOptions(static_cast<int>(arguments.size()), pointers.data());
    const cli::TOptions& options = parsed.Options;
    if (options.Help) return Print(cli::HelpText());
    if (options.Version) return Print(std::string("granulon-bin ") + GRANULON_VERSION + '\n');
    if (options.ListTargets) return Print(cli::TargetsText());
    if (!parsed.Error.empty()) {
        std::cerr << cli::MessageLine(parsed.Error) << cli::UsageText();
        return 2;
    }
    RemoveTemporaryFilesOnSignals();
    return cli::ConvertAll(options);
}
