/*
 * Registers the commands that drive the open profile's SyncService, and teaches the argument
 * reader to decode the backend settings they take. Every handler fetches the service through
 * sync_of, which goes through services_of, so each command is declared StateAccess::Unlocked. The
 * commands that contact the backend (test, enable, join and sync now) run on Lane::Peer. Backend
 * settings are decoded in two steps: settings_from_json builds them from the kind and the secret
 * alone, then the plain text fields are set from the input.
 */
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "core/json_decode.hpp"
#include "sync/sync_service.hpp"

namespace k5 {

template <>
struct JsonDecode<sync::BackendSettings> {
    // Reached when a command asks for a required or optional sync::BackendSettings argument.
    static sync::BackendSettings decode(const Json& v) {
        RecordReader r(v, "SyncBackendInput", 9);
        const auto kind = r.required<std::string>("kind");
        // Only kind is handed over, so settings_from_json never sees the other input fields; a
        // missing secret is passed as a default-constructed SecretText.
        auto settings =
            sync::settings_from_json(Json{{"kind", kind}}, r.optional<SecretText>("secret").value_or(SecretText()));
        // Each field missing from the input becomes an empty string, overwriting whatever
        // settings_from_json put there.
        settings.folder = r.optional<std::string>("folder").value_or("");
        settings.url = r.optional<std::string>("url").value_or("");
        settings.user = r.optional<std::string>("user").value_or("");
        settings.endpoint = r.optional<std::string>("endpoint").value_or("");
        settings.region = r.optional<std::string>("region").value_or("");
        settings.bucket = r.optional<std::string>("bucket").value_or("");
        settings.key_id = r.optional<std::string>("keyId").value_or("");
        return settings;
    }
};

namespace {

// The services are held only for this call; the returned pointer keeps the SyncService alive on
// its own.
std::shared_ptr<sync::SyncService> sync_of(CommandContext& ctx) { return services_of(ctx)->sync; }

sync::RecordKey record_of(const CommandArgs& a) {
    // A record is named by its kind and its id, and both must be present.
    return {a.required<std::string>("kind"), a.required<std::string>("id")};
}

Json outcome_json(const sync::SyncOutcome& o) {
    // The four counts of a sync run, each under its own key.
    return {{"received", o.received}, {"sent", o.sent}, {"waiting", o.waiting}, {"refused", o.refused}};
}

}  // namespace

void register_sync_commands(Dispatcher& d) {
    d.add("sync_status", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs&, CommandContext& ctx) { return sync_of(ctx)->status(); });
    d.add("sync_test_connection", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              sync_of(ctx)->test_connection(a.required<sync::BackendSettings>("backend"));
              return Json(nullptr);
          });
    d.add("sync_enable", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              // The code enable returns is copied out through its view into the answer's "key".
              const auto code = sync_of(ctx)->enable(a.required<sync::BackendSettings>("backend"));
              return Json{{"key", std::string(code.view())}};
          });
    d.add("sync_join", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              const auto key = a.required<SecretText>("key");
              // The key stays alive as a SecretText for the whole call and is passed only as a
              // view.
              sync_of(ctx)->join(a.required<sync::BackendSettings>("backend"), key.view());
              return Json(nullptr);
          });
    // Not on Lane::Peer, unlike the commands that contact the backend.
    d.add("sync_disable", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs&, CommandContext& ctx) {
        sync_of(ctx)->disable();
        return Json(nullptr);
    });
    d.add("sync_now", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs&, CommandContext& ctx) { return outcome_json(sync_of(ctx)->sync_now()); });
    d.add("sync_history", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) { return sync_of(ctx)->history(record_of(a)); });
    d.add("sync_records", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        return sync_of(ctx)->records(a.required<std::string>("kind"));
    });
    d.add("sync_restore_version", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              // The record comes from kind and id, and the required index picks what is restored
              // from it.
              sync_of(ctx)->restore(record_of(a), a.required<std::size_t>("index"));
              return Json(nullptr);
          });
}

}  // namespace k5
