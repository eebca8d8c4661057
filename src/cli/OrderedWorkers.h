#pragma once
// Work on many items spread over threads, its results taken in item order.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "Files.h"

namespace granulon::cli {

// A thread joined when it goes, as std::jthread is; some standard libraries
// (emscripten's libc++) have no std::jthread yet.
class TJoiningThread {
public:
    template <class Work>
    explicit TJoiningThread(Work&& work) : thread_(std::forward<Work>(work)) {}
    TJoiningThread(TJoiningThread&&) noexcept = default;
    TJoiningThread& operator=(TJoiningThread&&) = delete;
    ~TJoiningThread() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

// Runs produce(i) for every i below count on `jobs` threads and hands each
// result to consume(i, result) on the calling thread, in the order of i, so
// what consume does is exactly what a serial run does. At most twice `jobs`
// results wait, which bounds the memory. produce must not throw; jobs <= 1
// runs everything on the calling thread.
template <class Result>
void ForEachInOrder(std::size_t count, unsigned jobs, const std::function<Result(std::size_t)>& produce,
                    const std::function<void(std::size_t, Result&)>& consume) {
    if (jobs <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            Result result = produce(i);
            consume(i, result);
        }
        return;
    }
    std::mutex mutex;
    std::condition_variable ready, room;
    std::vector<std::optional<Result>> results(count);
    std::size_t next = 0, consumed = 0;
    const std::size_t window = 2 * std::size_t{jobs};
    auto work = [&] {
        for (;;) {
            std::unique_lock lock(mutex);
            room.wait(lock, [&] { return next >= count || next < consumed + window; });
            if (next >= count) return;
            const std::size_t i = next++;
            lock.unlock();
            Result result = produce(i);
            lock.lock();
            results[i] = std::move(result);
            ready.notify_all();
        }
    };
    std::vector<TJoiningThread> threads;
    // Declared after the threads, so it runs first: a consume that throws
    // stops the workers before they are joined.
    struct Stop {
        std::mutex& mutex;
        std::condition_variable& room;
        std::size_t& next;
        std::size_t count;
        ~Stop() {
            std::lock_guard lock(mutex);
            next = count;
            room.notify_all();
        }
    } stop{mutex, room, next, count};
    WithoutCleanupSignals([&] {
        for (unsigned t = 0; t < jobs && t < count; ++t) threads.emplace_back(work);
    });
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return results[i].has_value(); });
        Result result = std::move(*results[i]);
        results[i].reset();
        consumed = i + 1;
        room.notify_all();
        lock.unlock();
        consume(i, result);
    }
}

}  // namespace granulon::cli
