#pragma once
// granulon-bin's whole run on a list of arguments (the first is the
// program's name): what main does, also for the web page, which runs it on
// the page's in-memory files.
#include <string>
#include <vector>

namespace granulon::cli {

// Returns the exit status: 0 all converted, 1 any failed, 2 a usage error.
int RunProgram(std::vector<std::string> arguments);

}  // namespace granulon::cli
