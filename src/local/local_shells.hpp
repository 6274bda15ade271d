#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k5 {

class EventSink;
class LocalShellSession;
class SessionLog;

// The running local shells by id. The lock guards the map only: work on a shell (a write that waits
// for a busy terminal) happens outside it, so one stuck shell never holds up the others. A stopped shell
// is kept until its thread has returned, so stop() never waits for it; the last ones are joined when the
// registry goes.
struct LocalShells {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<LocalShellSession>> sessions;

    // A new shell registered under a fresh id, started in `directory` when that is a folder (else in the
    // home folder); answers the id.
    std::string start(EventSink& events, const std::optional<std::string>& directory = std::nullopt,
                      std::shared_ptr<SessionLog> log = nullptr);
    // The shell's log file, none when it is not logged. Throws "Session not found".
    std::optional<std::string> log_path(const std::string& id);
    // The folder the shell is in now. Throws "Session not found", or PlainError when it cannot be read.
    std::string directory(const std::string& id);
    // Queues `data` for the shell; `done` is called once, when it is written or has failed (see
    // LocalShellSession::write). Throws "Session not found" for an id that is not registered.
    void input(const std::string& id, std::string data, std::function<void(std::optional<std::string>)> done);
    void resize(const std::string& id, std::uint16_t cols, std::uint16_t rows);
    // See LocalShellSession::set_visible.
    void set_visible(const std::string& id, bool visible);
    // Unknown ids are no error.
    void stop(const std::string& id);

private:
    std::shared_ptr<LocalShellSession> find(const std::string& id);

    std::vector<std::shared_ptr<LocalShellSession>> stopping_;  // under `lock`
};

}  // namespace k5
