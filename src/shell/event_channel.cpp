/*
 * Queues events from any thread and hands them to the page in batches on the main thread. push()
 * appends under mu_ and schedules at most one drain at a time; drain() takes a batch of at most
 * kBatchBytes, always at least one entry, reschedules itself while entries remain, and calls
 * deliver_ outside the lock. Streams are tracked by event name as weak pointers: bytes counted
 * against a flow go back through acknowledge(), or at once when a push is refused or a batch is
 * not delivered. Freed memory is returned by malloc_trim after a long burst, or once deliveries
 * have paused for kQuietMs.
 */
#include "shell/event_channel.hpp"

#include <malloc.h>

#include <utility>

#include "shell/main_thread.hpp"

namespace k5::shell {

PageEventChannel::~PageEventChannel() {
    // The timer's callback holds this object, so it must not outlive it.
    if (quiet_timer_) g_source_remove(quiet_timer_);
}

void PageEventChannel::trim_when_quiet() {
    delivered_lately_ = true;
    // The flag makes a running timer wait another full interval instead of trimming in the middle
    // of a stream.
    if (!quiet_timer_ && since_trim_ > 0) quiet_timer_ = g_timeout_add(kQuietMs, on_quiet, this);
}

gboolean PageEventChannel::on_quiet(gpointer self) {
    auto* channel = static_cast<PageEventChannel*>(self);
    if (std::exchange(channel->delivered_lately_, false)) return G_SOURCE_CONTINUE;
    channel->quiet_timer_ = 0;
    // Trims only when bytes have passed since the last trim.
    if (std::exchange(channel->since_trim_, 0) > 0) malloc_trim(0);
    return G_SOURCE_REMOVE;
}

void PageEventChannel::open(std::function<bool(const EventBatch&)> deliver) {
    std::lock_guard lock(mu_);
    deliver_ = std::move(deliver);
    open_ = true;
}

void PageEventChannel::close() {
    std::deque<Entry> dropped;
    {
        std::lock_guard lock(mu_);
        open_ = false;
        // The dropped entries are freed only after the lock is released.
        dropped.swap(queue_);
    }
    // The flows are collected under the lock and closed outside it.
    for (auto& flow : live_flows()) flow->close();
}

void PageEventChannel::page_changed() {
    for (auto& flow : live_flows()) flow->reset();
}

std::vector<std::shared_ptr<StreamFlow>> PageEventChannel::live_flows() {
    std::vector<std::shared_ptr<StreamFlow>> out;
    std::lock_guard lock(mu_);
    // Expired entries are pruned while the live ones are collected.
    for (auto it = flows_.begin(); it != flows_.end();) {
        if (auto flow = it->second.lock()) {
            out.push_back(std::move(flow));
            ++it;
        } else {
            it = flows_.erase(it);
        }
    }
    return out;
}

void PageEventChannel::acknowledge(const std::string& name, std::size_t bytes) {
    std::shared_ptr<StreamFlow> flow;
    {
        std::lock_guard lock(mu_);
        auto it = flows_.find(name);
        // The lock gives shared ownership, so the flow cannot go away during acknowledged(); an
        // unknown name is ignored.
        if (it != flows_.end()) flow = it->second.lock();
    }
    if (flow) flow->acknowledged(bytes);
}

bool PageEventChannel::emit(const std::string& name, const Json& payload) {
    // A plain event carries no flow and counts zero bytes, so nothing waits on an acknowledgement
    // for it.
    return push({event_entry(name, payload, 0, false), nullptr, 0});
}

bool PageEventChannel::emit_held(const std::string& name, const Json& payload) {
    return push({event_entry(name, payload, 0, true), nullptr, 0});
}

std::shared_ptr<StreamFlow> PageEventChannel::open_stream(const std::string& name) {
    auto flow = std::make_shared<StreamFlow>(name);
    bool closed;
    {
        std::lock_guard lock(mu_);
        std::erase_if(flows_, [](const auto& item) { return item.second.expired(); });
        // A new stream replaces any earlier flow under the same name.
        flows_[name] = flow;
        closed = !open_;
    }
    // A stream opened while the channel is closed starts closed.
    if (closed) flow->close();
    return flow;
}

bool PageEventChannel::emit_stream(StreamFlow& flow, const Json& payload, std::size_t bytes) {
    flow.sent(bytes);
    std::shared_ptr<StreamFlow> owner;
    {
        std::lock_guard lock(mu_);
        auto it = flows_.find(flow.event());
        if (it != flows_.end()) owner = it->second.lock();
    }
    // A flow that a later open_stream replaced under the same name gets no owner, so its entries
    // carry no flow.
    if (owner.get() != &flow) owner.reset();
    if (push({event_entry(flow.event(), payload, bytes, true), owner, bytes})) return true;
    // A refused push gives back at once the bytes that sent() counted.
    flow.acknowledged(bytes);
    return false;
}

bool PageEventChannel::push(Entry entry) {
    std::lock_guard lock(mu_);
    if (!open_) return false;
    queue_.push_back(std::move(entry));
    // One drain is pending at a time; pushes made before it runs join its queue.
    if (!drain_scheduled_) {
        drain_scheduled_ = true;
        run_on_main([this] { drain(); });
    }
    return true;
}

void PageEventChannel::drain() {
    std::vector<Entry> taken;
    std::function<bool(const EventBatch&)> deliver;
    bool more = false;
    {
        std::lock_guard lock(mu_);
        drain_scheduled_ = false;
        if (!open_) return;
        std::size_t size = 0;
        // An entry larger than kBatchBytes still goes alone. With a limit of 8 and entries of 3, 4
        // and 5 bytes, this drain takes 3 and 4, and the next takes 5.
        while (!queue_.empty() && (taken.empty() || size + queue_.front().wire.size() <= kBatchBytes)) {
            size += queue_.front().wire.size();
            taken.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
        more = !queue_.empty();
        // Scheduling another drain instead of looping lets other main-thread work run between
        // batches.
        if (more) {
            drain_scheduled_ = true;
            run_on_main([this] { drain(); });
        }
        // The callback is copied so it runs outside the lock, even if open() replaces it
        // meanwhile.
        deliver = deliver_;
    }
    if (taken.empty()) return;
    EventBatch batch;
    batch.reserve(taken.size());
    for (auto& e : taken) {
        since_trim_ += e.wire.size();
        batch.push_back(std::move(e.wire));
    }
    bool delivered = deliver(batch);
    batch.clear();
    // A burst of output leaves freed memory in every thread's heap: it goes back when a long burst pauses,
    // and once the streams have been quiet for a moment.
    if (since_trim_ >= kTrimAfter && !more) {
        since_trim_ = 0;
        malloc_trim(0);
    }
    trim_when_quiet();
    if (delivered) return;
    // Nobody will acknowledge what did not reach a page.
    for (auto& e : taken)
        if (e.flow) e.flow->acknowledged(e.counted);
}

}  // namespace k5::shell
