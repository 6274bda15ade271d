#pragma once
// One user-started transfer from its start to its "transfer-complete".
#include <functional>
#include <stop_token>
#include <string>

#include "core/event_sink.hpp"
#include "remote/transfer/transfer_control.hpp"
#include "remote/transfer/transfer_progress.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

// Runs `body` as transfer `transfer_id` on session `session_id`: registered, so cancel() finds it, with its
// "transfer-progress" events, and always ends with "transfer-complete" and its status. A failure after the
// stop was requested counts as the cancel (the session may be going away under it) and is thrown as
// TransferCancelled (TransferPaused when the stop was a pause); any other failure passes on as it was, after
// its "failed" event.
void run_transfer(TransferRegistry& registry, EventSink& events, const std::string& transfer_id,
                  const std::string& session_id, const std::function<void(const TransferControl&)>& body);

}  // namespace k5
