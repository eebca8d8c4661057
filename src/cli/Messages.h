#pragma once
// granulon-bin's lines on standard error, and the language they are in.
#include <string>
#include <string_view>

#include "Options.h"

namespace granulon::cli {

// One language for the run, set before anything else is said: French under
// a French locale when the catalogue is installed, English otherwise; the
// system's reasons for failures in the same language. Without gettext (the
// Windows build) always English.
void UseTheLocalesLanguage();

// "granulon-bin: " and text on one line, ending with a full stop as every
// message does (the texts themselves have none, so that they can be pieced
// together): control characters (a newline in a file name) are written as
// \n, \t, \r or \xHH, so one message is one line.
std::string MessageLine(std::string_view text);

// Why the options' layout refuses a width x height picture, and what makes
// it fit: "width 97 is not a multiple of 8: pad it to 104, or use --pages".
std::string SizeRefusalMessage(const TOptions& options, const TSizeRefusal& refusal);

}  // namespace granulon::cli
