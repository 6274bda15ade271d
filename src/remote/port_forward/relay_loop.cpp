#include "remote/port_forward/relay_loop.hpp"

#include <sys/resource.h>

namespace k5 {

namespace {
// Left to the rest of the app whatever the relays hold: databases, sessions, files, the window.
constexpr std::size_t kReserved = 512;
}  // namespace

DescriptorBudget& DescriptorBudget::process() {
    static DescriptorBudget* budget = [] {
        rlimit lim{};
        std::size_t limit = 1024;
        if (::getrlimit(RLIMIT_NOFILE, &lim) == 0) {
            if (lim.rlim_cur < lim.rlim_max) {
                rlimit raised = lim;
                raised.rlim_cur = lim.rlim_max;
                if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
            }
            limit = lim.rlim_cur == RLIM_INFINITY ? (1u << 20) : static_cast<std::size_t>(lim.rlim_cur);
        }
        // Never more than half the limit, so a low one still leaves the app most of it.
        std::size_t capacity = limit > 2 * kReserved ? limit - kReserved : limit / 2;
        return new DescriptorBudget(capacity);  // lives as long as the process
    }();
    return *budget;
}

bool DescriptorBudget::take(std::size_t n) {
    std::size_t used = used_.load();
    do {
        if (used + n > capacity_) return false;
    } while (!used_.compare_exchange_weak(used, used + n));
    return true;
}

void DescriptorBudget::give_back(std::size_t n) { used_.fetch_sub(n); }

RelayLoop::RelayLoop() : io_(std::make_shared<asio::io_context>()), work_(asio::make_work_guard(*io_)) {
    for (std::size_t i = 0; i < kThreads; ++i) threads_.emplace_back([io = io_] { io->run(); });
}

RelayLoop::~RelayLoop() {
    close();
    threads_.clear();  // joins
}

bool RelayLoop::enter(LoopMember* member, std::weak_ptr<LoopMember> self) {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    members_[member] = std::move(self);
    return true;
}

void RelayLoop::leave(LoopMember* member) {
    std::lock_guard lock(mu_);
    members_.erase(member);
}

void RelayLoop::close() {
    std::vector<std::shared_ptr<LoopMember>> live;
    {
        std::lock_guard lock(mu_);
        if (closed_) return;
        closed_ = true;
        for (auto& [ptr, weak] : members_)
            if (auto m = weak.lock()) live.push_back(std::move(m));
    }
    for (auto& m : live) m->abort();
    live.clear();
    work_.reset();  // the threads end once every aborted operation has answered
    for (auto& t : threads_) t.join();
    threads_.clear();
    threads_ended_.store(true);
}

}  // namespace k5
