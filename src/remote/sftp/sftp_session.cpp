/*
 * Runs the SFTP protocol over one SSH channel, matching replies to requests by id. The constructor
 * switches the channel to whole-packet framing and completes the INIT/VERSION handshake. During
 * the handshake it records the extensions the server offers and, when limits are offered, asks for
 * them. Each send writes one request and records its id in wanted_. wait then pumps the channel
 * until that id's reply appears in arrived_, or throws on a stop, a channel end, a broken stream
 * or the timeout. The expect helpers turn a reply into a value or an SftpError, and StopScope
 * lends a stop token to the waits made while it lives.
 */
#include "remote/sftp/sftp_session.hpp"

#include <algorithm>
#include <deque>

#include "remote/sftp/sftp_error.hpp"
#include "remote/ssh/connection.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5::sftp {

namespace {

using Clock = std::chrono::steady_clock;

// A reply longer than this is taken as a broken stream; the largest real ones (a READDIR batch, a
// 256 KiB DATA) stay far below it.
constexpr std::uint32_t kMaxPacket = 4u << 20;

// Reads a big-endian 32-bit value, and the caller must make sure four bytes are there. Example:
// bytes 00 00 01 00 give 256.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The error keeps the numeric code so callers can test status(). Example: code 2 with message "x"
// gives status_name(2) followed by ": x".
[[noreturn]] void throw_status(const Reply& r) {
    PacketReader in = r.body();
    std::uint32_t code = in.u32();
    // Some servers leave out the message (and its language tag).
    std::string message = in.left() >= 4 ? in.str() : std::string();
    throw SftpError(status_name(code) + ": " + message, static_cast<int>(code));
}

// Every reply of the wrong type ends here. A status reply carries the server's own reason; any
// other type only says the packet was unexpected.
[[noreturn]] void unexpected(const Reply& r) {
    if (r.type == FXP_STATUS) throw_status(r);
    throw SftpError("Unexpected packet");
}

}  // namespace

// Framing is set before the handshake, so the VERSION reply already arrives as one message. A
// failed handshake throws out of the constructor, and the owned channel is destroyed with the
// partly built session.
SftpSession::SftpSession(std::unique_ptr<SshChannel> channel, std::chrono::milliseconds timeout)
    : channel_(std::move(channel)), timeout_(timeout) {
    channel_->read_frames(kMaxPacket);
    handshake();
}

SftpSession::~SftpSession() = default;

// Registers a stop callback that wakes any waiter on the channel's signal, and installs the token
// so wait() and pump() can see it. The destructor clears the token, so waits made after the scope
// ignore the stop.
SftpSession::StopScope::StopScope(SftpSession& session, std::stop_token stop)
    : session_(session), wake_(stop, Wake{&session}) {
    session_.stop_ = std::move(stop);
}

SftpSession::StopScope::~StopScope() { session_.stop_ = {}; }

// Wakes a wait on the channel so it sees the stop at once.
void SftpSession::StopScope::Wake::operator()() const { session->channel_->signal()->notify(); }

// Sends INIT asking for version 3, then pumps until a VERSION packet is stored, throwing if the
// stream broke, the channel ended or the timeout passed. VERSION carries no request id, so
// complete_packet stores it apart from arrived_.
void SftpSession::handshake() {
    auto init = PacketWriter(FXP_INIT).u32(3);
    if (!channel_->write(std::move(init).finish())) throw SftpError(closed_text("session closed"));
    auto deadline = Clock::now() + timeout_;
    while (!version_) {
        if (broken_) throw SftpError(*broken_);
        if (ended_) throw SftpError(closed_text("recv none message"));
        if (!pump(deadline)) throw SftpError("Timeout");
    }
    PacketReader in = version_->body();
    // The server's version number is skipped; name/version string pairs follow until the body runs
    // out.
    in.u32();  // the server's version
    bool limits = false;
    while (in.left() > 0) {
        std::string name = in.str();
        std::string version = in.str();
        // An extension counts only with the exact version string checked here. The same name with
        // any other version is ignored.
        if (name == "hardlink@openssh.com" && version == "1") ext_.hardlink = true;
        if (name == "fsync@openssh.com" && version == "1") ext_.fsync = true;
        if (name == "statvfs@openssh.com" && version == "2") ext_.statvfs = true;
        if (name == "limits@openssh.com" && version == "1") limits = true;
    }
    // Without the limits extension, max_read, max_write and max_open_handles stay unset, so
    // read_cap and write_cap fall back to kDefaultRequestCap.
    if (!limits) return;
    Reply r = call(request(FXP_EXTENDED, "limits@openssh.com"));
    if (r.type != FXP_EXTENDED_REPLY) unexpected(r);
    PacketReader lim = r.body();
    lim.u64();  // the maximum packet length
    // A limit of zero is treated as not announced.
    auto present = [](std::uint64_t v) { return v == 0 ? std::nullopt : std::optional<std::uint64_t>(v); };
    ext_.max_read = present(lim.u64());
    ext_.max_write = present(lim.u64());
    ext_.max_open_handles = present(lim.u64());
}

namespace {
// What one READ or WRITE may move: the server's limit, else our default, and never more than a reply may hold.
std::size_t request_cap(std::optional<std::uint64_t> announced) {
    // Example: a max_read of 1 MiB gives min(1 MiB, 2 MiB) = 1 MiB. An announced 8 MiB is cut to
    // kMaxPacket / 2 = 2 MiB.
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(announced.value_or(SftpSession::kDefaultRequestCap), kMaxPacket / 2));
}
}  // namespace

std::size_t SftpSession::read_cap() const { return request_cap(ext_.max_read); }

std::size_t SftpSession::write_cap() const { return request_cap(ext_.max_write); }

// Every request built here gets a fresh id followed by its first string, which is a path, a handle
// or an extension name.
PacketWriter SftpSession::request(std::uint8_t type, std::string_view first) {
    PacketWriter w(type, next_id());
    w.str(first);
    return w;
}

std::uint32_t SftpSession::send(PacketWriter&& w) { return send_bytes(std::move(w).finish()); }

std::uint32_t SftpSession::send_bytes(std::vector<std::uint8_t>&& bytes, bool give_back) {
    // The id is read back from the finished packet: four length bytes and one type byte come
    // first, so the id starts at offset 5.
    std::uint32_t id = be32(bytes.data() + 5);
    pump(Clock::now());  // notices a channel that has ended meanwhile
    if (broken_) throw SftpError(*broken_);
    // Once ended_ is set, nothing more is written. A write the channel refuses also sets ended_,
    // so every later send fails at once.
    bool queued =
        !ended_ && (give_back ? channel_->write_and_give_back(std::move(bytes)) : channel_->write(std::move(bytes)));
    if (!queued) {
        ended_ = true;
        throw SftpError(closed_text("session closed"));
    }
    // The id is recorded only after a successful write. complete_packet stores a reply only for a
    // recorded id.
    wanted_.insert(id);
    return id;
}

Reply SftpSession::call(PacketWriter&& w) { return wait(send(std::move(w))); }

Reply SftpSession::wait(std::uint32_t id) {
    // The deadline is set once per wait, not per pump. Replies for other ids therefore do not
    // extend it, and each call gets timeout_ in total.
    auto deadline = Clock::now() + timeout_;
    for (;;) {
        // Every exit other than success also erases the id from wanted_, so a reply for it that
        // comes later is dropped rather than stored.
        if (stop_.stop_requested()) {
            wanted_.erase(id);
            throw TransferCancelled();
        }
        // A reply already gathered is returned before the broken and ended checks, so replies that
        // arrived before the channel ended are still delivered.
        if (auto it = arrived_.find(id); it != arrived_.end()) {
            Reply r = std::move(it->second);
            arrived_.erase(it);
            wanted_.erase(id);
            return r;
        }
        if (broken_ || ended_) {
            wanted_.erase(id);
            throw SftpError(broken_ ? *broken_ : closed_text("recv none message"));
        }
        if (!pump(deadline)) {
            wanted_.erase(id);
            throw SftpError("Timeout");
        }
    }
}

// After this call, a reply for id is discarded when it arrives, and a reply already stored is
// freed.
void SftpSession::abandon(std::uint32_t id) {
    wanted_.erase(id);
    arrived_.erase(id);
}

// The reply's buffer moves back to the channel for reuse. Any pointer obtained from expect_data
// into that buffer must be finished with before this call.
void SftpSession::recycle(Reply&& r) { channel_->recycle(std::move(r.packet)); }

// A connection that ended underneath the session says why after the engine's own text.
std::string SftpSession::closed_text(const char* text) const {
    std::string why = channel_->connection()->end_reason();
    return why.empty() ? text : std::string(text) + " (" + why + ")";
}

// Drains every message the channel has queued. It returns true once anything came, the channel
// ended or a stop is pending, and false only at the deadline. The signal's sequence number is
// taken before draining, so a message that lands between the drain and the wait still wakes the
// wait.
bool SftpSession::pump(Clock::time_point deadline) {
    for (;;) {
        auto seen = channel_->signal()->seq();
        bool got = false;
        while (auto m = channel_->try_next()) {
            got = true;
            switch (m->kind) {
                case SshChannelMessage::Kind::Data:
                    take(std::move(m->bytes));
                    break;
                case SshChannelMessage::Kind::Eof:
                case SshChannelMessage::Kind::Close:
                    ended_ = true;
                    break;
                default:  // the server's diagnostics on its stderr, its exit status
                    break;
            }
        }
        if (got) return true;
        if (channel_->ended()) {
            ended_ = true;
            return true;
        }
        if (Clock::now() >= deadline) return false;
        if (stop_.stop_requested()) return true;  // the waiter sees it
        channel_->signal()->wait_past_until(seen, deadline);
    }
}

// The channel gathers each packet into a message of its own (read_frames), which becomes the reply as it is;
// bytes that come otherwise (a packet over the limit) are gathered here.
void SftpSession::take(std::vector<std::uint8_t>&& bytes) {
    // Fast path: when nothing is half-gathered and the message is exactly one whole packet within
    // the limit, it becomes the reply without copying. Example: 9 bytes whose first four read 5
    // qualify.
    if (packet_.empty() && bytes.size() >= 4 && bytes.size() - 4 == be32(bytes.data()) &&
        bytes.size() - 4 <= kMaxPacket) {
        complete_packet(std::move(bytes));
        return;
    }
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    // Otherwise bytes are gathered toward two goals in turn: first the four length bytes, then 4
    // plus that length. Example: with the length reading 100, the goal becomes 104 once the first
    // four bytes are in.
    while (n > 0 && !broken_) {
        std::size_t goal = packet_.size() < 4 ? 4 : 4 + std::size_t{be32(packet_.data())};
        std::size_t k = std::min(n, goal - packet_.size());
        packet_.insert(packet_.end(), p, p + k);
        p += k;
        n -= k;
        if (packet_.size() < goal) return;
        if (goal == 4) {
            std::uint32_t len = be32(packet_.data());
            // A length over kMaxPacket marks the stream broken and drops the rest of the bytes.
            // Every later send and wait then throws with this text.
            if (len > kMaxPacket) {
                broken_ = "Limit exceeded: a reply of " + std::to_string(len) + " bytes";
                return;
            }
            packet_.reserve(4 + len);
            // A zero length has nothing more to gather and goes straight to complete_packet, which
            // marks it as a bad message.
            if (len > 0) continue;
        }
        // std::exchange leaves packet_ empty, so the next message can take the fast path again.
        complete_packet(std::exchange(packet_, {}));
    }
}

// `packet` holds the length field, then the packet.
void SftpSession::complete_packet(std::vector<std::uint8_t>&& packet) {
    // The body offsets 5 and 9 given to Reply skip the length field and the type, and for replies
    // that carry an id, the id as well.
    const std::size_t len = packet.size() - 4;
    const std::uint8_t type = len >= 1 ? packet[4] : 0;
    // VERSION needs only a type. Any other packet needs a type and a four-byte id; a shorter one
    // breaks the stream.
    if (len >= 1 && type == FXP_VERSION) {
        version_ = Reply{FXP_VERSION, std::move(packet), 5};
    } else if (len >= 5) {
        std::uint32_t id = be32(packet.data() + 5);
        // Replies nobody waits for, because their id was abandoned or never sent, are dropped
        // here. A second reply for an id already stored is dropped too.
        if (wanted_.count(id) && !arrived_.count(id)) arrived_[id] = Reply{type, std::move(packet), 9};
    } else {
        broken_ = "Bad message";
    }
}

// Only a STATUS reply with FX_OK passes. Any other status throws with its code, and any other type
// throws as unexpected.
void SftpSession::expect_ok(const Reply& r) {
    if (r.type != FXP_STATUS) unexpected(r);
    PacketReader in = r.body();
    if (in.u32() != FX_OK) throw_status(r);
}

// The returned view points into the reply's own buffer. An EOF status gives nullopt; any other
// status or type throws through unexpected().
std::optional<std::pair<const std::uint8_t*, std::size_t>> SftpSession::expect_data(const Reply& r) {
    if (r.type == FXP_DATA) {
        PacketReader in = r.body();
        auto data = in.str_view();
        if (data.second == 0) return std::nullopt;  // taken as the end, like the end-of-file status
        return data;
    }
    if (r.type == FXP_STATUS) {
        PacketReader in = r.body();
        if (in.u32() == FX_EOF) return std::nullopt;
    }
    unexpected(r);
}

Attrs SftpSession::expect_attrs(const Reply& r) {
    if (r.type != FXP_ATTRS) unexpected(r);
    PacketReader in = r.body();
    return in.attrs();
}

std::string SftpSession::expect_handle(const Reply& r) {
    if (r.type != FXP_HANDLE) unexpected(r);
    PacketReader in = r.body();
    return in.str();
}

std::uint32_t SftpSession::send_open(const std::string& path, std::uint32_t flags) {
    PacketWriter w = request(FXP_OPEN, path);
    w.u32(flags).empty_attrs();
    return send(std::move(w));
}

std::string SftpSession::open(const std::string& path, std::uint32_t flags) {
    return expect_handle(wait(send_open(path, flags)));
}

std::uint32_t SftpSession::send_opendir(const std::string& path) { return send(request(FXP_OPENDIR, path)); }

std::string SftpSession::opendir(const std::string& path) { return expect_handle(wait(send_opendir(path))); }

std::uint32_t SftpSession::send_close(const std::string& handle) { return send(request(FXP_CLOSE, handle)); }

// The CLOSE's id is abandoned at once, so no wait is spent on it. If the session has already
// ended, the send throws SftpError, and that error is swallowed here.
void SftpSession::close_in_background(const std::string& handle) {
    try {
        abandon(send_close(handle));
    } catch (const SftpError&) {
        // The session has ended, and the handle with it.
    }
}

Attrs SftpSession::fstat(const std::string& handle) { return expect_attrs(call(request(FXP_FSTAT, handle))); }

std::uint32_t SftpSession::send_stat(const std::string& path) { return send(request(FXP_STAT, path)); }

Attrs SftpSession::stat(const std::string& path) { return expect_attrs(wait(send_stat(path))); }

Attrs SftpSession::lstat(const std::string& path) { return expect_attrs(call(request(FXP_LSTAT, path))); }

std::uint32_t SftpSession::send_realpath(const std::string& path) { return send(request(FXP_REALPATH, path)); }

std::string SftpSession::realpath(const std::string& path) { return expect_path(wait(send_realpath(path))); }

std::string SftpSession::expect_path(const Reply& r) {
    if (r.type != FXP_NAME) unexpected(r);
    PacketReader in = r.body();
    // A NAME reply with no entries has no path to give, so it is treated as a bad message.
    if (in.u32() < 1) throw SftpError("Bad message");
    return in.str();
}

// Keeps up to kReaddirsInFlight READDIRs out on the same handle and takes their replies in send
// order, passing each NAME batch to `batch`. The local guard abandons every id still out if
// `batch` or a wait throws.
void SftpSession::readdir_all(const std::string& handle, const std::function<void(std::vector<NameEntry>&&)>& batch) {
    std::deque<std::uint32_t> out;
    struct Abandon {
        SftpSession& s;
        std::deque<std::uint32_t>& out;
        ~Abandon() {
            for (std::uint32_t id : out) s.abandon(id);
        }
    } abandon{*this, out};
    // The end is where a READDIR answers EOF with none out after it; a batch after an EOF (a server that
    // answered out of turn) asks on.
    bool at_end = false;
    while (!at_end || !out.empty()) {
        while (!at_end && out.size() < kReaddirsInFlight) out.push_back(send(request(FXP_READDIR, handle)));
        Reply r = wait(out.front());
        out.pop_front();
        if (r.type == FXP_STATUS) {
            PacketReader in = r.body();
            if (in.u32() == FX_EOF) {
                at_end = true;
                continue;
            }
        }
        if (r.type != FXP_NAME) unexpected(r);
        at_end = false;
        PacketReader in = r.body();
        std::uint32_t count = in.u32();
        std::vector<NameEntry> names;
        // The reservation is capped, so a large count in the reply cannot force a large allocation
        // before the entries are actually read.
        names.reserve(std::min<std::uint32_t>(count, 4096));
        for (std::uint32_t i = 0; i < count; ++i) {
            NameEntry e;
            e.filename = in.str();
            e.longname = in.str();
            e.attrs = in.attrs();
            names.push_back(std::move(e));
        }
        batch(std::move(names));
    }
}

void SftpSession::mkdir(const std::string& path) {
    PacketWriter w = request(FXP_MKDIR, path);
    w.empty_attrs();
    expect_ok(call(std::move(w)));
}

std::uint32_t SftpSession::send_set_times(const std::string& path, std::uint32_t atime, std::uint32_t mtime) {
    PacketWriter w = request(FXP_SETSTAT, path);
    // The access and modification times go out as 32-bit values after the ACMODTIME flag, so the
    // caller must narrow wider times.
    w.u32(ATTR_ACMODTIME).u32(atime).u32(mtime);
    return send(std::move(w));
}

void SftpSession::set_times(const std::string& path, std::uint32_t atime, std::uint32_t mtime) {
    expect_ok(wait(send_set_times(path, atime, mtime)));
}

void SftpSession::rmdir(const std::string& path) { expect_ok(call(request(FXP_RMDIR, path))); }

void SftpSession::remove(const std::string& path) { expect_ok(call(request(FXP_REMOVE, path))); }

void SftpSession::rename(const std::string& from, const std::string& to) {
    PacketWriter w = request(FXP_RENAME, from);
    w.str(to);
    expect_ok(call(std::move(w)));
}

std::optional<std::uint32_t> SftpSession::send_fsync(const std::string& handle) {
    // Without the fsync extension, nothing is sent and nullopt comes back, so fsync() then returns
    // without doing anything.
    if (!ext_.fsync) return std::nullopt;
    PacketWriter w = request(FXP_EXTENDED, "fsync@openssh.com");
    w.str(handle);
    return send(std::move(w));
}

void SftpSession::fsync(const std::string& handle) {
    if (auto id = send_fsync(handle)) expect_ok(wait(*id));
}

std::uint32_t SftpSession::send_read(const std::string& handle, std::uint64_t offset, std::uint32_t len) {
    PacketWriter w = request(FXP_READ, handle);
    w.u64(offset).u32(len);
    return send(std::move(w));
}

std::uint32_t SftpSession::send_write(const std::string& handle, std::uint64_t offset, const std::uint8_t* p,
                                      std::size_t n) {
    PacketWriter w(FXP_WRITE, next_id());  // not request(): the room for the data is made before the handle goes in
    w.reserve(handle.size() + n + 16).str(handle).u64(offset).bytes(p, n);
    return send(std::move(w));
}

// Builds a WRITE in a spare buffer taken from the channel. The data is filled in place after room
// left for the header, then the header is copied over that room and the packet goes out through
// write_and_give_back. A fill of 0 returns the buffer and sends nothing.
std::optional<std::uint32_t> SftpSession::send_write_from(const std::string& handle, std::uint64_t offset,
                                                          std::size_t max, const Fill& fill) {
    // The header is written last, once the data's length is known; its size does not depend on it.
    const std::size_t head = 4 + 1 + 4 + 4 + handle.size() + 8 + 4;
    std::vector<std::uint8_t> bytes = channel_->take_spare(head + max);
    // A buffer given back keeps its size, so this fills nothing in again: only a new one is zeroed, once.
    bytes.resize(head + max);
    std::size_t n = fill(bytes.data() + head, max);
    if (n == 0) {
        channel_->recycle(std::move(bytes));
        return std::nullopt;
    }
    bytes.resize(head + n);
    // The id is taken only after a non-empty fill, so an empty source uses up no id.
    std::uint32_t id = next_id();
    PacketWriter w(FXP_WRITE, id);
    w.str(handle).u64(offset).u32(static_cast<std::uint32_t>(n));
    std::vector<std::uint8_t> header = std::move(w).finish();
    std::copy(header.begin(), header.end(), bytes.begin());
    auto len = static_cast<std::uint32_t>(bytes.size() - 4);  // the packet's length covers the data too
    // The length is written big-endian, most significant byte first. Example: 0x00012345 gives the
    // bytes 00 01 23 45.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(len >> (24 - 8 * i));
    return send_bytes(std::move(bytes), true);
}

}  // namespace k5::sftp
