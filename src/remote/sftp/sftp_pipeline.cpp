#include "remote/sftp/sftp_pipeline.hpp"

#include <algorithm>
#include <deque>
#include <vector>

#include "remote/ssh/connection.hpp"

namespace k5::sftp {

namespace {

// Drops every request still listed when the copy ends early.
template <class T>
struct AbandonLeft {
    SftpSession& s;
    std::deque<T>& flight;
    ~AbandonLeft() {
        for (const auto& r : flight)
            for (std::uint32_t id : r.ids()) s.abandon(id);
    }
};

// The buffers a bulk copy hands back to its channel are kept only until it ends.
struct DropSpares {
    SshChannel& channel;
    ~DropSpares() { channel.drop_spares(); }
};

struct ReadReq {
    std::uint32_t id;
    std::uint64_t offset;
    std::uint32_t len;
    std::vector<std::uint32_t> ids() const { return {id}; }
};

struct WriteChunk {
    std::vector<std::uint32_t> sent;
    std::size_t size;
    const std::vector<std::uint32_t>& ids() const { return sent; }
};

// kChunk, or up to kLargeChunk from a server that announced its limit, in whole kChunks so progress still moves
// by kChunk; never more than `cap`.
std::size_t request_size(std::optional<std::uint64_t> announced, std::size_t cap) {
    if (announced && cap > kChunk) return std::min(cap, kLargeChunk) / kChunk * kChunk;
    return std::min(kChunk, cap);
}

// As many requests of `size` as keep kChunk * kInFlight bytes on their way.
std::size_t requests_in_flight(std::size_t size) {
    return std::clamp<std::size_t>(kChunk * kInFlight / size, 1, kInFlight);
}

// Up to `chunk` bytes from `source` in WRITEs of at most `cap` each, read straight into their packets; a
// short read ends the chunk early. A packet has room for what is still `expected` (once that is in, for a
// kChunk, to find the end), so a small file is not sent in a packet the size of a chunk. `ended` once the
// source is used up.
WriteChunk send_chunk(SftpSession& s, const std::string& handle, std::uint64_t offset, std::size_t chunk,
                      std::size_t cap, std::uint64_t expected,
                      const std::function<std::size_t(std::uint8_t*, std::size_t)>& source, bool& ended) {
    WriteChunk c{{}, 0};
    while (c.size < chunk) {
        std::uint64_t room = expected > c.size ? expected - c.size : kChunk;
        auto part = static_cast<std::size_t>(std::min<std::uint64_t>({cap, chunk - c.size, room}));
        std::size_t got = 0;
        auto id = s.send_write_from(handle, offset + c.size, part,
                                    [&](std::uint8_t* p, std::size_t n) { return got = source(p, n); });
        if (!id) {
            ended = true;
            break;
        }
        c.sent.push_back(*id);
        c.size += got;
        if (got < part) break;
    }
    return c;
}

}  // namespace

void read_all(SftpSession& s, const std::string& handle, std::uint64_t start, std::uint64_t size_hint,
              const std::function<void(const std::uint8_t*, std::size_t)>& sink) {
    const auto chunk = static_cast<std::uint32_t>(request_size(s.extensions().max_read, s.read_cap()));
    const std::size_t in_flight = requests_in_flight(chunk);
    std::deque<ReadReq> flight;  // in file order; a reply is taken only when all before it are done
    AbandonLeft<ReadReq> guard{s, flight};
    DropSpares spares{s.channel()};
    std::uint64_t pos = start;   // the next byte to hand on
    std::uint64_t next = start;  // the end of what was asked for
    bool probed = start > size_hint;
    SshConnection& conn = *s.channel().connection();
    bool renewing = false;  // new keys are due: nothing more is asked for until all that is out has come
    auto ask = [&](std::uint64_t offset, std::uint32_t len) {
        flight.push_back({s.send_read(handle, offset, len), offset, len});
        next = std::max(next, offset + len);
    };
    // Ahead over the known size, plus one request at the size itself, which finds the end in the same round
    // trip; past it (a file that grew, or one of unknown size) one request at a time.
    auto fill = [&] {
        if (renewing && flight.empty()) {
            conn.renew_keys();
            renewing = false;
        }
        while (!renewing && flight.size() < in_flight) {
            if (next < size_hint) {
                ask(next, chunk);
            } else if (!probed) {
                // At the size itself, not where the last request ended: the short read before it then ends
                // where the probe starts, and asks for no rest of its range.
                probed = true;
                ask(size_hint, chunk);
            } else if (flight.empty()) {
                ask(next, chunk);
            } else {
                break;
            }
        }
    };
    fill();
    while (!flight.empty()) {
        ReadReq r = flight.front();
        flight.pop_front();
        Reply reply = s.wait(r.id);
        auto data = SftpSession::expect_data(reply);
        if (!data) return;  // the end of the file; what is still out answers the same and is dropped
        auto [bytes, size] = *data;
        std::uint64_t end = r.offset + size;
        if (end > pos) {  // a request that overlaps what was handed on gives only its new part
            std::size_t skip = static_cast<std::size_t>(pos - std::min(pos, r.offset));
            sink(bytes + skip, size - skip);
            pos = end;
        }
        s.recycle(std::move(reply));
        renewing = renewing || conn.renewal_due(size);
        // A short read: unless the next request starts within what arrived, the rest of this range is
        // asked for before anything after it.
        if (size < r.len && (flight.empty() || flight.front().offset > pos)) {
            auto left = static_cast<std::uint32_t>(r.offset + r.len - pos);
            flight.push_front({s.send_read(handle, pos, left), pos, left});
            continue;
        }
        fill();
    }
}

void write_all(SftpSession& s, const std::string& handle, std::uint64_t start, std::uint64_t size_hint,
               const std::function<std::size_t(std::uint8_t*, std::size_t)>& source,
               const std::function<void(std::size_t)>& written, const std::function<void()>& at_end) {
    const std::size_t cap = std::max<std::size_t>(1, s.write_cap());
    const std::size_t chunk = std::max(request_size(s.extensions().max_write, cap), kChunk);
    const std::size_t in_flight = requests_in_flight(chunk);
    std::deque<WriteChunk> flight;
    AbandonLeft<WriteChunk> guard{s, flight};
    DropSpares spares{s.channel()};
    std::uint64_t offset = start;
    bool more = true;
    SshConnection& conn = *s.channel().connection();
    bool renewing = false;
    for (;;) {
        if (renewing && flight.empty()) {
            conn.renew_keys();
            renewing = false;
        }
        while (more && !renewing && flight.size() < in_flight) {
            bool ended = false;
            std::uint64_t expected = size_hint > offset - start ? size_hint - (offset - start) : 0;
            WriteChunk c = send_chunk(s, handle, offset, chunk, cap, expected, source, ended);
            offset += c.size;
            if (!c.sent.empty()) flight.push_back(std::move(c));
            if (ended) {
                more = false;
                at_end();  // behind the last WRITE
            }
        }
        if (flight.empty()) return;
        WriteChunk& c = flight.front();
        while (!c.sent.empty()) {
            std::uint32_t id = c.sent.front();
            Reply r = s.wait(id);
            c.sent.erase(c.sent.begin());
            SftpSession::expect_ok(r);
        }
        std::size_t n = c.size;
        flight.pop_front();
        renewing = renewing || conn.renewal_due(0);  // an upload's answers are small: only the time counts
        for (std::size_t done = 0; done < n; done += kChunk) written(std::min(kChunk, n - done));
    }
}

}  // namespace k5::sftp
