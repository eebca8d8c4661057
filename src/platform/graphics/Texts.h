#pragma once
// The words of the messages that the shared libraries raise belong to the
// program that shows them. The system's reason for a failure (an errno
// value) comes from the C library, in the language of the locale the program
// set, unless the program gives reasons of its own.
#include <string>

namespace granulon {

using TSystemReasons = std::string (*)(int error);

// Null gives the C library's reasons back.
void SetSystemReasons(TSystemReasons reasons);

// The reason for errno value `error`, as the program words it.
std::string SystemReason(int error);

}  // namespace granulon
