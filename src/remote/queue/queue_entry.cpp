/*
 * Converts queue entries and their endpoints between structs and JSON, in a stored form and a page
 * form, and maps states to and from names. kKinds and kStates are indexed by the enums' underlying
 * values, so their order must follow the enum declarations.
 */
#include "remote/queue/queue_entry.hpp"

#include <array>
#include <utility>

#include "core/app_error.hpp"

namespace k5 {

namespace {

// The order matches EndpointKind, because to_json indexes this array by the enum's value.
constexpr std::array<std::pair<EndpointKind, const char*>, 3> kKinds{
    {{EndpointKind::Local, "local"}, {EndpointKind::Sftp, "sftp"}, {EndpointKind::Ftp, "ftp"}}};
// The order matches QueueState; state_name and state_from_name convert by position.
constexpr std::array<const char*, 6> kStates{"waiting", "running", "paused", "done", "failed", "cancelled"};

// A missing key and a non-string value both yield an empty string, which callers treat as absent.
std::string text_field(const Json& value, const char* key) {
    auto it = value.find(key);
    return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

TransferEndpoint endpoint_from_json(const Json& value, const char* what) {
    auto bad = [&](const std::string& why) {
        return AppError::invalid_input(std::string("Invalid ") + what + ": " + why);
    };
    if (!value.is_object()) throw bad("not an object");
    TransferEndpoint e;
    std::string kind = text_field(value, "kind");
    bool known = false;
    for (const auto& [k, name] : kKinds)
        if (kind == name) e.kind = k, known = true;
    if (!known) throw bad("unknown kind");
    e.path = text_field(value, "path");
    if (e.path.empty()) throw bad("no path");
    if (e.path.find('\0') != std::string::npos) throw bad("a path may not contain a NUL byte");
    // A remote endpoint needs a server id, and only a local path must start with '/'.
    if (e.remote()) {
        e.server_id = text_field(value, "serverId");
        if (e.server_id.empty()) throw bad("no server");
    } else if (e.path.front() != '/') {
        throw bad("a local path must be absolute");
    }
    return e;
}

Json to_json(const TransferEndpoint& endpoint) {
    Json out{{"kind", kKinds[static_cast<std::size_t>(endpoint.kind)].second}};
    if (endpoint.remote()) out["serverId"] = endpoint.server_id;
    out["path"] = endpoint.path;
    return out;
}

const char* state_name(QueueState state) { return kStates[static_cast<std::size_t>(state)]; }

std::optional<QueueState> state_from_name(const std::string& name) {
    for (std::size_t i = 0; i < kStates.size(); ++i)
        if (name == kStates[i]) return static_cast<QueueState>(i);
    return std::nullopt;
}

bool finished(QueueState state) {
    return state == QueueState::Done || state == QueueState::Failed || state == QueueState::Cancelled;
}

Json stored_json(const QueueEntry& e) {
    Json out{{"id", e.id},
             {"source", to_json(e.source)},
             {"destination", to_json(e.destination)},
             {"folder", e.folder},
             {"origin", e.origin},
             {"state", state_name(e.state)},
             {"bytes", e.bytes},
             {"total", e.total},
             {"error", or_null(e.error)},
             {"createdAt", e.created_at},
             {"finishedAt", or_null(e.finished_at)},
             {"started", e.started},
             {"tracked", e.tracked}};
    if (!e.job.is_null()) out["job"] = e.job;
    return out;
}

QueueEntry entry_from_stored(const Json& v) {
    if (!v.is_object()) throw AppError::invalid_input("Invalid queue record");
    QueueEntry e;
    e.id = text_field(v, "id");
    // A missing source or destination becomes null Json, which endpoint_from_json rejects as not
    // an object.
    e.source = endpoint_from_json(v.value("source", Json()), "source");
    e.destination = endpoint_from_json(v.value("destination", Json()), "destination");
    e.folder = v.value("folder", false);
    // Missing optional fields take defaults: folder false, origin "queue", counters 0, flags
    // false.
    e.origin = v.value("origin", std::string("queue"));
    auto state = state_from_name(text_field(v, "state"));
    // The id and state are checked after the endpoints, so a bad endpoint reports its own reason
    // first.
    if (e.id.empty() || !state) throw AppError::invalid_input("Invalid queue record");
    e.state = *state;
    e.bytes = v.value("bytes", std::uint64_t{0});
    e.total = v.value("total", std::uint64_t{0});
    if (auto err = text_field(v, "error"); !err.empty()) e.error = err;
    e.created_at = text_field(v, "createdAt");
    if (auto at = text_field(v, "finishedAt"); !at.empty()) e.finished_at = at;
    e.started = v.value("started", false);
    e.tracked = v.value("tracked", false);
    e.job = v.value("job", Json());
    return e;
}

Json page_json(const QueueEntry& e) {
    Json out = stored_json(e);
    out.erase("started");
    out.erase("job");
    out["speed"] = e.speed;
    // An ETA appears only while running with a measured speed and with total not below bytes, so
    // the subtraction cannot wrap. Rounding is upward: total 1000, bytes 250, speed 300 gives (750
    // + 299) / 300 = 3 seconds.
    bool known = e.state == QueueState::Running && e.speed > 0 && e.total >= e.bytes;
    out["etaSeconds"] = known ? Json((e.total - e.bytes + e.speed - 1) / e.speed) : Json(nullptr);
    // An entry the queue runs itself can always pause; a followed one can pause only when
    // pausable.
    out["canPause"] = !e.tracked || e.pausable;
    out["retries"] = e.retries;
    out["retryAt"] = or_null(e.retry_at);
    return out;
}

}  // namespace k5
