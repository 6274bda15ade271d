#pragma once
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/event_sink.hpp"

namespace k5::shell {

using EventBatch = std::vector<std::pair<std::string, Json>>;

// Core events to the page. Any thread may emit; the events reach the page on the GTK main thread, in the
// order they were emitted, batched per main-loop turn so that fast streams (terminal output) stay cheap.
class PageEventChannel : public EventSink {
public:
    // `deliver` runs on the main thread; false when the page cannot take events (no app page loaded).
    void open(std::function<bool(const EventBatch&)> deliver);
    // Events emitted afterwards are refused; the ones already queued are dropped.
    void close();

    bool emit(const std::string& name, const Json& payload) override;

private:
    void drain();

    std::mutex mu_;
    std::deque<std::pair<std::string, Json>> queue_;
    std::function<bool(const EventBatch&)> deliver_;
    bool open_ = false;
    bool drain_scheduled_ = false;
};

}  // namespace k5::shell
