#pragma once
// The platform's own words, in French whatever the system's language.
#include <string>

namespace granulon {

// The reason for a failure (an errno value) in French for the common causes
// of a failed write, and the system's own text otherwise.
std::string FrenchSystemReason(int error);

}  // namespace granulon
