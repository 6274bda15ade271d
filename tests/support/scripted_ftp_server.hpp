#pragma once
// A loopback FTP peer that follows a script written in the test, for what a real server will not do:
// malformed or multi-line replies, odd PASV answers, silence, and a record of every command received.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace k5::test {

namespace scripted_detail {
inline int tcp_socket() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    timeval tv{20, 0};  // a broken test must not hang the suite
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}
inline sockaddr_in address(const char* ip, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}
// A listening socket on 127.0.0.1 with a port the system picks.
inline int listen_loopback(std::uint16_t& port) {
    int fd = tcp_socket();
    sockaddr_in a = address("127.0.0.1", 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0)
        throw std::runtime_error("listen failed");
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}
// False when the peer is gone.
inline bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}
}  // namespace scripted_detail

// The server's side of one control connection, handed to the script.
class ScriptedPeer {
public:
    ScriptedPeer(int fd, std::vector<std::string>& log, std::mutex& log_lock)
        : fd_(fd), log_(log), log_lock_(log_lock) {}
    ~ScriptedPeer() {
        close_data();
        if (data_listener_ >= 0) ::close(data_listener_);
    }

    void send(std::string_view raw) { scripted_detail::send_all(fd_, raw); }

    // The next command line without its CR LF, recorded; "" once the client has closed.
    std::string command() {
        std::string line;
        char c;
        while (::recv(fd_, &c, 1, 0) == 1) {
            line += c;
            if (c == '\n') break;
        }
        if (line.empty()) return line;
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) line.resize(line.size() - 2);
        std::lock_guard lock(log_lock_);
        log_.push_back(line);
        return line;
    }
    // Answers `reply` to the next command.
    std::string reply(std::string_view raw) {
        std::string c = command();
        send(raw);
        return c;
    }
    // Reads and records commands until the client closes the connection.
    void until_closed() {
        while (!command().empty()) {
        }
    }
    // Greeting, USER 331, PASS 230, TYPE 200.
    void login() {
        send("220 scripted ready\r\n");
        reply("331 password please\r\n");
        reply("230 logged in\r\n");
        reply("200 binary\r\n");
    }

    // Passive mode: a data listener on 127.0.0.1; its port.
    std::uint16_t listen_data() {
        std::uint16_t port = 0;
        data_listener_ = scripted_detail::listen_loopback(port);
        return port;
    }
    // The "227" reply to "PASV": the given address numbers and the port of a new data listener.
    void send_pasv_reply(const std::string& host_numbers = "127,0,0,1") {
        std::uint16_t port = listen_data();
        send("227 Entering Passive Mode (" + host_numbers + "," + std::to_string(port >> 8) + "," +
             std::to_string(port & 0xFF) + ").\r\n");
    }
    void accept_data() {
        data_ = ::accept4(data_listener_, nullptr, nullptr, SOCK_CLOEXEC);
        timeval tv{20, 0};
        ::setsockopt(data_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    // Active mode: connects to the port of the last "PORT" command from the given local address.
    void connect_data(const std::string& port_command, const char* from_ip = "127.0.0.1") {
        int n[6];
        std::sscanf(port_command.c_str(), "PORT %d,%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]);
        close_data();
        data_ = scripted_detail::tcp_socket();
        sockaddr_in from = scripted_detail::address(from_ip, 0);
        ::bind(data_, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in to = scripted_detail::address("127.0.0.1", static_cast<std::uint16_t>(n[4] * 256 + n[5]));
        ::connect(data_, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // False once the client has closed the data connection.
    bool send_data(std::string_view bytes) { return scripted_detail::send_all(data_, bytes); }
    // Waits up to `wait` for the client to end the data connection; true while it stays open.
    bool data_open_after(int wait_ms) {
        pollfd p{data_, POLLIN, 0};
        return ::poll(&p, 1, wait_ms) == 0;
    }
    // Whether the data connection was ended by the other side (reads to its end).
    bool data_closed_by_client() {
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(data_, buf, sizeof buf, 0)) > 0) {
        }
        return n == 0;
    }
    void close_data() {
        if (data_ >= 0) ::close(data_);
        data_ = -1;
    }

private:
    int fd_;
    int data_listener_ = -1;
    int data_ = -1;
    std::vector<std::string>& log_;
    std::mutex& log_lock_;
};

class ScriptedFtpServer {
public:
    using Script = std::function<void(ScriptedPeer&)>;

    // Every accepted connection runs the next script on a thread of its own (the last one repeats).
    explicit ScriptedFtpServer(std::vector<Script> scripts) : scripts_(std::move(scripts)) {
        listener_ = scripted_detail::listen_loopback(port_);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    explicit ScriptedFtpServer(Script script) : ScriptedFtpServer(std::vector<Script>{std::move(script)}) {}
    ~ScriptedFtpServer() {
        ::shutdown(listener_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        for (int fd : control_fds_) ::shutdown(fd, SHUT_RDWR);
        for (auto& t : sessions_)
            if (t.joinable()) t.join();
        for (int fd : control_fds_) ::close(fd);
        ::close(listener_);
    }
    ScriptedFtpServer(const ScriptedFtpServer&) = delete;
    ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

    std::uint16_t port() const { return port_; }
    // The command lines received on connection `index` so far.
    std::vector<std::string> commands(std::size_t index = 0) {
        std::lock_guard lock(lock_);
        return index < logs_.size() ? *logs_[index] : std::vector<std::string>{};
    }
    std::size_t connections() {
        std::lock_guard lock(lock_);
        return logs_.size();
    }
    // Waits until every script so far has ended.
    void finish() {
        ::shutdown(listener_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        for (auto& t : sessions_)
            if (t.joinable()) t.join();
    }

private:
    void accept_loop() {
        for (;;) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                return;
            }
            timeval tv{20, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            std::lock_guard lock(lock_);
            control_fds_.push_back(fd);
            logs_.push_back(std::make_unique<std::vector<std::string>>());
            Script script = scripts_[std::min(logs_.size() - 1, scripts_.size() - 1)];
            std::vector<std::string>* log = logs_.back().get();
            sessions_.emplace_back([this, fd, log, script] {
                ScriptedPeer peer(fd, *log, lock_);
                script(peer);
                ::shutdown(fd, SHUT_RDWR);
            });
        }
    }

    std::vector<Script> scripts_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<int> control_fds_;
    std::vector<std::unique_ptr<std::vector<std::string>>> logs_;
    std::vector<std::thread> sessions_;
};

}  // namespace k5::test
