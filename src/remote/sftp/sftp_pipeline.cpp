#include "remote/sftp/sftp_pipeline.hpp"

#include <algorithm>
#include <deque>
#include <vector>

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

}  // namespace

void read_all(SftpSession& s, const std::string& handle, std::uint64_t size_hint,
              const std::function<void(const std::uint8_t*, std::size_t)>& sink) {
    const auto chunk = static_cast<std::uint32_t>(std::min(kChunk, s.read_cap()));
    std::deque<ReadReq> flight;
    AbandonLeft<ReadReq> guard{s, flight};
    std::uint64_t next = 0;
    // Ahead while the known size lasts (one request reaching past it finds the end); beyond it, one at a
    // time, for a file that grows or whose size is unknown.
    auto fill = [&] {
        while (flight.size() < kInFlight && (next <= size_hint || flight.empty())) {
            std::uint32_t id = s.send_read(handle, next, chunk);
            flight.push_back({id, next, chunk});
            next += chunk;
        }
    };
    fill();
    while (!flight.empty()) {
        ReadReq r = flight.front();
        flight.pop_front();
        auto data = SftpSession::expect_data(s.wait(r.id));
        if (!data) return;  // the end of the file; later requests answer the same and are dropped
        sink(data->data(), data->size());
        if (data->size() < r.len) {
            // A short read: the rest of this range comes before anything after it.
            std::uint64_t offset = r.offset + data->size();
            auto left = static_cast<std::uint32_t>(r.len - data->size());
            flight.push_front({s.send_read(handle, offset, left), offset, left});
            continue;
        }
        fill();
    }
}

void write_all(SftpSession& s, const std::string& handle,
               const std::function<std::size_t(std::uint8_t*, std::size_t)>& source,
               const std::function<void(std::size_t)>& written) {
    const std::size_t cap = std::max<std::size_t>(1, s.write_cap());
    std::vector<std::uint8_t> buf(kChunk, 0);
    std::deque<WriteChunk> flight;
    AbandonLeft<WriteChunk> guard{s, flight};
    std::uint64_t offset = 0;
    bool more = true;
    for (;;) {
        while (more && flight.size() < kInFlight) {
            std::size_t n = source(buf.data(), buf.size());
            if (n == 0) {
                more = false;
                break;
            }
            WriteChunk c{{}, n};
            for (std::size_t done = 0; done < n;) {
                std::size_t part = std::min(cap, n - done);
                c.sent.push_back(s.send_write(handle, offset + done, buf.data() + done, part));
                done += part;
            }
            offset += n;
            flight.push_back(std::move(c));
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
        written(n);
    }
}

}  // namespace k5::sftp
