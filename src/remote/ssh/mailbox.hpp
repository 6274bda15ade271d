#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace k5 {

// A wake-up point several mailboxes can share, so one reader can wait on all of them at once.
// Read seq() before checking the mailboxes, then wait_past(seq): no notification is lost in between.
class Signal {
public:
    void notify() {
        std::function<void()> hook;
        {
            std::lock_guard lock(mu_);
            ++seq_;
            hook = hook_;
        }
        cv_.notify_all();
        if (hook) hook();
    }
    // For a reader on an event loop instead of a thread of its own: `hook` is called, on the notifier's
    // thread, after every notification, and must not wait. An empty one removes it.
    void set_hook(std::function<void()> hook) {
        std::lock_guard lock(mu_);
        hook_ = std::move(hook);
    }
    std::uint64_t seq() const {
        std::lock_guard lock(mu_);
        return seq_;
    }
    void wait_past(std::uint64_t seen) {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return seq_ != seen; });
    }
    // False when the deadline passed first.
    bool wait_past_until(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mu_);
        return cv_.wait_until(lock, deadline, [&] { return seq_ != seen; });
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::uint64_t seq_ = 0;
    std::function<void()> hook_;
};

namespace detail {
template <class T>
struct MailboxState {
    std::mutex mu;
    std::deque<T> items;
    bool sender_gone = false;
    bool receiver_gone = false;
    std::shared_ptr<Signal> signal;
};
}  // namespace detail

// The sending end of an unbounded single-producer queue. Dropping it tells the receiver no more will come.
template <class T>
class MailboxSender {
public:
    explicit MailboxSender(std::shared_ptr<detail::MailboxState<T>> s) : s_(std::move(s)) {}
    MailboxSender(MailboxSender&&) noexcept = default;
    MailboxSender& operator=(MailboxSender&& other) noexcept {
        if (this != &other) {
            close();
            s_ = std::move(other.s_);
        }
        return *this;
    }
    ~MailboxSender() { close(); }
    // Never waits. False when the receiving end is gone.
    bool send(T item) const {
        {
            std::lock_guard lock(s_->mu);
            if (s_->receiver_gone) return false;
            s_->items.push_back(std::move(item));
        }
        s_->signal->notify();
        return true;
    }

private:
    void close() {
        if (!s_) return;
        {
            std::lock_guard lock(s_->mu);
            s_->sender_gone = true;
        }
        s_->signal->notify();
        s_.reset();
    }

    std::shared_ptr<detail::MailboxState<T>> s_;
};

template <class T>
class MailboxReceiver {
public:
    explicit MailboxReceiver(std::shared_ptr<detail::MailboxState<T>> s) : s_(std::move(s)) {}
    MailboxReceiver(MailboxReceiver&&) noexcept = default;
    MailboxReceiver& operator=(MailboxReceiver&&) = delete;
    ~MailboxReceiver() {
        if (!s_) return;
        std::lock_guard lock(s_->mu);
        s_->receiver_gone = true;
        s_->items.clear();
    }
    std::optional<T> try_recv() {
        std::lock_guard lock(s_->mu);
        if (s_->items.empty()) return std::nullopt;
        T item = std::move(s_->items.front());
        s_->items.pop_front();
        return item;
    }
    bool empty() const {
        std::lock_guard lock(s_->mu);
        return s_->items.empty();
    }
    const std::shared_ptr<Signal>& signal() const { return s_->signal; }

private:
    std::shared_ptr<detail::MailboxState<T>> s_;
};

template <class T>
std::pair<MailboxSender<T>, MailboxReceiver<T>> make_mailbox(std::shared_ptr<Signal> signal) {
    auto s = std::make_shared<detail::MailboxState<T>>();
    s->signal = std::move(signal);
    return {MailboxSender<T>(s), MailboxReceiver<T>(s)};
}

}  // namespace k5
