#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "core/unique_fd.hpp"
#include "remote/ssh/connection.hpp"

namespace k5 {

// Carries an SSH connection over a direct-tcpip channel of another one (a jump host): libssh gets one end
// of a socket pair as its socket, and two threads relay between the other end and the channel. The relay
// owns the jump connection's channel; the connection it carries holds the relay as its transport.
class JumpRelay {
public:
    // Starts relaying; answers the relay and the socket end for the carried connection.
    static std::pair<std::shared_ptr<JumpRelay>, UniqueFd> start(std::unique_ptr<SshChannel> channel);
    // Ends the jump connection and waits for both threads.
    ~JumpRelay();
    JumpRelay(const JumpRelay&) = delete;
    JumpRelay& operator=(const JumpRelay&) = delete;

    // How long the jump host has relayed nothing from the target.
    std::chrono::milliseconds quiet_for() const;

    JumpRelay(std::unique_ptr<SshChannel> channel, UniqueFd ours);  // use start()

private:
    void to_socket();
    void to_channel(std::stop_token stop);

    std::shared_ptr<SshChannel> channel_;
    UniqueFd ours_;
    std::atomic<std::chrono::steady_clock::rep> last_received_;
    std::jthread to_socket_;
    std::jthread to_channel_;
};

}  // namespace k5
