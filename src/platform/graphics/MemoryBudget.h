#pragma once
// The process's budget for the large buffers of conversions (outputs, kept
// gray pictures, whole pictures of the readers that cannot stream), so that
// converting on several threads never multiplies what the largest picture
// may take: a conversion reserves what its picture needs once its size is
// known, before allocating any of it, and waits while others hold too much.
//
// One reservation for each conversion, taken whole, and only while holding
// no other: no two conversions can wait for each other. A picture's
// reservation larger than the budget is refused (ReservePicture) before any
// of it is taken; any other is granted when no other is held.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Bitmap.h"
#include "Exceptions.h"

namespace granulon {

// What the largest picture the loader accepts may take at four bytes a pixel.
inline constexpr std::uint64_t kDefaultMemoryBudget = std::uint64_t{4} * kMaxBitmapPixels;

class TMemoryBudget {
public:
    static TMemoryBudget& Process() {
        static TMemoryBudget budget(kDefaultMemoryBudget);
        return budget;
    }

    explicit TMemoryBudget(std::uint64_t capacity) : capacity_(capacity) {}

    std::uint64_t Capacity() const { return capacity_; }

    void Take(std::uint64_t bytes) {
        if (bytes == 0) return;
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return used_ == 0 || used_ + bytes <= capacity_; });
        used_ += bytes;
        peak_ = std::max(peak_, used_);
    }

    void Give(std::uint64_t bytes) {
        if (bytes == 0) return;
        {
            std::lock_guard lock(mutex_);
            used_ -= bytes;
        }
        room_.notify_all();
    }

    // The most held at once since the last ResetPeak: what the tests of
    // forged pictures measure, the budget's own account of the memory.
    std::uint64_t Peak() {
        std::lock_guard lock(mutex_);
        return peak_;
    }
    void ResetPeak() {
        std::lock_guard lock(mutex_);
        peak_ = used_;
    }

private:
    std::mutex mutex_;
    std::condition_variable room_;
    const std::uint64_t capacity_;
    std::uint64_t used_ = 0;
    std::uint64_t peak_ = 0;
};

// A share of the process's budget, given back when it goes.
class TMemoryReservation {
public:
    explicit TMemoryReservation(std::uint64_t bytes, TMemoryBudget& budget = TMemoryBudget::Process())
        : budget_(budget), bytes_(bytes) {
        budget_.Take(bytes_);
    }
    ~TMemoryReservation() { budget_.Give(bytes_); }
    TMemoryReservation(const TMemoryReservation&) = delete;
    TMemoryReservation& operator=(const TMemoryReservation&) = delete;

private:
    TMemoryBudget& budget_;
    std::uint64_t bytes_;
};

// The refusal of a width x height picture whose conversion would hold
// `bytes`, more than the budget's capacity: before any of it is taken.
[[noreturn]] inline void ThrowBeyondMemoryLimit(std::int64_t width, std::int64_t height, std::uint64_t bytes,
                                                std::uint64_t capacity) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    throw EOutOfResources(
        Message("picture too large (%s x %s pixels): its conversion needs %s MiB, more than the "
                "memory limit of %s MiB",
                width, height, (bytes + kMiB - 1) / kMiB, capacity / kMiB));
}

// A width x height picture's share of the budget, refused when larger than
// the whole budget.
inline std::uint64_t CheckedPictureBytes(std::int64_t width, std::int64_t height, std::uint64_t bytes,
                                         TMemoryBudget& budget = TMemoryBudget::Process()) {
    if (bytes > budget.Capacity()) ThrowBeyondMemoryLimit(width, height, bytes, budget.Capacity());
    return bytes;
}

}  // namespace granulon
