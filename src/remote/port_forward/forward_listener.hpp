#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/unique_fd.hpp"

namespace k5 {

// A failed start whose text becomes the forward's error message.
class StartFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A TCP socket listening on 127.0.0.1 at `port`. Throws StartFailure with the system's error text.
UniqueFd listen_on_loopback(std::uint16_t port);

// The thread that accepts the clients of one listening socket and hands each to `on_client`, which must
// not wait (it starts the client's relay). A transient accept error (out of descriptors, a connection
// aborted before it was taken) is logged and retried after a short pause; a fatal one ends the listener
// and is kept as failure(). Destroying it stops the thread and closes the socket before it returns.
class ForwardListener {
public:
    using OnClient = std::function<void(UniqueFd client, const std::string& peer)>;
    // `tag` starts its log lines, for instance "[SSH Tunnel]".
    ForwardListener(std::string tag, UniqueFd listening, OnClient on_client);
    ~ForwardListener();
    ForwardListener(const ForwardListener&) = delete;
    ForwardListener& operator=(const ForwardListener&) = delete;

    // The accept error that ended the listener, if one did.
    std::optional<std::string> failure() const;

private:
    void run();
    // False when asked to stop before `ms` have passed.
    bool pause(int ms);

    std::string tag_;
    UniqueFd listening_;
    UniqueFd stop_fd_;
    OnClient on_client_;
    mutable std::mutex mu_;
    std::optional<std::string> failure_;
    std::thread thread_;
};

}  // namespace k5
