#pragma once
// The event loop every listener and relay of a profile's port forwards runs on: one io_context and a
// small fixed set of threads it owns. No connection has a thread of its own; a step that must wait on a
// peer before the relay can begin (opening an SSH channel, connecting to a local service) runs as a task
// of the app's runtime and hands the result back to the loop.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

namespace k5 {

// Something on the loop that close() must end: a relay or a listener.
class LoopMember {
public:
    virtual ~LoopMember() = default;
    // Called from any thread; the member closes its sockets on its own strand, so its pending operations end.
    virtual void abort() = 0;
};

// The descriptors the relays of all forwards may hold at once, so the rest of the app never runs short:
// whatever the relays do, `reserve` descriptors of the process's limit stay free for everything else.
class DescriptorBudget {
public:
    // From the process's limit on open files (its soft limit raised to the hard one first).
    static DescriptorBudget& process();
    explicit DescriptorBudget(std::size_t capacity) : capacity_(capacity) {}
    // False, taking nothing, when `n` more would pass the capacity.
    bool take(std::size_t n);
    void give_back(std::size_t n);
    std::size_t capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    std::atomic<std::size_t> used_{0};
};

// Descriptors held from the budget for as long as it lives.
class DescriptorLease {
public:
    DescriptorLease() = default;
    DescriptorLease(DescriptorBudget& budget, std::size_t n) : budget_(&budget), n_(n) {}
    DescriptorLease(DescriptorLease&& o) noexcept : budget_(std::exchange(o.budget_, nullptr)), n_(o.n_) {}
    DescriptorLease& operator=(DescriptorLease&& o) noexcept {
        if (this != &o) {
            release();
            budget_ = std::exchange(o.budget_, nullptr);
            n_ = o.n_;
        }
        return *this;
    }
    ~DescriptorLease() { release(); }

private:
    void release() {
        if (budget_) budget_->give_back(n_);
        budget_ = nullptr;
    }
    DescriptorBudget* budget_ = nullptr;
    std::size_t n_ = 0;
};

class RelayLoop {
public:
    static constexpr std::size_t kThreads = 2;

    RelayLoop();
    // close(), then the threads are joined.
    ~RelayLoop();
    RelayLoop(const RelayLoop&) = delete;
    RelayLoop& operator=(const RelayLoop&) = delete;

    // Shared, so that a runtime task still opening a channel can hand its result back after close():
    // the loop then no longer runs it, and the result is dropped (its sockets closed).
    const std::shared_ptr<asio::io_context>& context() const { return io_; }

    // Members register while they live; close() aborts every one still there. False after close(): the
    // member must not start.
    bool enter(LoopMember* member, std::weak_ptr<LoopMember> self);
    void leave(LoopMember* member);

    // Aborts every member, lets the loop run out of work and joins its threads. Idempotent.
    void close();
    // True once close() has ended the threads.
    bool closed() const { return threads_ended_.load(); }

private:
    std::shared_ptr<asio::io_context> io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::vector<std::jthread> threads_;
    std::mutex mu_;
    std::unordered_map<LoopMember*, std::weak_ptr<LoopMember>> members_;
    bool closed_ = false;  // under mu_
    std::atomic<bool> threads_ended_{false};
};

}  // namespace k5
