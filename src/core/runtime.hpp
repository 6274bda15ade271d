#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>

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
struct LaneSize {
    std::size_t threads;
    std::size_t pending;
};

struct LaneSizes {
    LaneSize connect{32, 512};
    LaneSize peer{32, 512};
    LaneSize forward{8, 256};
};

// The process's task runtime. Command bodies are blocking code (SQLite, sockets), so each task holds a
// thread while it runs; long-lived loops (session readers) take a thread of their own instead. Every pool
// has a fixed set of threads, started here and joined at join(): the task pool, a small quick pool for the
// inline commands (so they never wait behind slow tasks) and one per lane. A call that waits on a peer goes
// to its lane, so however many of them are stuck, the task pool stays free for cheap commands.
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
    static Runtime& shared();

private:
    struct Pool {
        Pool(std::size_t threads, std::size_t bound) : pool(threads), bound(bound) {}
        asio::thread_pool pool;
        const std::size_t bound;
        std::atomic<std::size_t> pending{0};
    };
    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
    Pool& pool_of(Lane lane);
    static bool post(Pool& pool, std::function<void()> task);

    Pool tasks_;
    Pool quick_;
    Pool connect_;
    Pool peer_;
    Pool forward_;
};

}  // namespace k5
