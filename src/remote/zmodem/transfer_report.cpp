/*
 * Turns the lines rz or sz prints on standard error into held events tagged with the direction. A
 * file name starts a file, and on a download the first one asks where to save; a progress pair
 * becomes a throttled progress event. names_ and last_progress_ are guarded by mu_, which is
 * released before each emit. end_ starts as a failure, and done() replaces it with the paths that
 * were placed.
 */
#include "remote/zmodem/transfer_report.hpp"

#include "core/log.hpp"
#include "remote/zmodem/lrzsz_report.hpp"

namespace k5 {

namespace {
// Progress events at most this often (the child reports every kilobyte).
constexpr auto kProgressEvery = std::chrono::milliseconds(100);
}  // namespace

TransferReport::TransferReport(EventSink& events, std::string event, ZmodemControl& control, ZmodemDirection direction)
    : events_(events),
      event_(std::move(event)),
      control_(control),
      direction_(direction),
      end_({{"state", "failed"}, {"error", "the transfer stopped"}}) {}

void TransferReport::emit(Json payload) {
    payload["direction"] = direction_ == ZmodemDirection::Download ? "download" : "upload";
    events_.emit_held(event_, payload);
}

void TransferReport::line(std::string_view text) {
    const LrzszLine line = read_lrzsz_line(text);
    // Only lines that are not progress reports are logged.
    if (!line.done) log_out("📦 [ZMODEM] " + std::string(text));
    std::unique_lock lock(mu_);
    if (line.file) {
        names_.push_back(*line.file);
        // The first file a remote `sz` sends asks where to save; the save dialog offers its name.
        if (names_.size() == 1 && direction_ == ZmodemDirection::Download) {
            // ask() runs while the lock is still held; the save event is emitted after unlocking.
            control_.ask();
            lock.unlock();
            emit({{"state", "save"}, {"name", *line.file}});
        }
        return;
    }
    if (!line.done) return;
    const auto now = std::chrono::steady_clock::now();
    // The closing report, where done reaches total, is never dropped by the throttle, so the final
    // count is sent.
    const bool last = line.total && *line.done >= *line.total;
    // Example: after an event at 0 ms, a report at 40 ms is dropped and one at 120 ms is sent.
    if (!last && now - last_progress_ < kProgressEvery) return;
    last_progress_ = now;
    // name is the latest file begun, or empty before any has begun.
    Json payload = {{"state", "progress"}, {"name", names_.empty() ? "" : names_.back()}, {"done", *line.done}};
    payload["total"] = line.total ? Json(*line.total) : Json(nullptr);
    lock.unlock();
    emit(std::move(payload));
}

std::vector<std::string> TransferReport::names() const {
    std::lock_guard lock(mu_);
    return names_;
}

std::string TransferReport::child_failure(const std::string& program) const {
    // Without a recorded reason the message only says that the program stopped.
    return last_words_.empty() ? program + " stopped" : program + ": " + last_words_;
}

void TransferReport::done(const std::vector<std::filesystem::path>& paths) {
    Json list = Json::array();
    for (const auto& p : paths) list.push_back(p.string());
    auto names = this->names();
    // The name is the first file named, the one the save dialog asked about on a download.
    end_ = {{"state", "done"}, {"name", names.empty() ? "" : names.front()}, {"paths", std::move(list)}};
}

}  // namespace k5
