/*
 * Hands one block read at a time to a worker thread and collects the result later. Start stores
 * the request and sets asked_, Work carries it out with the lock released and sets done_, and
 * Finish waits for that, then returns the byte count or raises the read's exception. The mutex
 * guards the flags and carries the request and the result between the threads, while pending_ is
 * touched on the caller's side alone.
 */
#include "ReadAhead.h"

#include <stdexcept>
#include <utility>

namespace granulon {

TReadAhead::TReadAhead(TByteSource& source) : source_(source) {}

TReadAhead::~TReadAhead() {
#ifndef GRANULON_NO_THREADS
    if (!worker_.joinable()) return;
    {
        // A read already under way runs to its end before join returns, so the source and the
        // buffer must outlive this object.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    worker_.join();
#endif
}

void TReadAhead::Start(std::uint64_t offset, std::span<std::uint8_t> into) {
    if (pending_) throw std::logic_error("TReadAhead::Start with a read in flight");
    pending_ = true;
    offset_ = offset;
    into_ = into;
#ifdef GRANULON_NO_THREADS
    try {
        read_ = source_.ReadAt(offset_, into_);
    } catch (...) {
        error_ = std::current_exception();
    }
#else
    {
        const std::lock_guard lock(mutex_);
        asked_ = true;
        done_ = false;
    }
    // The thread is made at the first read, so a reader that never reads
    // ahead costs none.
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    else wake_.notify_one();
#endif
}

std::size_t TReadAhead::Finish() {
    if (!pending_) throw std::logic_error("TReadAhead::Finish without a read");
#ifndef GRANULON_NO_THREADS
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return done_; });
#endif
    pending_ = false;
    // Swapped for null, so that a later Finish does not raise the same error again.
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    return read_;
}

void TReadAhead::Work() {
#ifndef GRANULON_NO_THREADS
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return asked_ || stop_; });
        if (stop_) return;
        asked_ = false;
        lock.unlock();
        std::size_t read = 0;
        std::exception_ptr error;
        try {
            read = source_.ReadAt(offset_, into_);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        read_ = read;
        error_ = error;
        done_ = true;
        wake_.notify_all();
    }
#endif
}

}  // namespace granulon
