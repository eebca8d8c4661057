/*
 * Turns the argument list into an exit status. The arguments are parsed once; then the first
 * request for information found is answered on standard output, a parse error is reported with
 * status 2, or the conversion of the inputs starts.
 */
#include "Program.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <span>
#include <utility>

#include "Batch.h"
#include "Exceptions.h"
#include "Files.h"
#include "Messages.h"
#include "Options.h"

#if !defined(GRANULON_VERSION) || !defined(GRANULON_WEB_PAGE)
#error "GRANULON_VERSION and GRANULON_WEB_PAGE must come from the build"
#endif

namespace granulon::cli {

namespace {

// Standard output that cannot be written (a full device) fails the run.
int Print(const std::string& text) {
    try {
        WriteStandardOutput(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        return 0;
    } catch (const std::exception& error) {
        std::cerr << MessageLine(error.what());
        return 1;
    }
}

}  // namespace

int RunProgram(std::vector<std::string> arguments) {
    const TParseResult parsed = ParseOptions(std::move(arguments));
    const TOptions& options = parsed.Options;
    // The requests for information come before parsed.Error is looked at, so when one of them is
    // set it is answered even if the parse also left an error. Among them the order of these tests
    // decides: help wins over version.
    if (options.Help) return Print(options.FullHelp ? HelpText() : SummaryText());
    if (options.Version) return Print(std::string("granulon-bin ") + GRANULON_VERSION + '\n');
    if (options.ListTargets) return Print(TargetsText());
    if (options.Web) {
        if (!std::filesystem::exists(GRANULON_WEB_PAGE)) {
            std::cerr << MessageLine(
                Message("the web page is not installed here (%s); scripts/build-web.sh builds it", GRANULON_WEB_PAGE));
            return 1;
        }
        return Print(std::string(GRANULON_WEB_PAGE) + '\n');
    }
    if (!parsed.Error.empty()) {
        std::cerr << MessageLine(parsed.Error) << UsageText();
        return 2;
    }
    // Has to come before ConvertAll, which is where files start to be written.
    RemoveTemporaryFilesOnSignals();
    return ConvertAll(options);
}

}  // namespace granulon::cli
