#include "shell/event_channel.hpp"

#include "shell/main_thread.hpp"

namespace k5::shell {

void PageEventChannel::open(std::function<bool(const EventBatch&)> deliver) {
    std::lock_guard lock(mu_);
    deliver_ = std::move(deliver);
    open_ = true;
}

void PageEventChannel::close() {
    std::lock_guard lock(mu_);
    open_ = false;
    queue_.clear();
}

bool PageEventChannel::emit(const std::string& name, const Json& payload) {
    std::lock_guard lock(mu_);
    if (!open_) return false;
    queue_.emplace_back(name, payload);
    if (!drain_scheduled_) {
        drain_scheduled_ = true;
        run_on_main([this] { drain(); });
    }
    return true;
}

void PageEventChannel::drain() {
    EventBatch batch;
    std::function<bool(const EventBatch&)> deliver;
    {
        std::lock_guard lock(mu_);
        drain_scheduled_ = false;
        batch.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
        queue_.clear();
        if (!open_) return;
        deliver = deliver_;
    }
    if (!batch.empty()) deliver(batch);
}

}  // namespace k5::shell
