#pragma once
#include <functional>

#include <asio/thread_pool.hpp>

namespace k5 {

// The process's task runtime. Command bodies are blocking code (SQLite, sockets), so each task holds a
// worker while it runs; long-lived loops (session readers) take a thread of their own instead.
class Runtime {
public:
    explicit Runtime(std::size_t workers = 32);
    ~Runtime();
    void spawn(std::function<void()> task);
    void join();
    static Runtime& shared();

private:
    asio::thread_pool pool_;
};

}  // namespace k5
