#pragma once
// A transfer run by its own call (run_transfer) that the queue follows: its progress and its end go to the
// queue's entry as well, the end before the transfer's own "transfer-complete", which stays the last word.
// Cancel in the queue cancels it; pause there (when `pausable`) pauses it: the call then answers
// "Transfer paused" and the entry, paused, is the queue's to resume.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "remote/queue/transfer_queue.hpp"
#include "remote/transfer/transfer_run.hpp"

namespace k5 {

struct FollowedBy {
    std::shared_ptr<TransferQueue> queue;  // none: followed by nobody
    std::optional<QueueEntry> entry;       // none: not followed (the queue could not reach it again)
    bool pausable = false;
};

// run_transfer() as `follow.entry` in `follow.queue`, its id `transfer_id`.
void run_followed_transfer(const std::shared_ptr<TransferRegistry>& registry, EventSink& events,
                           const std::string& transfer_id, const std::string& session_id, const FollowedBy& follow,
                           const std::function<void(const TransferControl&)>& body);

}  // namespace k5
