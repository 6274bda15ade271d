#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "core/unique_fd.hpp"
#include "inventory/session_log_settings.hpp"
#include "remote/session_log/screen_lines.hpp"

namespace k5 {

// How a terminal session is written down.
struct SessionLogOptions {
    std::filesystem::path folder;                              // created 0700 (an existing one narrowed to it)
    std::string name_template = "{server}_{date}_{time}.log";  // see log_file_name
    bool raw = false;                                          // every byte as received; else plain text (ScreenLines)
    bool timestamps = false;      // "[YYYY-MM-DD HH:MM:SS] " before every line (when it began), in local time
    std::uint64_t max_bytes = 0;  // a file that would grow past this is rotated first; 0: never
    unsigned keep = 5;            // rotated files kept: name.1 (newest) to name.{keep}
    // The file is made once a terminal shows the session (see shown); a session that only carries files
    // never gets one. Until then what arrives is held (up to kHeldBytes, past which the file is made anyway).
    bool wait_for_terminal = false;
};

struct LogNameFields {
    std::string server;
    std::string host;
    std::string user;
    std::time_t when = 0;
};

// The template with {server}, {host}, {user}, {date} (YYYY-MM-DD) and {time} (HH-MM-SS, local time) filled
// in. Whatever a field holds, the answer is one plain name in the folder: "/", NUL and control characters
// become "_", and a name that would be empty, "." or ".." or start with "." gets a "_" in front.
std::string log_file_name(const std::string& name_template, const LogNameFields& fields);

// One session's log file, 0600, never one that existed before (a taken name gets "-2", "-3", ...). Written
// from the session's output thread; `path()` may be read from any thread. A plain log is written line by
// line as the terminal shows the lines; the line not ended when the log closes is written last.
class SessionLog {
public:
    using Clock = std::function<std::time_t()>;
    static constexpr std::size_t kHeldBytes = 1024 * 1024;
    // Throws std::system_error when the folder or the file cannot be made.
    SessionLog(
        SessionLogOptions options, const LogNameFields& fields, Clock clock = [] { return std::time(nullptr); });
    ~SessionLog();
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    // Writes what the terminal received; a failed write stops the log (the session goes on).
    void write(std::span<const std::uint8_t> bytes);
    // A terminal shows the session, `cols` wide: lines wrap at that width from now on, and a log waiting
    // for a terminal makes its file and writes what it held.
    void shown(int cols);
    // Empty while the file waits for a terminal.
    std::filesystem::path path() const;

private:
    void create();
    void append(const std::string& text);
    void rotate();
    std::string stamped(const std::string& text, std::time_t line_began);

    SessionLogOptions options_;
    Clock clock_;
    std::string name_;
    mutable std::mutex lock_;
    std::filesystem::path path_;
    std::optional<UniqueFd> fd_;
    std::uint64_t size_ = 0;
    ScreenLines lines_;
    std::optional<std::time_t> line_began_;  // when the line not yet ended began to arrive
    bool at_line_start_ = true;
    std::string held_;  // written once the file is made
    bool failed_ = false;
};

// The log a session's settings ask for, none when they ask for none. A reconnect hands the session it replaces
// the same object, so its output goes on in the same file. Throws std::system_error like SessionLog.
std::shared_ptr<SessionLog> open_session_log(const std::optional<SessionLogSetting>& setting,
                                             const LogNameFields& fields, bool wait_for_terminal = false);

}  // namespace k5
