#pragma once
// Reads the next block of a source while the caller works on the one it
// has: on a two-core machine the copy out of the system's cache then costs
// no time beside the conversion. One read is in flight at a time; where the
// build has no threads (the web page), Start reads at once.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

#include "ByteSource.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define GRANULON_NO_THREADS 1
#endif

namespace granulon {

class TReadAhead {
public:
    // The source is read only from the helper thread while a read is in
    // flight, so any source will do, standard input included.
    explicit TReadAhead(TByteSource& source);
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // Starts filling `into` from `offset`; the last read must be finished.
    void Start(std::uint64_t offset, std::span<std::uint8_t> into);

    // Waits for the read that Start began: the bytes read, as ReadAt gives
    // them, or the read's exception raised here.
    std::size_t Finish();

    // Whether a read was started and not yet finished.
    bool Pending() const { return pending_; }

private:
    void Work();

    TByteSource& source_;
    std::uint64_t offset_ = 0;
    std::span<std::uint8_t> into_;
    std::size_t read_ = 0;
    std::exception_ptr error_;
    bool pending_ = false;
#ifndef GRANULON_NO_THREADS
    std::mutex mutex_;
    std::condition_variable wake_;
    bool asked_ = false, done_ = false, stop_ = false;
    std::thread worker_;
#endif
};

}  // namespace granulon
