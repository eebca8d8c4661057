/*
 * Draws a counter on standard error that overwrites itself; Done redraws it and Clear removes it.
 */
#include "Progress.h"

#include <iostream>

#include "Files.h"

namespace granulon::cli {

namespace {
constexpr std::size_t kManyInputs = 50;
constexpr auto kInterval = std::chrono::milliseconds(100);
}  // namespace

TProgress::TProgress(std::size_t total) : total_(total), enabled_(total >= kManyInputs && StandardErrorIsTerminal()) {}

void TProgress::Done(std::size_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Redraws are at least kInterval apart, except the first one and the last: at done == total
    // the count is drawn however recent the previous one is.
    if (shown_ && now - last_ < kInterval && done < total_) return;
    last_ = now;
    std::cerr << "\rgranulon-bin: " << done << '/' << total_ << std::flush;
    shown_ = true;
}

void TProgress::Clear() {
    if (!shown_) return;
    std::cerr << "\r\033[K" << std::flush;
    shown_ = false;
}

}  // namespace granulon::cli
