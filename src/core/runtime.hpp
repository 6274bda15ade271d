#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <asio/thread_pool.hpp>

namespace k5 {

// Where a task runs. Local is the task pool, for work that never waits on another machine (the database,
// local files, the generators). The others are lanes for calls that wait on a peer, so a peer that never
// answers holds a thread of its lane and nothing else: Connect opens connections (SSH, FTP), Peer waits on
// an open session (listings, transfers, remote files and commands), Forward opens the far end of a
// forwarded client. A lane takes a bounded number of calls; past it a call is refused at once.
enum class Lane { Local, Connect, Peer, Forward };

// The answer to a call its lane refused.
inline constexpr const char* kTooManyPending = "Too many pending connections: try again when some have finished";

// A lane's threads, and how many of its calls may be pending (running or waiting for a thread) at once.
// With `alone`, a call that finds every thread taken runs on a thread of its own that ends with it, so no
// call waits behind others that wait on silent peers.
struct LaneSize {
    std::size_t threads;
    std::size_t pending;
    bool alone = false;
};

struct LaneSizes {
    LaneSize connect{32, 512, true};
    LaneSize peer{32, 512, true};
    LaneSize forward{8, 4096};  // a burst on every forward at its 256 connections waits its turn
};

// The process's task runtime. Command bodies are blocking code (SQLite, sockets), so each task holds a
// thread while it runs; long-lived loops (session readers) take a thread of their own instead. There are
// the task pool, a small quick pool for the inline commands (so they never wait behind slow tasks) and one
// pool per lane. A call that waits on a peer goes to its lane, so however many of them are stuck, the task
// pool stays free for cheap commands. A pool starts with two threads and adds one whenever a task arrives
// with every thread taken, up to its size: an idle app holds a handful of threads, not every pool's worth.
// Past that size, a task of a lane that runs calls alone gets a thread of its own for as long as it runs.
// All of them are joined at join().
class Runtime {
public:
    explicit Runtime(std::size_t workers = 32, std::size_t quick_workers = 4, LaneSizes lanes = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void spawn(std::function<void()> task);  // on the task pool, never refused
    void spawn_quick(std::function<void()> task);
    // False when the lane has as many calls pending as it takes: the task is then dropped unrun.
    // Lane::Local is the task pool and takes every task.
    [[nodiscard]] bool try_spawn(Lane lane, std::function<void()> task);
    // Waits for every task given so far.
    void join();
    // The threads its pools have started so far.
    std::size_t threads() const;
    static Runtime& shared();

private:
    class Pool {
    public:
        Pool(std::size_t threads, std::size_t bound, bool alone = false);
        bool post(std::function<void()> task);
        void join();
        std::size_t threads() const;

    private:
        // Asio runs a pool started with one thread as single-threaded, which threads added later must not meet.
        static constexpr std::size_t kFirstThreads = 2;
        void grow_for(std::size_t pending);
        // Runs the task on a thread of its own; false (the task left as it was) when no thread can be had.
        bool run_alone(std::shared_ptr<std::function<void()>>& task);

        struct Alone {
            std::jthread thread;
            std::shared_ptr<std::atomic<bool>> done;
        };

        asio::thread_pool pool_;
        const std::size_t max_threads_;
        const std::size_t bound_;
        const bool alone_;
        std::atomic<std::size_t> pending_{0};
        std::atomic<std::size_t> pooled_{0};  // pending tasks given to pool_
        std::mutex grow_lock_;
        std::atomic<std::size_t> threads_;  // started so far; grows under grow_lock_
        std::vector<std::jthread> added_;   // each attached to pool_ until it is joined; under grow_lock_
        mutable std::mutex alone_lock_;
        std::list<Alone> alone_threads_;  // under alone_lock_; a finished one is joined at the next run_alone
    };
    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
    Pool& pool_of(Lane lane);

    Pool tasks_;
    Pool quick_;
    Pool connect_;
    Pool peer_;
    Pool forward_;
};

}  // namespace k5
