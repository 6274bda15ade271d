#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "core/unique_fd.hpp"

namespace k5 {

class EventSink;

// One shell on a pseudo-terminal. Its output is read by a thread of its own, which emits
// "local-shell-output-<id>" per read and reaps the shell when the terminal closes.
class LocalShellSession {
public:
    // Opens a 30x120 terminal, starts the user's shell on it and the reader thread. Nothing is left running
    // when it throws; the PlainError names the failing step.
    static std::shared_ptr<LocalShellSession> start(EventSink& events, const std::string& id);

    LocalShellSession(UniqueFd writer, UniqueFd master, UniqueFd reader_stop, pid_t pid);
    ~LocalShellSession();
    LocalShellSession(const LocalShellSession&) = delete;
    LocalShellSession& operator=(const LocalShellSession&) = delete;

    // Every byte of data, in order. Blocks (holding only this session's lock) while the terminal's input
    // queue is full.
    void write(std::string_view data);
    void resize(std::uint16_t cols, std::uint16_t rows);
    // Ends the shell: sends it a line feed and end of file, then has the reader close its end of the
    // terminal, hang up the shell's process group and reap it. Called once, after leaving the registry.
    void stop();

    pid_t pid() const { return pid_; }

private:
    std::mutex write_lock_;
    UniqueFd writer_;
    UniqueFd master_;
    UniqueFd reader_stop_;  // closing it tells the reader to stop
    pid_t pid_;
};

}  // namespace k5
