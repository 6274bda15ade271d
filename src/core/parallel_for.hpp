#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace k5 {

// Runs body(i) for every i in [0, n), spread over up to `threads` threads (the caller's among them), for CPU
// work on independent items: each thread is a std::jthread joined before this returns. Items are taken in
// order, a chunk at a time; once one throws, no further chunk is started and its exception is rethrown here.
// No more threads start than there are chunks: with one chunk (or one core) everything runs on the caller's.
template <class Body>
void parallel_for(std::size_t n, Body&& body, std::size_t threads = 4, std::size_t chunk = 64) {
    threads = std::min({threads, static_cast<std::size_t>(std::max(1u, std::thread::hardware_concurrency())),
                        (n + chunk - 1) / chunk});
    if (threads <= 1) {
        for (std::size_t i = 0; i < n; ++i) body(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first;
    std::mutex first_lock;
    auto run = [&] {
        try {
            for (std::size_t start; !failed && (start = next.fetch_add(chunk)) < n;)
                for (std::size_t i = start; i < std::min(n, start + chunk); ++i) body(i);
        } catch (...) {
            std::lock_guard guard(first_lock);
            if (!first) first = std::current_exception();
            failed = true;
        }
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(threads - 1);
        for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(run);
        run();
    }  // joined
    if (first) std::rethrow_exception(first);
}

}  // namespace k5
