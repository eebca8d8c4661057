/*
 * Words a system error through a replaceable process-wide hook, loaded once per call so a
 * concurrent reset cannot null it midway.
 */
#include "Texts.h"

#include <atomic>
#include <cstring>

namespace granulon {

namespace {

std::atomic<TSystemReasons> gSystemReasons{nullptr};

}  // namespace

void SetSystemReasons(TSystemReasons reasons) { gSystemReasons.store(reasons); }

std::string SystemReason(int error) {
    if (const TSystemReasons reasons = gSystemReasons.load()) return reasons(error);
    return std::strerror(error);
}

}  // namespace granulon
