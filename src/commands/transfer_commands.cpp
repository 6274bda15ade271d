/*
 * Registers the transfer-queue commands: cancelling a running transfer by id, listing the queue,
 * adding an entry, acting on one entry, clearing history and saving settings. Each body reaches
 * the active profile's services through services_of. Every queue command other than the cancel
 * passes the call's event sink into the queue method it calls.
 */
#include <set>
#include <string>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "remote/queue/transfer_queue.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

namespace {

std::shared_ptr<TransferQueue> queue_of(CommandContext& ctx) { return services_of(ctx)->transfer_queue; }

// The queue's whole state for the page: each listed entry in its page form, beside the current
// settings.
Json queue_json(TransferQueue& queue, EventSink& events) {
    Json entries = Json::array();
    for (const auto& e : queue.list(events)) entries.push_back(page_json(e));
    return Json{{"entries", entries}, {"settings", to_json(queue.settings(events))}};
}

std::string origin_of(const CommandArgs& a) {
    // Any origin outside these four is refused, and an absent or null origin counts as "queue".
    // The message keeps at most 40 characters of the given text, so a 300-character origin shows
    // only its first 40.
    static const std::set<std::string> kOrigins{"queue", "drop", "sync", "job"};
    auto origin = a.optional<std::string>("origin").value_or("queue");
    if (!kOrigins.count(origin)) throw AppError::invalid_input("Invalid origin: " + origin.substr(0, 40));
    return origin;
}

using EntryAction = bool (TransferQueue::*)(const std::string&, EventSink&);

// One command per action on one entry: {"id"} → whether it applied.
CommandBody on_entry(EntryAction action) {
    // Calls the given member function on the profile's queue, so pause, resume, retry and cancel
    // share one body; the bool it returns is the answer.
    return [action](const CommandArgs& a, CommandContext& ctx) {
        auto id = a.required<std::string>("id");
        return Json((*queue_of(ctx).*action)(id, ctx.events));
    };
}

}  // namespace

void register_transfer_commands(Dispatcher& d) {
    d.add("cancel_transfer", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
        auto id = a.required<std::string>("transferId");
        // Unlike the other commands here, this one is added without a state-access argument and
        // reaches the transfer registry through the active profile's get_unlocked().
        return Json(services_of(*ctx.state().active_profile->get_unlocked()).transfers->cancel(id));
    });
    d.add("transfer_queue_list", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs&, CommandContext& ctx) { return queue_json(*queue_of(ctx), ctx.events); });
    // The one way in for every kind of work: {source, destination, folder?, origin?} → the entry's id.
    d.add("transfer_queue_add", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto source = endpoint_from_json(a.required<Json>("source"), "source");
              auto destination = endpoint_from_json(a.required<Json>("destination"), "destination");
              EnqueueOptions options{a.optional<bool>("folder").value_or(false), origin_of(a)};
              return Json(queue_of(ctx)->enqueue(source, destination, options, ctx.events));
          });
    d.add("transfer_queue_pause", CommandMode::Task, StateAccess::Unlocked, on_entry(&TransferQueue::pause));
    d.add("transfer_queue_resume", CommandMode::Task, StateAccess::Unlocked, on_entry(&TransferQueue::resume));
    d.add("transfer_queue_retry", CommandMode::Task, StateAccess::Unlocked, on_entry(&TransferQueue::retry));
    d.add("transfer_queue_cancel", CommandMode::Task, StateAccess::Unlocked, on_entry(&TransferQueue::cancel));
    d.add("transfer_queue_clear", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs&, CommandContext& ctx) { return Json(queue_of(ctx)->clear_history(ctx.events)); });
    d.add("transfer_queue_save_settings", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              // Settings are decoded before the queue is touched, so a malformed record changes
              // nothing; the answer echoes the decoded settings back.
              auto settings = settings_from_json(a.required<Json>("settings"));
              queue_of(ctx)->set_settings(settings, ctx.events);
              return to_json(settings);
          });
}

}  // namespace k5
