#pragma once
// The SFTP version 3 engine over one session channel of an SSH connection.
//
// Contract:
// - Not thread-safe: one caller at a time (SftpClient's lock sees to that). The caller's thread does the
//   waiting; the engine has no thread of its own.
// - Every request has its own id. send_*() only queue a request with the connection and answer its id;
//   wait() answers the reply of one id, keeping replies to other ids that are still wanted. A reply to an
//   id nobody waits for any more (a background CLOSE, a request that timed out) is dropped when it comes.
// - Each wait gives up after the reply time-out (10 s) with "Timeout"; the session stays usable.
// - Inside a StopScope a wait also ends, with TransferCancelled, as soon as the scope's stop is requested;
//   the replies still due are dropped when they come, so the session stays usable then too.
// - Failures are SftpError with the engine's texts: "{status name}: {server message}", "Timeout",
//   "Unexpected packet", "Bad message", "Limit exceeded: {}", "session closed" (the channel had ended
//   before the request), "recv none message" (it ended while we waited for the reply); the last two followed
//   by why the connection ended, in brackets, once it has.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "remote/sftp/sftp_wire.hpp"

namespace k5 {
class SshChannel;
}

namespace k5::sftp {

// What the server announced in its VERSION reply (and its limits answer).
struct Extensions {
    bool hardlink = false;
    bool fsync = false;
    bool statvfs = false;
    std::optional<std::uint64_t> max_read;
    std::optional<std::uint64_t> max_write;
    std::optional<std::uint64_t> max_open_handles;
};

struct Reply {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> packet;  // as it came, its length field first
    std::size_t from = 0;              // where its body (what follows the id) starts
    PacketReader body() const { return {packet.data() + from, packet.size() - from}; }
};

class SftpSession {
public:
    static constexpr std::chrono::milliseconds kReplyTimeout{10'000};
    // Caps on one READ or WRITE when the server announced none.
    static constexpr std::size_t kDefaultRequestCap = 261'120;

    // Sends INIT (version 3, no extensions), takes the VERSION reply and, when "limits@openssh.com" "1" is
    // announced, asks for the limits. The channel's "sftp" subsystem must have been requested.
    explicit SftpSession(std::unique_ptr<SshChannel> channel, std::chrono::milliseconds timeout = kReplyTimeout);
    ~SftpSession();
    SftpSession(const SftpSession&) = delete;
    SftpSession& operator=(const SftpSession&) = delete;

    // Makes the session's waits watch `stop` until the scope ends.
    class StopScope {
    public:
        StopScope(SftpSession& session, std::stop_token stop);
        ~StopScope();
        StopScope(const StopScope&) = delete;
        StopScope& operator=(const StopScope&) = delete;

    private:
        struct Wake {
            SftpSession* session;
            void operator()() const;
        };
        SftpSession& session_;
        std::stop_callback<Wake> wake_;
    };

    const Extensions& extensions() const { return ext_; }
    // The channel the session runs on; set for the session's whole life.
    SshChannel& channel() const { return *channel_; }
    std::chrono::milliseconds reply_timeout() const { return timeout_; }
    // True once the channel has ended or broken: every later request fails.
    bool ended() const { return ended_ || broken_.has_value(); }
    // The most one READ may ask for and one WRITE may carry.
    std::size_t read_cap() const;
    std::size_t write_cap() const;

    // ---- requests answered at once ----
    std::string open(const std::string& path, std::uint32_t flags);  // a file handle
    std::string opendir(const std::string& path);
    // Sends CLOSE and does not wait for its answer.
    void close_in_background(const std::string& handle);
    Attrs fstat(const std::string& handle);
    Attrs stat(const std::string& path);
    Attrs lstat(const std::string& path);
    std::string realpath(const std::string& path);
    // Every batch of names in the directory, in the order the server gives them, with several READDIRs out
    // at once (a server reads one handle's requests in turn, so each answers the next batch): a folder of
    // many batches costs a round trip per kReaddirsInFlight of them. Whatever `batch` throws passes through;
    // the requests still out are dropped then.
    void readdir_all(const std::string& handle, const std::function<void(std::vector<NameEntry>&&)>& batch);
    static constexpr std::size_t kReaddirsInFlight = 8;
    void mkdir(const std::string& path);
    void rmdir(const std::string& path);
    // SETSTAT with the access and modification times only.
    void set_times(const std::string& path, std::uint32_t atime, std::uint32_t mtime);
    void remove(const std::string& path);
    void rename(const std::string& from, const std::string& to);
    // "fsync@openssh.com" when the server announced it, else nothing at all.
    void fsync(const std::string& handle);

    // ---- pipelined requests: send now, wait() for the reply later, in any order ----
    std::uint32_t send_read(const std::string& handle, std::uint64_t offset, std::uint32_t len);
    std::uint32_t send_write(const std::string& handle, std::uint64_t offset, const std::uint8_t* p, std::size_t n);
    // A WRITE whose data `fill` puts straight into the packet: it is given room for at most `max` bytes and
    // answers how many it put there. nullopt, with nothing sent, when that is none. The packet's buffer comes
    // back once sent, for a later WRITE (see SshChannel::write_and_give_back; drop_spares() ends that).
    using Fill = std::function<std::size_t(std::uint8_t*, std::size_t)>;
    std::optional<std::uint32_t> send_write_from(const std::string& handle, std::uint64_t offset, std::size_t max,
                                                 const Fill& fill);
    std::uint32_t send_open(const std::string& path, std::uint32_t flags);
    std::uint32_t send_opendir(const std::string& path);
    std::uint32_t send_realpath(const std::string& path);
    std::uint32_t send_stat(const std::string& path);
    std::uint32_t send_close(const std::string& handle);
    // SETSTAT with the access and modification times only.
    std::uint32_t send_set_times(const std::string& path, std::uint32_t atime, std::uint32_t mtime);
    // nullopt when the server did not announce "fsync@openssh.com" "1": nothing is sent then.
    std::optional<std::uint32_t> send_fsync(const std::string& handle);
    Reply wait(std::uint32_t id);
    // Forget a request: its reply is dropped when it comes.
    void abandon(std::uint32_t id);
    // Done with a reply: its buffer may gather a later one of about its size (SshChannel::recycle).
    void recycle(Reply&& r);

    // Reply decoders; a status other than success throws its text, another packet type "Unexpected packet".
    static void expect_ok(const Reply& r);
    // The data's bytes inside the reply; nullopt at the end of the file.
    static std::optional<std::pair<const std::uint8_t*, std::size_t>> expect_data(const Reply& r);
    static Attrs expect_attrs(const Reply& r);
    static std::string expect_handle(const Reply& r);
    // The first path of a NAME reply (a REALPATH's answer).
    static std::string expect_path(const Reply& r);

private:
    std::uint32_t send(PacketWriter&& w);
    // Sends a finished packet (its id at bytes 5 to 8); `give_back` as SshChannel::write_and_give_back.
    std::uint32_t send_bytes(std::vector<std::uint8_t>&& bytes, bool give_back = false);
    std::uint32_t next_id() { return next_id_++; }
    // A request with a fresh id and its first field, a string (a path, a handle or an extension's name).
    PacketWriter request(std::uint8_t type, std::string_view first);
    Reply call(PacketWriter&& w);
    // The engine's text for an ended channel, with the connection's reason when it has ended.
    std::string closed_text(const char* text) const;
    // Takes what the channel has; waits until `deadline` for more. False when it timed out.
    bool pump(std::chrono::steady_clock::time_point deadline);
    // Takes a Data message of the channel (a whole packet, or bytes of one to gather); a complete packet
    // becomes a reply.
    void take(std::vector<std::uint8_t>&& bytes);
    void complete_packet(std::vector<std::uint8_t>&& packet);
    void handshake();

    std::unique_ptr<SshChannel> channel_;
    std::chrono::milliseconds timeout_;
    Extensions ext_;
    std::uint32_t next_id_ = 1;
    std::set<std::uint32_t> wanted_;
    std::map<std::uint32_t, Reply> arrived_;
    std::optional<Reply> version_;      // the VERSION reply, which carries no id
    std::vector<std::uint8_t> packet_;  // the part of a packet received so far, its length field first
    bool ended_ = false;
    std::optional<std::string> broken_;  // a stream fault that ends the session
    std::stop_token stop_;               // of the StopScope in force, if any
};

}  // namespace k5::sftp
