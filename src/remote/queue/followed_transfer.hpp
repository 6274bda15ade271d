#pragma once
// A transfer run by its own call (run_transfer) that the queue follows: its progress and its end go to the
// queue's entry as well, the end before the transfer's own "transfer-complete", which stays the last word.
#include <functional>
#include <optional>
#include <string>

#include "remote/queue/transfer_queue.hpp"
#include "remote/transfer/transfer_run.hpp"

namespace k5 {

// run_transfer() with `tracker` (none: followed by nobody) told of the progress and of how it ended.
void run_followed_transfer(TransferRegistry& registry, EventSink& events, const std::string& transfer_id,
                           const std::string& session_id, std::optional<TransferQueue::Tracker>& tracker,
                           const std::function<void(const TransferControl&)>& body);

}  // namespace k5
