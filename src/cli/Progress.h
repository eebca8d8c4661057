#pragma once
// One line on a terminal showing how many inputs are done, for long runs.
#include <chrono>
#include <cstddef>
#include <string>

namespace granulon::cli {

class TProgress {
public:
    // Shown only when standard error is a terminal and there are many inputs.
    explicit TProgress(std::size_t total);
    ~TProgress() { Clear(); }
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    void Done(std::size_t done);
    // Takes the line away, before a message or at the end.
    void Clear();

private:
    std::size_t total_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace granulon::cli
