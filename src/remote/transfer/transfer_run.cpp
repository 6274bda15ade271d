/*
 * Wraps a transfer body in its registration and progress reporting, and ends it with one
 * transfer-complete event whose status depends on how the body ended.
 */
#include "remote/transfer/transfer_run.hpp"

#include <exception>

#include "core/app_error.hpp"

namespace k5 {

void run_transfer(TransferRegistry& registry, EventSink& events, const std::string& transfer_id,
                  const std::string& session_id, const std::function<void(const TransferControl&)>& body) {
    // add() throws before anything is emitted when the id is already running, so a duplicate gets
    // no complete event.
    auto registration = registry.add(transfer_id, session_id);
    TransferProgress progress(events, transfer_id);
    try {
        // After close() this throws before the body starts, and the catch below reports it as
        // Cancelled.
        registration.check();
        body(TransferControl{ProgressFn(std::ref(progress)), registration.token(), false, registration.pausing()});
    } catch (...) {
        // Pause is tested first because a paused transfer also has its stop requested.
        if (registration.stop_requested() && registration.pausing()->load()) {
            emit_transfer_complete(events, transfer_id, TransferStatus::Paused);
            throw TransferPaused();
        }
        if (registration.stop_requested()) {
            emit_transfer_complete(events, transfer_id, TransferStatus::Cancelled);
            throw TransferCancelled();
        }
        emit_transfer_complete(events, transfer_id, TransferStatus::Failed, failure_text(std::current_exception()));
        throw;
    }
    emit_transfer_complete(events, transfer_id, TransferStatus::Completed);
}

}  // namespace k5
