#include "remote/port_forward/byte_relay.hpp"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "core/os_error.hpp"
#include "remote/ssh/connection.hpp"

namespace k5 {

namespace {
constexpr std::size_t kBufferSize = 8192;
// How far a channel's writer may run ahead of what the connection has sent.
constexpr std::size_t kChannelBacklog = 1u << 20;
}  // namespace

TcpStream::TcpStream(UniqueFd fd) : fd_(std::move(fd)) {
    int flags = ::fcntl(fd_.get(), F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK);
}

bool TcpStream::read(std::vector<std::uint8_t>& buf) {
    buf.resize(kBufferSize);
    for (;;) {
        ssize_t n = ::recv(fd_.get(), buf.data(), buf.size(), 0);
        if (n > 0) {
            buf.resize(static_cast<std::size_t>(n));
            return true;
        }
        if (n == 0) return false;
        if (errno != EINTR) throw RelayError(os_error_text(errno));
    }
}

void TcpStream::write(std::vector<std::uint8_t>& buf) {
    std::size_t done = 0;
    while (done < buf.size()) {
        ssize_t n = ::send(fd_.get(), buf.data() + done, buf.size() - done, MSG_NOSIGNAL);
        if (n >= 0)
            done += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            throw RelayError(os_error_text(errno));
    }
}

void TcpStream::finish_writing() { ::shutdown(fd_.get(), SHUT_WR); }

void TcpStream::abort() { ::shutdown(fd_.get(), SHUT_RDWR); }

bool ChannelStream::read(std::vector<std::uint8_t>& buf) {
    const auto& signal = channel_.signal();
    for (;;) {
        auto seen = signal->seq();
        if (aborted_.load()) return false;
        if (auto m = channel_.try_next()) {
            switch (m->kind) {
                case SshChannelMessage::Kind::Data:
                case SshChannelMessage::Kind::ExtendedData:
                    if (m->bytes.empty()) continue;
                    buf = std::move(m->bytes);
                    return true;
                case SshChannelMessage::Kind::Eof:
                    return false;
                case SshChannelMessage::Kind::Close:
                    closed_.store(true);
                    return false;
                default:
                    continue;
            }
        }
        if (channel_.ended()) {
            closed_.store(true);
            return false;
        }
        signal->wait_past(seen);
    }
}

void ChannelStream::write(std::vector<std::uint8_t>& buf) {
    if (!channel_.write_paced(std::move(buf), kChannelBacklog)) throw RelayError("the SSH channel is closed");
}

void ChannelStream::finish_writing() { channel_.send_eof(); }

void ChannelStream::abort() {
    aborted_.store(true);
    channel_.signal()->notify();
}

namespace {

class Pump {
public:
    Pump(std::mutex& error_lock, std::optional<std::string>& error) : error_lock_(error_lock), error_(error) {}

    void run(ByteStream& from, ByteStream& to, std::uint64_t& count) {
        try {
            std::vector<std::uint8_t> buf;
            while (from.read(buf)) {
                count += buf.size();
                to.write(buf);
            }
            to.finish_writing();
            if (from.fully_closed()) to.abort();
        } catch (const RelayError& e) {
            {
                std::lock_guard lock(error_lock_);
                if (!error_) error_ = e.what();
            }
            from.abort();
            to.abort();
        }
    }

private:
    std::mutex& error_lock_;
    std::optional<std::string>& error_;
};

}  // namespace

RelayResult relay(ByteStream& a, ByteStream& b) {
    RelayResult r;
    std::mutex error_lock;
    Pump pump(error_lock, r.error);
    std::thread back([&] { pump.run(b, a, r.from_b); });
    pump.run(a, b, r.from_a);
    back.join();
    return r;
}

}  // namespace k5
