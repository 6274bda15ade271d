/*
 * Runs a transfer through run_transfer and, when the queue follows it, mirrors it onto a queue
 * tracker. The tracker is created before the run and wired to cancel, and optionally pause, the
 * transfer in the registry. Each progress tick goes to both the caller's callback and the tracker,
 * and each way out records the entry's final state before the exception goes on.
 */
#include "remote/queue/followed_transfer.hpp"

#include <exception>

#include "core/app_error.hpp"

namespace k5 {

void run_followed_transfer(const std::shared_ptr<TransferRegistry>& registry, EventSink& events,
                           const std::string& transfer_id, const std::string& session_id, const FollowedBy& follow,
                           const std::function<void(const TransferControl&)>& body) {
    std::optional<TransferQueue::Tracker> tracker;
    // Both the queue and the entry are needed; without either, no tracker exists and every tracker
    // call below is skipped.
    if (follow.queue && follow.entry) {
        std::function<void()> pause;
        if (follow.pausable) pause = [registry, transfer_id] { registry->pause(transfer_id); };
        tracker.emplace(follow.queue->track(
            *follow.entry, [registry, transfer_id] { registry->cancel(transfer_id); }, std::move(pause), events));
    }
    try {
        run_transfer(*registry, events, transfer_id, session_id, [&](const TransferControl& c) {
            ProgressFn both = [&](std::uint64_t done, std::uint64_t total) {
                if (c.progress) c.progress(done, total);
                if (tracker) tracker->progress(done, total, c.stop);
            };
            body(TransferControl{both, c.stop, c.resume, c.pausing});
            if (tracker) tracker->finish(QueueState::Done);
        });
    } catch (const TransferPaused&) {
        if (tracker) tracker->finish(QueueState::Paused);
        throw;
    } catch (const TransferCancelled&) {
        if (tracker) tracker->finish(QueueState::Cancelled);
        throw;
    } catch (...) {
        if (tracker) tracker->finish(QueueState::Failed, failure_text(std::current_exception()));
        throw;
    }
}

}  // namespace k5
