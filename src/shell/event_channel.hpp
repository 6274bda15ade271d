#pragma once
#include <glib.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/event_sink.hpp"
#include "shell/bridge_wire.hpp"

namespace k5::shell {

// A batch of events for the page, each already in its wire form (see bridge_wire.hpp).
using EventBatch = std::vector<EventWire>;

// Core events to the page. Any thread may emit; each event is put in its wire form on the emitting thread,
// and reaches the page on the GTK main thread in the order emitted, batched per main-loop turn. Output
// streams are flow-controlled: the page acknowledges what its listeners consumed (acknowledge()), and a
// stream's reader waits while too much is outstanding, so nothing here grows without bound.
class PageEventChannel : public EventSink {
public:
    PageEventChannel() = default;
    PageEventChannel(const PageEventChannel&) = delete;
    PageEventChannel& operator=(const PageEventChannel&) = delete;
    ~PageEventChannel() override;

    // `deliver` runs on the main thread; false when the page cannot take events (no app page loaded).
    void open(std::function<bool(const EventBatch&)> deliver);
    // Events emitted afterwards are refused; the ones already queued are dropped; no stream waits any more.
    void close();
    // A new page has loaded: what the old one held unacknowledged is gone with it.
    void page_changed();
    // The page's listeners have consumed `bytes` of the stream `name`.
    void acknowledge(const std::string& name, std::size_t bytes);

    bool emit(const std::string& name, const Json& payload) override;
    bool emit_held(const std::string& name, const Json& payload) override;
    std::shared_ptr<StreamFlow> open_stream(const std::string& name) override;
    bool emit_stream(StreamFlow& flow, const Json& payload, std::size_t bytes) override;

    // A batch's wire form is kept to about this size; the rest goes in the next turn. Well under a stream's
    // window, so batches overlap on their way (one whole window per batch makes the host and page take turns).
    static constexpr std::size_t kBatchBytes = 256u << 10;

private:
    struct Entry {
        EventWire wire;
        std::shared_ptr<StreamFlow> flow;  // for a stream chunk: who gets the bytes back if it is dropped
        std::size_t counted = 0;
    };
    bool push(Entry entry);
    void drain();
    std::vector<std::shared_ptr<StreamFlow>> live_flows();

    std::mutex mu_;
    std::deque<Entry> queue_;
    std::function<bool(const EventBatch&)> deliver_;
    bool open_ = false;
    bool drain_scheduled_ = false;
    std::map<std::string, std::weak_ptr<StreamFlow>> flows_;
    void trim_when_quiet();
    static gboolean on_quiet(gpointer self);

    static constexpr std::size_t kTrimAfter = 64u << 20;
    static constexpr unsigned kQuietMs = 1000;
    // Main thread only: bytes delivered since the last trim, whether any went since the quiet timer was
    // set, and that timer.
    std::size_t since_trim_ = 0;
    bool delivered_lately_ = false;
    guint quiet_timer_ = 0;
};

}  // namespace k5::shell
