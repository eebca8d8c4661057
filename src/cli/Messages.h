#pragma once
// granulon-bin's lines on standard error.
#include <string>
#include <string_view>

namespace granulon::cli {

// "granulon-bin: " and text on one line: control characters (a newline in a
// file name) are written as \n, \t, \r or \xHH, so one message is one line.
std::string MessageLine(std::string_view text);

}  // namespace granulon::cli
