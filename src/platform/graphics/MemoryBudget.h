#pragma once
// The process's budget for the large buffers of conversions (outputs, kept
// gray pictures, whole pictures of the readers that cannot stream), so that
// converting on several threads never multiplies what the largest picture
// may take: a conversion reserves what its picture needs once its size is
// known, before allocating any of it, and waits while others hold too much.
//
// One reservation for each conversion, taken whole, and only while holding
// no other: no two conversions can wait for each other. A reservation larger
// than the budget is granted when no other is held, so a picture the readers
// accept always converts, alone.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Bitmap.h"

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

    void Take(std::uint64_t bytes) {
        if (bytes == 0) return;
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return used_ == 0 || used_ + bytes <= capacity_; });
        used_ += bytes;
    }

    void Give(std::uint64_t bytes) {
        if (bytes == 0) return;
        {
            std::lock_guard lock(mutex_);
            used_ -= bytes;
        }
        room_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable room_;
    const std::uint64_t capacity_;
    std::uint64_t used_ = 0;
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

}  // namespace granulon
