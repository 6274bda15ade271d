#pragma once
// The profile's transfer queue: every transfer in one list, run a few at a time, kept in the profile.
//
// Contract:
// - enqueue(source, destination, options) → id is the one way to add work (the page, drops, syncs, jobs);
//   a destination ending in "/" means into that folder, under the source's name. The entry waits its turn,
//   runs when fewer than the settings' `max_running` run, and ends done, failed or cancelled. Endpoints
//   name saved servers by id, so the queue survives a restart of the app.
// - pause() stops a running entry keeping what it copied (a download's "<file>.k5part", an upload's remote
//   file); resume() and retry() queue it again, and it continues from there. cancel() stops it within the
//   copies' own stop time and removes what it left, as a cancelled transfer always has.
// - Transfers run by calls of their own (the file manager's, folder syncs) are followed with track(): they
//   show in the list and may be cancelled there, and paused when their call can be; a paused or failed one
//   resumed or retried runs as a queue entry. A "sync" entry runs again through the runner from its `job`,
//   which its run keeps up to date with keep_job().
// - A run whose connection dropped (Runner::dropped) tries again by itself from what it copied, after 1 s,
//   then twice as long each time, at most kRetries times in a row; a refused login or host key and a
//   locked profile are never dropped connections. It stays running meanwhile (pause and cancel work).
// - Every change goes to the page as "transfer-queue-changed" (the entry as page_json gives it; while it
//   runs at most four times a second), removals as "transfer-queue-removed" {"ids": [...]}.
// - Loaded on first use (the profile's key is there by then); what was running when the app ended is
//   paused. close() pauses what runs, waits for it, and refuses new work.
// - Thread-safe; the runs go to `Runner::spawn` (the runtime's lane for calls that wait on a peer). The
//   `events` of the latest call are the ones used; they must outlive the queue.
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/event_sink.hpp"
#include "remote/queue/queue_entry.hpp"
#include "remote/queue/queue_store.hpp"
#include "remote/queue/rate_limiter.hpp"
#include "remote/transfer/transfer_control.hpp"

namespace k5 {

struct EnqueueOptions {
    bool folder = false;
    std::string origin = "queue";
};

class TransferQueue : public std::enable_shared_from_this<TransferQueue> {
public:
    struct Runner {
        // Runs one entry's copy; throws as the copies do (TransferCancelled once stopped).
        std::function<void(const QueueEntry&, const TransferControl&, EventSink&)> copy;
        // Removes what a paused entry's run left, once it is cancelled.
        std::function<void(const QueueEntry&, EventSink&)> discard;
        // Runs a task elsewhere; false when it cannot now.
        std::function<bool(std::function<void()>)> spawn;
        // Whether the copy's failure (its text) was its connection lost, which a later try may get past.
        std::function<bool(const QueueEntry&, const std::string&)> dropped;
        // Lets go of what the runner keeps for an entry taken off the list (none: nothing).
        std::function<void(const QueueEntry&)> forget;
    };
    static constexpr unsigned kRetries = 5;

    TransferQueue(QueueStore store, Runner runner);

    // AppError InvalidInput "Copies from {} to {} are not supported" for a pair the queue cannot run;
    // Authentication "No active profile" once closed.
    std::string enqueue(const TransferEndpoint& source, const TransferEndpoint& destination,
                        const EnqueueOptions& options, EventSink& events);
    // Each answers false when the entry is not in a state the action applies to; NotFound for no entry.
    bool pause(const std::string& id, EventSink& events);
    bool resume(const std::string& id, EventSink& events);
    bool retry(const std::string& id, EventSink& events);
    bool cancel(const std::string& id, EventSink& events);
    // Takes the finished entries off the list and out of the profile; answers how many.
    std::size_t clear_history(EventSink& events);

    std::vector<QueueEntry> list(EventSink& events);
    QueueSettings settings(EventSink& events);
    void set_settings(const QueueSettings& settings, EventSink& events);

    // A transfer run elsewhere, followed for as long as it is held.
    class Tracker {
    public:
        Tracker(Tracker&&) noexcept = default;
        Tracker& operator=(Tracker&&) = delete;
        ~Tracker();
        // Waits as the speed limits of its servers ask (see settings), until `stop`.
        void progress(std::uint64_t done, std::uint64_t total, std::stop_token stop = {});
        // How it ended; a tracker dropped without it counts as failed.
        void finish(QueueState state, std::optional<std::string> error = std::nullopt);

    private:
        friend class TransferQueue;
        Tracker(std::shared_ptr<TransferQueue> queue, std::string id) : queue_(std::move(queue)), id_(std::move(id)) {}
        std::shared_ptr<TransferQueue> queue_;
        std::string id_;
        bool done_ = false;
    };
    // `entry` names what is copied (its id the caller's transfer id); `cancel` stops it; `pause` (none: it
    // cannot be paused) stops it keeping what it copied, and the call then finishes its tracker as paused.
    Tracker track(QueueEntry entry, std::function<void()> cancel, std::function<void()> pause, EventSink& events);
    // Keeps what the entry runs again (see QueueEntry::job); a null job drops it. No entry: nothing happens.
    void keep_job(const std::string& id, Json job);

    void close();

private:
    struct Live;
    using Lock = std::unique_lock<std::mutex>;

    void load(Lock& lock, EventSink& events);
    std::shared_ptr<Live> find(const std::string& id);
    void add(std::shared_ptr<Live> live);
    void changed(Live& live, bool persist = true);
    void pump();
    void run(const std::shared_ptr<Live>& live);
    // One try of the entry's copy: none when it went through, else what it failed with.
    std::optional<std::string> try_copy(const std::shared_ptr<Live>& live, TransferControl& control);
    // Waits out the pause before try `tries` + 1 after `failure`; false when the run was stopped meanwhile.
    bool wait_to_retry(Live& live, const std::string& failure, unsigned tries, std::stop_token stop);
    void ended(const std::shared_ptr<Live>& live, QueueState state, std::optional<std::string> error);
    void on_progress(Live& live, std::uint64_t done, std::uint64_t total);
    void throttle(const QueueEntry& entry, std::uint64_t bytes, std::stop_token stop);
    std::shared_ptr<RateLimiter> limiter(const std::string& server_id);

    QueueStore store_;
    Runner runner_;
    std::mutex lock_;
    std::condition_variable idle_;
    EventSink* events_ = nullptr;
    std::vector<std::shared_ptr<Live>> entries_;  // in queue order
    std::int64_t next_position_ = 0;
    unsigned running_ = 0;  // runs handed to spawn and not yet ended
    QueueSettings settings_;
    std::map<std::string, std::shared_ptr<RateLimiter>> limiters_;
    bool loaded_ = false;
    bool closed_ = false;
};

}  // namespace k5
