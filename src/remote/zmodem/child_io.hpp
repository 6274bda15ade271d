#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "remote/ssh/connection.hpp"
#include "remote/zmodem/lrzsz_child.hpp"
#include "remote/zmodem/lrzsz_report.hpp"

namespace k5 {

// The thread that carries a `rz`/`sz` child's output: its standard output to the SSH channel (paced, so
// it never runs ahead of the connection), its standard error to `each_line`. Notifies `wake` once both
// have ended (the child is gone or closed them). Joined when it goes.
class ChildIo {
public:
    ChildIo(LrzszChild& child, SshChannel& channel, std::function<void(std::string_view)> each_line);
    ~ChildIo() { join(); }
    ChildIo(const ChildIo&) = delete;
    ChildIo& operator=(const ChildIo&) = delete;

    bool finished() const { return finished_.load(); }
    // From now on the child's output goes nowhere: after a cancel nothing of it may reach the server, where
    // the shell would take it for typing.
    void mute() { thread_.request_stop(); }
    // Waits for the end of both streams.
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    // The last line of the child's standard error that was no progress report.
    std::string last_words() const;

private:
    void run(const std::stop_token& stop, LrzszChild& child, SshChannel& channel);

    std::function<void(std::string_view)> each_line_;
    mutable std::mutex mu_;
    LrzszLines lines_;
    std::atomic<bool> finished_{false};
    std::jthread thread_;
};

}  // namespace k5
