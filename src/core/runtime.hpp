#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include <asio/thread_pool.hpp>

namespace k5 {

// The process's task runtime. Command bodies are blocking code (SQLite, sockets), so each task holds a
// worker while it runs; long-lived loops (session readers) take a thread of their own instead. Quick work
// (the inline commands) has a small pool of its own, so it never waits behind slow tasks. When every
// worker of a pool is busy (tasks stuck on a silent server, say), a new task gets a thread of its own
// rather than a place in the queue, up to kMaxOverflow such threads: stuck calls never stall the rest.
// The runtime owns those threads: a finished one is joined at the next spawn or at join().
class Runtime {
public:
    static constexpr std::size_t kMaxOverflow = 256;

    explicit Runtime(std::size_t workers = 32, std::size_t quick_workers = 4);
    ~Runtime();
    void spawn(std::function<void()> task);
    void spawn_quick(std::function<void()> task);
    // Waits for every task given so far.
    void join();
    static Runtime& shared();

private:
    struct Pool {
        explicit Pool(std::size_t n) : pool(n), workers(n) {}
        asio::thread_pool pool;
        const std::size_t workers;
        std::atomic<std::size_t> busy{0};  // tasks queued or running
    };
    using Overflow = std::list<std::jthread>;
    void run_on(Pool& pool, std::function<void()> task);
    void join_finished_overflow();  // under overflow_lock_

    Pool tasks_;
    Pool quick_;
    std::mutex overflow_lock_;
    std::condition_variable overflow_done_;
    Overflow overflow_;  // running
    Overflow finished_;  // task done, not joined yet: each moves itself here
    std::atomic<bool> any_finished_{false};
};

}  // namespace k5
