#pragma once
// The conversion of every input of a run: pictures convert on worker
// threads, outputs are written in groups sharing one disk flush, and
// messages come in input order, so the run is the same as a serial one.
#include "Options.h"

namespace granulon::cli {

// Returns the exit status: 0 when every input was converted, 1 otherwise.
int ConvertAll(const TOptions& options);

}  // namespace granulon::cli
