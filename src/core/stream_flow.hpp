#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <limits>
#include <mutex>
#include <string>

namespace k5 {

// Flow control of one output stream to the page (a terminal's output). The reader counts what it sends;
// the page acknowledges what its listeners have consumed. Once more than the high watermark is
// unacknowledged the stream is paused, and it resumes when the page is back down to the low watermark, so a
// slow page slows the source instead of filling memory. Thread-safe.
class StreamFlow {
public:
    // Several of the event channel's batches: the host prepares the next while the page takes the last.
    static constexpr std::size_t kHigh = 1u << 20;
    static constexpr std::size_t kLow = 256u << 10;
    static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

    explicit StreamFlow(std::string event, std::size_t high = kHigh, std::size_t low = kLow)
        : event_(std::move(event)), high_(high), low_(low) {}

    // The event name the stream's chunks are emitted under.
    const std::string& event() const { return event_; }

    void sent(std::size_t bytes);
    void acknowledged(std::size_t bytes);
    // The page that held the unacknowledged bytes is gone: nothing is outstanding any more.
    void reset();
    // Nobody will acknowledge or wait any more (the session ends): the stream never pauses again.
    void close();

    bool has_room() const;
    // Blocks while the stream is paused; returns at once when it has room or is closed.
    void wait_for_room();
    // Called, on the thread that made room, whenever a paused stream resumes or closes. Set it before use.
    void on_room(std::function<void()> wake);

    std::size_t outstanding() const;

private:
    void resume_locked(std::unique_lock<std::mutex>& lock);

    const std::string event_;
    const std::size_t high_, low_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::function<void()> wake_;
    std::size_t outstanding_ = 0;
    bool paused_ = false;
    bool closed_ = false;
};

}  // namespace k5
