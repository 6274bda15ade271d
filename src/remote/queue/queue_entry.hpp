#pragma once
// One transfer of the profile's queue: where it copies from and to, and how far it has come.
//
// An endpoint is a local path or a path on a saved server (SFTP or FTP), named by the server's id, so an
// entry can run again after a restart of the app. Its JSON form is the one the page and the store use:
//   {"kind": "local" | "sftp" | "ftp", "serverId": "…" (remote only), "path": "…"}
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace k5 {

enum class EndpointKind { Local, Sftp, Ftp };

struct TransferEndpoint {
    EndpointKind kind = EndpointKind::Local;
    std::string server_id;  // Sftp and Ftp
    std::string path;

    bool remote() const { return kind != EndpointKind::Local; }
};

// AppError InvalidInput naming `what` ("source", "destination") for an unknown kind, a missing server,
// an empty path, a path with a NUL byte, or a local path that is not absolute.
TransferEndpoint endpoint_from_json(const Json& value, const char* what);
Json to_json(const TransferEndpoint& endpoint);

// waiting → running → done | failed | cancelled; running ⇄ paused; failed, paused → waiting (retry, resume).
enum class QueueState { Waiting, Running, Paused, Done, Failed, Cancelled };
// "waiting", "running", "paused", "done", "failed", "cancelled".
const char* state_name(QueueState state);
std::optional<QueueState> state_from_name(const std::string& name);
// Done, failed or cancelled: history, which "Clear" takes away.
bool finished(QueueState state);

struct QueueEntry {
    std::string id;
    TransferEndpoint source;
    TransferEndpoint destination;
    bool folder = false;
    // Who asked for it: "queue" (the page), "files" (the file manager), "drop", "sync", "job".
    std::string origin = "queue";
    QueueState state = QueueState::Waiting;
    std::uint64_t bytes = 0;
    std::uint64_t total = 0;
    std::optional<std::string> error;
    std::string created_at;  // RFC 3339, UTC
    std::optional<std::string> finished_at;
    // Ran before: the next run continues from what that one left.
    bool started = false;
    // Run by its own call (the file manager's, a sync's), which the queue only follows.
    bool tracked = false;
    // Followed only: its call can be paused from the queue (not stored; it runs no longer after a restart).
    bool pausable = false;
    // What a "sync" entry runs again when resumed or retried: its request and what is left of its plan.
    Json job;
    // While running: bytes per second, measured.
    std::uint64_t speed = 0;
    // While running: how often its connection dropped and it tried again, and when it tries next (while
    // it waits for that, `error` says why).
    unsigned retries = 0;
    std::optional<std::string> retry_at;
};

// The stored form: everything but the live speed.
Json stored_json(const QueueEntry& entry);
// AppError InvalidInput for a record that is not one.
QueueEntry entry_from_stored(const Json& value);
// What the page shows: the stored form, without the job, with "speed", "etaSeconds" (null when unknown),
// "canPause", "retries" and "retryAt" (null unless it waits to try again).
Json page_json(const QueueEntry& entry);

}  // namespace k5
