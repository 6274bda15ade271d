/*
 * Keeps every transfer as a `Live` in `entries_` under `lock_`, read from `store_` on first use,
 * with each change passed through `changed()`, which saves it and tells the page. `pump()` hands
 * Waiting, untracked entries to `runner_.spawn` while fewer than `max_running` run. Each `run()`
 * repeats `try_copy()`, waiting in `wait_to_retry()` after a dropped connection, and `ended()`
 * records the outcome and pumps again. Progress, from queue runs and from Trackers of transfers
 * run elsewhere, goes through `on_progress()` for speed and `throttle()` for the per-server
 * RateLimiters.
 */
#include "remote/queue/transfer_queue.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/time_text.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

namespace {

using Clock = std::chrono::steady_clock;
// Progress events without a save go out at most once per 250 ms per entry.
constexpr auto kEmitEvery = std::chrono::milliseconds(250);
// Speed is measured over at least half a second of progress.
constexpr auto kSpeedWindow = std::chrono::milliseconds(500);
// `close()` waits this long at most for the runs it paused to end.
constexpr auto kCloseWait = std::chrono::seconds(20);
// Pause before a retry, doubled each try: tries 0 to 4 wait 1, 2, 4, 8 and 16 s.
constexpr auto kFirstRetry = std::chrono::seconds(1);

const char* kind_name(EndpointKind kind) {
    switch (kind) {
        case EndpointKind::Local:
            return "a local folder";
        case EndpointKind::Sftp:
            return "an SFTP server";
        case EndpointKind::Ftp:
            return "an FTP server";
    }
    return "";
}

// Every pair with a server at one end at least.
void check_pair(const TransferEndpoint& from, const TransferEndpoint& to) {
    // Only a pair with no remote end, such as local to local, is refused.
    if (!from.remote() && !to.remote())
        throw AppError::invalid_input(std::string("Copies from ") + kind_name(from.kind) + " to " + kind_name(to.kind) +
                                      " are not supported");
}

// A destination ending in "/" is the folder to copy into: the source's own name is added to it.
std::string destination_path(const std::string& source, const std::string& destination) {
    // Examples: source "/a/b/" into "/x/" gives "/x/b". Source "file" gives "/x/file". Source "/"
    // leaves the name empty and keeps "/x/".
    if (destination.empty() || destination.back() != '/') return destination;
    std::string_view from(source);
    while (from.size() > 1 && from.back() == '/') from.remove_suffix(1);
    // The loop above stops at size 1, so a bare "/" stays and yields an empty name.
    auto slash = from.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? from : from.substr(slash + 1);
    return name.empty() ? destination : destination + std::string(name);
}

}  // namespace

// An entry plus what only its runs need. `stop` and `pausing` are renewed by `pump()` for each
// run. `position` is the order saved with it. `last_emit` and the sample fields pace events and
// speed.
struct TransferQueue::Live {
    QueueEntry entry;
    std::int64_t position = 0;
    std::stop_source stop;  // of the current run
    // Shared with the run's TransferControl; set before a stop so the run ends Paused rather than
    // Cancelled.
    std::shared_ptr<std::atomic<bool>> pausing = std::make_shared<std::atomic<bool>>(false);
    std::function<void()> cancel_tracked;
    std::function<void()> pause_tracked;
    Clock::time_point last_emit{};
    Clock::time_point sampled_at = Clock::now();
    std::uint64_t sampled_bytes = 0;
};

TransferQueue::TransferQueue(QueueStore store, Runner runner) : store_(std::move(store)), runner_(std::move(runner)) {}

// Called with `lock_` held by the caller. Each call replaces `events_`, so the latest sink is
// used. The first call alone reads the store, numbering positions from 0 in the order loaded.
void TransferQueue::load(Lock& lock, EventSink& events) {
    events_ = &events;
    if (closed_) throw AppError::auth("No active profile");
    if (loaded_) return;
    settings_ = store_.load_settings();
    for (auto& entry : store_.load()) {
        auto live = std::make_shared<Live>();
        live->entry = std::move(entry);
        live->position = next_position_++;
        QueueEntry& e = live->entry;
        // The app ended under it: a queue run is paused, what the file manager ran failed (retry resumes it).
        if (e.state == QueueState::Running && !e.tracked) e.state = QueueState::Paused;
        // Only tracked entries are still Running here, because the line above has paused the
        // others.
        if (e.state == QueueState::Running) {
            e.state = QueueState::Failed;
            e.error = "The app ended during the transfer";
        }
        entries_.push_back(std::move(live));
    }
    loaded_ = true;
    // `pump()` takes `lock_` itself, which a std::mutex does not allow twice, so it is released
    // around the call and taken again for the caller.
    lock.unlock();
    pump();
    lock.lock();
}

// Called with `lock_` held; a linear search in queue order.
std::shared_ptr<TransferQueue::Live> TransferQueue::find(const std::string& id) {
    for (auto& live : entries_)
        if (live->entry.id == id) return live;
    throw AppError::not_found("Transfer not found: " + echoed(id));
}

// A new position from the running counter puts it after every entry loaded or added before.
void TransferQueue::add(std::shared_ptr<Live> live) {
    live->position = next_position_++;
    entries_.push_back(live);
    changed(*live);
}

// With `persist` false (progress, retry notes) the page hears of the change but the store does
// not. A failed save is only logged, so the entry and its event still change. The emit time resets
// `on_progress()`'s 250 ms count.
void TransferQueue::changed(Live& live, bool persist) {
    if (persist) {
        try {
            store_.save(live.entry, live.position);
        } catch (const std::exception& e) {
            log_err("⚠️  [Transfers] The queue entry could not be saved: " + std::string(e.what()));
        }
    }
    live.last_emit = Clock::now();
    if (events_) events_->emit("transfer-queue-changed", page_json(live.entry));
}

// The pair is checked before any lock or load, so a refused pair leaves the queue untouched. The
// entry is filled outside the lock and pumped after it is released.
std::string TransferQueue::enqueue(const TransferEndpoint& source, const TransferEndpoint& destination,
                                   const EnqueueOptions& options, EventSink& events) {
    check_pair(source, destination);
    auto live = std::make_shared<Live>();
    QueueEntry& e = live->entry;
    e.id = new_uuid_v4();
    e.source = source;
    e.destination = destination;
    e.destination.path = destination_path(source.path, destination.path);
    e.folder = options.folder;
    e.origin = options.origin;
    e.created_at = rfc3339_utc_now();
    {
        Lock lock(lock_);
        load(lock, events);
        add(live);
    }
    pump();
    return e.id;
}

// Three paths. A tracked transfer is asked through its own pause callback. A waiting entry just
// becomes Paused. A running queue entry is stopped with `pausing` set, and `run()` then ends it
// Paused.
bool TransferQueue::pause(const std::string& id, EventSink& events) {
    Lock lock(lock_);
    load(lock, events);
    auto live = find(id);
    if (live->entry.tracked) {
        if (live->entry.state != QueueState::Running || !live->pause_tracked) return false;
        live->pause_tracked();
        return true;
    }
    if (live->entry.state == QueueState::Waiting) {
        live->entry.state = QueueState::Paused;
        changed(*live);
        return true;
    }
    if (live->entry.state != QueueState::Running) return false;
    // Stored before the stop, so `run()` finds it set once it sees the stop.
    live->pausing->store(true);
    live->stop.request_stop();
    return true;
}

// Only a Paused entry goes back to Waiting. `started` stays, so its next run resumes from its
// part.
bool TransferQueue::resume(const std::string& id, EventSink& events) {
    {
        Lock lock(lock_);
        load(lock, events);
        auto live = find(id);
        if (live->entry.state != QueueState::Paused) return false;
        live->entry.state = QueueState::Waiting;
        changed(*live);
    }
    pump();
    return true;
}

// Failed or Cancelled entries go back to Waiting. Clearing `tracked` lets `pump()` pick up one
// that was run elsewhere.
bool TransferQueue::retry(const std::string& id, EventSink& events) {
    {
        Lock lock(lock_);
        load(lock, events);
        auto live = find(id);
        QueueEntry& e = live->entry;
        if (e.state != QueueState::Failed && e.state != QueueState::Cancelled) return false;
        // A sync run kept no job before it could be run again: copying its folders instead would not be it.
        if (e.tracked && e.origin == "sync" && e.job.is_null())
            throw AppError::invalid_input("This sync cannot run again from the queue: synchronise from Compare & Sync");
        // A cancelled run removed what it had copied: that one starts over.
        if (e.state == QueueState::Cancelled) e.started = false, e.bytes = 0;
        // A failed entry keeps `started` and `bytes`, so its run continues from what it copied.
        e.state = QueueState::Waiting;
        e.tracked = false;
        e.error.reset();
        e.finished_at.reset();
        changed(*live);
    }
    pump();
    return true;
}

// A running entry is only stopped here, and `run()` records the cancel. A waiting or paused one is
// cancelled at once.
bool TransferQueue::cancel(const std::string& id, EventSink& events) {
    std::shared_ptr<Live> left;
    {
        Lock lock(lock_);
        load(lock, events);
        auto live = find(id);
        QueueEntry& e = live->entry;
        if (e.state == QueueState::Running) {
            // Cleared so a pause asked just before does not turn this stop into a pause.
            live->pausing->store(false);
            if (live->cancel_tracked) live->cancel_tracked();
            live->stop.request_stop();
            return true;
        }
        if (e.state != QueueState::Waiting && e.state != QueueState::Paused) return false;
        // Only a paused entry that copied something has a part left to discard.
        if (e.state == QueueState::Paused && e.started) left = live;
        e.state = QueueState::Cancelled;
        e.finished_at = rfc3339_utc_now();
        changed(*live);
    }
    if (left) {
        QueueEntry snapshot = left->entry;
        EventSink* sink = &events;
        // Runs on the runner with a copy of the entry, outside `lock_`. Its failure is logged and
        // the entry stays Cancelled.
        runner_.spawn([discard = runner_.discard, snapshot, sink] {
            try {
                discard(snapshot, *sink);
            } catch (const std::exception& e) {
                log_err("⚠️  [Transfers] What a cancelled transfer left stays: " + std::string(e.what()));
            }
        });
    }
    return true;
}

// Finished entries leave memory and the store under the lock. `forget` runs for each outside it,
// and one removal event lists all their ids.
std::size_t TransferQueue::clear_history(EventSink& events) {
    Json ids = Json::array();
    std::vector<QueueEntry> cleared;
    {
        Lock lock(lock_);
        load(lock, events);
        std::erase_if(entries_, [&](const std::shared_ptr<Live>& live) {
            if (!finished(live->entry.state)) return false;
            ids.push_back(live->entry.id);
            cleared.push_back(live->entry);
            return true;
        });
        // Removes all finished entries from the store in one call, matching what was erased above.
        store_.remove_finished();
    }
    if (runner_.forget)
        for (const auto& e : cleared) runner_.forget(e);
    events.emit("transfer-queue-removed", Json{{"ids", ids}});
    return ids.size();
}

std::vector<QueueEntry> TransferQueue::list(EventSink& events) {
    Lock lock(lock_);
    load(lock, events);
    std::vector<QueueEntry> out;
    for (const auto& live : entries_) out.push_back(live->entry);
    return out;
}

QueueSettings TransferQueue::settings(EventSink& events) {
    Lock lock(lock_);
    load(lock, events);
    return settings_;
}

// The settings are saved before they take effect, so a failed save leaves the old ones in use.
// `pump()` follows because `max_running` may have grown.
void TransferQueue::set_settings(const QueueSettings& settings, EventSink& events) {
    {
        Lock lock(lock_);
        load(lock, events);
        store_.save_settings(settings);
        settings_ = settings;
        // Every existing limiter gets its server's new rate; a server no longer listed gets 0, no
        // limit.
        for (auto& [server, limiter] : limiters_) {
            auto it = settings_.speed_limits.find(server);
            limiter->set_rate(it == settings_.speed_limits.end() ? 0 : it->second);
        }
    }
    pump();
}

// Called with `lock_` held. One limiter per server id is made on first use and shared by every run
// to or from that server.
std::shared_ptr<RateLimiter> TransferQueue::limiter(const std::string& server_id) {
    auto& slot = limiters_[server_id];
    if (!slot) {
        slot = std::make_shared<RateLimiter>();
        auto it = settings_.speed_limits.find(server_id);
        slot->set_rate(it == settings_.speed_limits.end() ? 0 : it->second);
    }
    return slot;
}

// Starts the first Waiting, untracked entries in list order until `max_running` run or none are
// left.
void TransferQueue::pump() {
    Lock lock(lock_);
    while (!closed_ && running_ < settings_.max_running) {
        auto next = std::find_if(entries_.begin(), entries_.end(), [](const auto& live) {
            return live->entry.state == QueueState::Waiting && !live->entry.tracked;
        });
        if (next == entries_.end()) return;
        std::shared_ptr<Live> live = *next;
        live->entry.state = QueueState::Running;
        live->entry.speed = 0;
        live->entry.retries = 0;
        // A stop_source stays stopped once asked, so a paused entry's old one would end its new
        // run at once.
        live->stop = std::stop_source();
        live->pausing = std::make_shared<std::atomic<bool>>(false);
        live->sampled_at = Clock::now();
        live->sampled_bytes = live->entry.bytes;
        ++running_;
        // `running_` is counted before the spawn and taken back if refused. The entry then returns
        // to Waiting with no event. The task holds the queue through `shared_from_this()`.
        if (!runner_.spawn([self = shared_from_this(), live] { self->run(live); })) {
            --running_;
            live->entry.state = QueueState::Waiting;
            return;  // the lane is full: the next end of a run tries again
        }
        changed(*live);
    }
}

// Runs in the spawned task. The control's stop, pausing flag and resume choice are read under the
// lock. Each try records the bytes it started from.
void TransferQueue::run(const std::shared_ptr<Live>& live) {
    TransferControl control;
    {
        Lock lock(lock_);
        control.stop = live->stop.get_token();
        control.pausing = live->pausing;
        control.resume = live->entry.started;
    }
    auto& bytes = live->entry.bytes;
    for (unsigned tries = 0;;) {
        std::uint64_t before = 0;
        {
            Lock lock(lock_);
            before = bytes;
        }
        auto failure = try_copy(live, control);
        if (!failure) return ended(live, QueueState::Done, std::nullopt);
        // A stop asked for during the try decides the outcome, whatever the copy threw.
        if (control.stop.stop_requested())
            return ended(live, live->pausing->load() ? QueueState::Paused : QueueState::Cancelled, std::nullopt);
        {
            Lock lock(lock_);
            // Example: three drops without progress give tries 3; a fourth try that gains bytes
            // and then drops starts counting from 0 again.
            if (bytes > before) tries = 0;  // it got further: the drops start counting again
        }
        // Retries only while fewer than `kRetries` in a row were made and `dropped` calls the
        // failure a lost connection; without `dropped` every failure is final.
        bool again = tries < kRetries && runner_.dropped && runner_.dropped(live->entry, *failure);
        if (!again) return ended(live, QueueState::Failed, *failure);
        if (!wait_to_retry(*live, *failure, tries++, control.stop))
            return ended(live, live->pausing->load() ? QueueState::Paused : QueueState::Cancelled, std::nullopt);
        // Later tries continue from the part the earlier one left.
        control.resume = true;
    }
}

// Works on a fresh snapshot taken under the lock. Any exception the copy throws, or a stop found
// before it starts, comes back as its text from `failure_text`.
std::optional<std::string> TransferQueue::try_copy(const std::shared_ptr<Live>& live, TransferControl& control) {
    QueueEntry snapshot;
    {
        Lock lock(lock_);
        snapshot = live->entry;  // anew each try: a sync's job moves on as it runs
    }
    // Progress updates the entry under the lock, then waits on the speed limits outside it for
    // only the bytes added since the last report.
    control.progress = [this, &live, &snapshot](std::uint64_t done, std::uint64_t total) {
        std::uint64_t before = 0;
        {
            Lock lock(lock_);
            before = live->entry.bytes;
            on_progress(*live, done, total);
        }
        if (done > before) throttle(snapshot, done - before, live->stop.get_token());
    };
    try {
        if (control.stop.stop_requested()) throw TransferCancelled();
        runner_.copy(snapshot, control, *events_);
    } catch (...) {
        return failure_text(std::current_exception());
    }
    return std::nullopt;
}

// Example: tries 2 waits 4 s and shows "trying again (3 of 5)". Neither note is saved to the
// store.
bool TransferQueue::wait_to_retry(Live& live, const std::string& failure, unsigned tries, std::stop_token stop) {
    auto pause = kFirstRetry * (1u << tries);
    {
        Lock lock(lock_);
        QueueEntry& e = live.entry;
        e.retries = tries + 1;
        e.speed = 0;
        e.error = "Connection lost, trying again (" + std::to_string(tries + 1) + " of " + std::to_string(kRetries) +
                  "): " + failure;
        e.retry_at = rfc3339_utc(std::chrono::system_clock::now() + pause);
        changed(live, false);
    }
    std::mutex mu;
    std::condition_variable_any wake;
    std::unique_lock wait(mu);
    // A private condition variable: nothing notifies it, so the wait ends only after `pause` or on
    // the stop.
    wake.wait_for(wait, stop, pause, [] { return false; });  // only the stop ends it early
    Lock lock(lock_);
    live.entry.retry_at.reset();
    live.entry.error.reset();
    changed(live, false);
    return !stop.stop_requested();
}

// Limiters are looked up under the lock and waited on outside it, so a throttled run does not hold
// up the queue.
void TransferQueue::throttle(const QueueEntry& entry, std::uint64_t bytes, std::stop_token stop) {
    std::shared_ptr<RateLimiter> from, to;
    {
        Lock lock(lock_);
        if (entry.source.remote()) from = limiter(entry.source.server_id);
        if (entry.destination.remote()) to = limiter(entry.destination.server_id);
    }
    if (from) from->take(bytes, stop);
    // Both ends on one server are charged once; two different servers are waited on one after the
    // other.
    if (to && to != from) to->take(bytes, stop);
}

// Called with `lock_` held, from runs and from Trackers.
void TransferQueue::on_progress(Live& live, std::uint64_t done, std::uint64_t total) {
    QueueEntry& e = live.entry;
    e.bytes = done;
    e.total = total;
    if (done > 0) e.started = true;
    auto now = Clock::now();
    if (now - live.sampled_at >= kSpeedWindow) {
        double seconds = std::chrono::duration<double>(now - live.sampled_at).count();
        // Bytes since the last sample over the seconds since it; a count that went back measures
        // 0.
        double measured = static_cast<double>(done > live.sampled_bytes ? done - live.sampled_bytes : 0) / seconds;
        // About the last two seconds' average, so the time left does not jump.
        e.speed = e.speed == 0 ? static_cast<std::uint64_t>(measured)
                               : static_cast<std::uint64_t>(0.75 * static_cast<double>(e.speed) + 0.25 * measured);
        // Example of the blend above: old 1000 B/s and measured 2000 B/s give 1250 B/s.
        live.sampled_at = now;
        live.sampled_bytes = done;
    }
    // Unsaved event only once 250 ms have passed since the last one.
    if (now - live.last_emit >= kEmitEvery) changed(live, false);
}

// Records how a queue run ended, then frees its place so `pump()` can start the next.
void TransferQueue::ended(const std::shared_ptr<Live>& live, QueueState state, std::optional<std::string> error) {
    {
        Lock lock(lock_);
        QueueEntry& e = live->entry;
        // The app going away pauses what runs; it continues after the next start.
        if (closed_ && state == QueueState::Cancelled) state = QueueState::Paused;
        e.state = state;
        e.speed = 0;
        e.error = std::move(error);
        // Done shows as complete even when the copy reported a smaller total or none.
        if (state == QueueState::Done) e.bytes = e.total = std::max(e.bytes, e.total);
        if (state == QueueState::Cancelled) e.started = false;
        if (finished(state)) e.finished_at = rfc3339_utc_now();
        changed(*live);
        // `close()` waits on `idle_` for `running_` to reach 0.
        --running_;
        idle_.notify_all();
    }
    pump();
}

// Adds a transfer run elsewhere as a Running, tracked entry, which `pump()` never starts. The
// Tracker keeps the queue alive.
TransferQueue::Tracker TransferQueue::track(QueueEntry entry, std::function<void()> cancel, std::function<void()> pause,
                                            EventSink& events) {
    auto live = std::make_shared<Live>();
    live->entry = std::move(entry);
    live->entry.tracked = true;
    // Only an entry given a pause callback can be paused from the list.
    live->entry.pausable = static_cast<bool>(pause);
    live->entry.state = QueueState::Running;
    live->entry.created_at = rfc3339_utc_now();
    live->cancel_tracked = std::move(cancel);
    live->pause_tracked = std::move(pause);
    Lock lock(lock_);
    load(lock, events);
    // The page names its transfers; one of an earlier run under the same id gives way.
    std::erase_if(entries_, [&](const auto& other) { return other->entry.id == live->entry.id; });
    add(live);
    return Tracker(shared_from_this(), live->entry.id);
}

// A moved-from Tracker has no queue and does nothing.
TransferQueue::Tracker::~Tracker() {
    if (queue_ && !done_) finish(QueueState::Failed, "The transfer ended without an answer");
}

// Only a Running entry with this id is updated, so reports after `finish()` change nothing.
void TransferQueue::Tracker::progress(std::uint64_t done, std::uint64_t total, std::stop_token stop) {
    std::optional<QueueEntry> moved;
    std::uint64_t bytes = 0;
    {
        Lock lock(queue_->lock_);
        for (auto& live : queue_->entries_) {
            if (live->entry.id != id_ || live->entry.state != QueueState::Running) continue;
            // The entry is copied for `throttle()`, which waits outside the lock for just the
            // bytes added.
            if (done > live->entry.bytes) bytes = done - live->entry.bytes, moved = live->entry;
            queue_->on_progress(*live, done, total);
        }
    }
    // Under the same per-server speed limits as the queue's own entries.
    if (moved) queue_->throttle(*moved, bytes, stop);
}

// Ends only Running entries with this id, so a second call changes nothing.
void TransferQueue::Tracker::finish(QueueState state, std::optional<std::string> error) {
    // Set first so the destructor does not finish it again as failed.
    done_ = true;
    Lock lock(queue_->lock_);
    for (auto& live : queue_->entries_) {
        if (live->entry.id != id_ || live->entry.state != QueueState::Running) continue;
        QueueEntry& e = live->entry;
        e.state = state;
        e.speed = 0;
        e.error = std::move(error);
        if (state == QueueState::Done) e.bytes = e.total = std::max(e.bytes, e.total);
        if (finished(state)) e.finished_at = rfc3339_utc_now();
        // Paused, it is the queue's own from now on: resume runs it as an entry and continues from its part.
        if (state == QueueState::Paused) e.tracked = false, e.started = true;
        // The callbacks are dropped, so later pause or cancel calls treat it as not tracked or not
        // running.
        e.pausable = false;
        live->cancel_tracked = nullptr;
        live->pause_tracked = nullptr;
        queue_->changed(*live);
    }
}

// Every matching entry gets the job and is saved; no match changes nothing.
void TransferQueue::keep_job(const std::string& id, Json job) {
    Lock lock(lock_);
    for (auto& live : entries_) {
        if (live->entry.id != id) continue;
        live->entry.job = std::move(job);
        changed(*live);
    }
}

// Refuses new work from now on, since `load()` throws and `pump()` starts nothing. Running queue
// entries are stopped as pauses; tracked ones are left to their own calls.
void TransferQueue::close() {
    Lock lock(lock_);
    closed_ = true;
    for (auto& live : entries_) {
        if (live->entry.state != QueueState::Running || live->entry.tracked) continue;
        live->pausing->store(true);
        live->stop.request_stop();
    }
    // The wait releases `lock_`, so `ended()` can take it and count the runs down.
    if (!idle_.wait_for(lock, kCloseWait, [&] { return running_ == 0; }))
        log_err("⚠️  [Transfers] Queued transfers still running at close: " + std::to_string(running_));
}

}  // namespace k5
