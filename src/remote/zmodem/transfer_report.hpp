#pragma once
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_sink.hpp"
#include "remote/zmodem/zmodem_control.hpp"
#include "remote/zmodem/zmodem_start.hpp"

namespace k5 {

// A transfer's events to the page ("ssh-zmodem-{id}"), each with its "direction" ("download"/"upload"):
//   {"state": "started"}                      the terminal's output is the transfer's now
//   {"state": "save", "name"}                 where to save the file the remote `sz` sends (answer the control)
//   {"state": "choose"}                       which file to send to the remote `rz` (answer the control)
//   {"state": "progress", "name", "done", "total"}  bytes, at most a few times a second
//   {"state": "done", "name", "paths"}        where the files went (download) or the file sent (upload)
//   {"state": "cancelled"} | {"state": "failed", "error"}
// The last one is kept until emit_end(). line() runs on the child's output thread, the rest on the output task.
class TransferReport {
public:
    TransferReport(EventSink& events, std::string event, ZmodemControl& control, ZmodemDirection direction);

    void started() { emit({{"state", "started"}}); }
    void ask_file() { emit({{"state", "choose"}}); }
    // One line of the child's standard error (`-vv`): a file it begins, or how far it is.
    void line(std::string_view text);
    // The files the child began, in order.
    std::vector<std::string> names() const;
    void set_last_words(std::string words) { last_words_ = std::move(words); }
    // Why `program` failed, in its own words when it said any.
    std::string child_failure(const std::string& program) const;

    void done(const std::vector<std::filesystem::path>& paths);
    void cancelled() { end_ = {{"state", "cancelled"}}; }
    void failed(const std::string& error) { end_ = {{"state", "failed"}, {"error", error}}; }
    void session_ended() { failed("the session ended"); }
    void emit_end() { emit(end_); }

private:
    void emit(Json payload);

    EventSink& events_;
    std::string event_;
    ZmodemControl& control_;
    ZmodemDirection direction_;
    mutable std::mutex mu_;
    std::vector<std::string> names_;
    std::chrono::steady_clock::time_point last_progress_{};
    std::string last_words_;
    Json end_;
};

}  // namespace k5
