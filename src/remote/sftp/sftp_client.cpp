#include "remote/sftp/sftp_client.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/app_error.hpp"
#include "core/log.hpp"
#include "core/os_error.hpp"
#include "core/time_text.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "remote/sftp/sftp_error.hpp"
#include "remote/sftp/sftp_pipeline.hpp"
#include "remote/ssh/connection.hpp"
#include "remote/ssh/ssh_failure.hpp"
#include "remote/transfer/partial_file.hpp"
#include "remote/transfer/resume_offset.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

using sftp::SftpError;
using sftp::SftpSession;

namespace {

// Runs `step`, turning the engine's failure into the SSH error "<message>: <engine text>".
template <class F>
auto step(const char* message, F&& f) {
    try {
        return f();
    } catch (const SftpError& e) {
        throw AppError::ssh(std::string(message) + ": " + e.what());
    }
}

[[noreturn]] void local_failure(const char* message, int err) {
    throw AppError::ssh(std::string(message) + ": " + os_error_text(err));
}

// A remote handle that is closed in the background unless the operation closed it itself.
class RemoteHandle {
public:
    RemoteHandle(SftpSession& s, std::string h) : s_(s), h_(std::move(h)) {}
    ~RemoteHandle() {
        if (!h_.empty()) s_.close_in_background(h_);
    }
    RemoteHandle(const RemoteHandle&) = delete;
    RemoteHandle& operator=(const RemoteHandle&) = delete;
    const std::string& get() const { return h_; }
    // Sends the close now; the caller waits for its answer (or drops it).
    std::uint32_t send_close() { return s_.send_close(std::exchange(h_, {})); }

private:
    SftpSession& s_;
    std::string h_;
};

// After a cancel: the handle is closed (its CLOSE went out first) and what was written goes with the file.
// The server answers only after the writes still on their way, which on a busy disk can outlast one reply
// time-out, so a time-out is waited out twice more (a removal answered meanwhile leaves nothing to find).
void remove_partial_upload(SftpSession& s, const std::string& path) {
    for (int attempt = 0;; ++attempt) {
        try {
            s.remove(path);
            return;
        } catch (const SftpError& e) {
            if (e.status() == sftp::FX_NO_SUCH_FILE && attempt > 0) return;
            if (std::string_view(e.what()) == "Timeout" && attempt < 2) continue;
            log_out("⚠️  [SFTP] The cancelled upload's partial file " + path + " stays: " + e.what());
            return;
        }
    }
}

std::string permissions_text(const sftp::Attrs& a) {
    if (!a.permissions) return "000";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%o", *a.permissions & 0777u);
    return buf;
}

}  // namespace

std::shared_ptr<SftpClient> SftpClient::open(SshConnection& connection, std::chrono::milliseconds reply_timeout) {
    std::unique_ptr<SshChannel> channel;
    try {
        channel = connection.open_session();
    } catch (const SshFailure& e) {
        throw AppError::ssh(std::string("Failed to open channel: ") + e.what());
    }
    bool accepted = false;
    try {
        accepted = channel->request_subsystem("sftp");
    } catch (const SshFailure& e) {
        throw AppError::ssh(std::string("Failed to request SFTP subsystem: ") + e.what());
    }
    if (!accepted) throw AppError::ssh("Failed to create SFTP session: the server offers no sftp subsystem");
    auto session = step("Failed to create SFTP session",
                        [&] { return std::make_unique<SftpSession>(std::move(channel), reply_timeout); });
    return std::make_shared<SftpClient>(std::move(session));
}

std::shared_ptr<SftpClient> SftpClient::open_sibling() {
    // The channel and the time-out never change, so they are read without the lock.
    return open(*session_->channel().connection(), session_->reply_timeout());
}

sftp::Extensions SftpClient::extensions() {
    std::lock_guard lock(lock_);
    return session_->extensions();
}

namespace {

// The client's lock for a transfer, given up when the transfer is cancelled while it waits its turn.
std::unique_lock<FairMutex> lock_for_transfer(FairMutex& m, const std::stop_token& stop) {
    if (!m.lock(stop)) throw TransferCancelled();
    return std::unique_lock<FairMutex>(m, std::adopt_lock);
}

// A failure that only cut the transfer off (the connection ended or stopped answering), after which a
// resume makes sense; a status the server answered does not.
bool interrupted(const SftpError& e) { return e.status() < 0; }

}  // namespace

void SftpClient::download_file(const std::string& remote_path, const std::string& local_path,
                               const TransferControl& options) {
    auto lock = lock_for_transfer(lock_, options.stop);
    SftpSession& s = *session_;
    SftpSession::StopScope scope(s, options.stop);
    // The size is asked for by path in the same round trip as the open (it names the same file: both follow
    // links), so a small file costs two round trips: this one and its reads.
    std::uint32_t stat_id = 0;
    std::uint32_t open_id = step("Failed to open remote file", [&] {
        std::uint32_t id = s.send_open(remote_path, sftp::FXF_READ);
        stat_id = s.send_stat(remote_path);
        return id;
    });
    struct Forget {
        SftpSession& s;
        std::uint32_t& id;
        ~Forget() {
            if (id) s.abandon(id);
        }
    } forget_stat{s, stat_id};
    RemoteHandle file(s,
                      step("Failed to open remote file", [&] { return SftpSession::expect_handle(s.wait(open_id)); }));
    sftp::Attrs attrs = step("Failed to get file metadata",
                             [&] { return SftpSession::expect_attrs(s.wait(std::exchange(stat_id, 0))); });
    std::uint64_t total = attrs.size.value_or(0);
    // The bytes go to a file beside the destination that takes the final name only once complete, so a
    // failed transfer never leaves a truncated file under that name (nor destroys the one there).
    PartialFile part(local_path);
    std::uint64_t done = download_start(options.resume, part.size(), attrs.size);
    part.start_at(done);
    std::uint64_t resumed = done;
    if (resumed > 0 && options.progress) options.progress(done, total);
    try {
        sftp::read_all(s, file.get(), done, total, [&](const std::uint8_t* p, std::size_t n) {
            part.append(p, n);
            // Progress moves by at most a kChunk, however large the reads.
            for (std::size_t step = 0; step < n; step += sftp::kChunk) {
                done += std::min(sftp::kChunk, n - step);
                if (options.progress) options.progress(done, total);
            }
        });
    } catch (const SftpError& e) {
        // Kept for a resume when the connection cut it off, unless it was being cancelled anyway.
        if (options.paused() || (interrupted(e) && done > resumed && !options.stop.stop_requested())) part.keep();
        throw AppError::ssh(std::string("Failed to read from remote file: ") + e.what());
    } catch (...) {
        if (options.paused()) part.keep();
        throw;
    }
    part.commit();
}

namespace {

// The local file of an upload, checked before anything remote is created or emptied; `total` gets its size.
// Opened non-blocking, so a named pipe cannot stall the open.
UniqueFd open_upload_source(const std::string& local_path, std::uint64_t& total) {
    UniqueFd in(::open(local_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) local_failure("Failed to open local file", errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) local_failure("Failed to get file metadata", errno);
    if (S_ISDIR(st.st_mode)) local_failure("Failed to open local file", EISDIR);
    if (!S_ISREG(st.st_mode)) throw AppError::ssh("Failed to open local file: not a regular file");
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    total = static_cast<std::uint64_t>(st.st_size);
    return in;
}

// Where a resumed upload continues: the remote file's size (0 when there is none).
std::uint64_t upload_resume_point(SftpSession& s, const std::string& remote_path, std::uint64_t total) {
    std::optional<std::uint64_t> remote_size;
    try {
        remote_size = s.stat(remote_path).size.value_or(0);
    } catch (const SftpError& e) {
        if (e.status() != sftp::FX_NO_SUCH_FILE)
            throw AppError::ssh(std::string("Failed to get file metadata: ") + e.what());
    }
    auto from = upload_start(true, remote_size, total);
    if (!from) throw AppError::ssh("Failed to resume: the remote file is larger than the local file");
    return *from;
}

}  // namespace

void SftpClient::upload_file(const std::string& local_path, const std::string& remote_path,
                             const TransferControl& options) {
    std::uint64_t total = 0;
    UniqueFd in = open_upload_source(local_path, total);
    auto seek = [&](std::uint64_t start) {
        if (start > 0 && ::lseek(in.get(), static_cast<off_t>(start), SEEK_SET) < 0)
            local_failure("Failed to read from local file", errno);
    };
    auto source = [&](std::uint8_t* buf, std::size_t cap) -> std::size_t {
        for (;;) {
            ssize_t n = ::read(in.get(), buf, cap);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) local_failure("Failed to read from local file", errno);
        }
    };
    write_stream(remote_path, total, options, seek, source);
}

void SftpClient::write_stream(const std::string& remote_path, std::uint64_t total, const TransferControl& options,
                              const std::function<void(std::uint64_t)>& seek, const ByteSource& source) {
    auto lock = lock_for_transfer(lock_, options.stop);
    SftpSession& s = *session_;
    bool created = false;  // or emptied by this transfer, so a cancel removes it
    try {
        SftpSession::StopScope scope(s, options.stop);
        std::uint64_t start = options.resume ? upload_resume_point(s, remote_path, total) : 0;
        std::uint32_t flags = sftp::FXF_WRITE | sftp::FXF_CREAT | (start == 0 ? sftp::FXF_TRUNC : 0u);
        // Once the OPEN is out the server makes the file, even when a cancel stops the wait for its answer.
        created = true;
        RemoteHandle file(s, step("Failed to create remote file", [&] { return s.open(remote_path, flags); }));
        seek(start);
        std::uint64_t done = start;
        if (start > 0 && options.progress) options.progress(done, total);
        // The fsync and the close go out behind the last write; each answer is still awaited and reported.
        std::optional<std::uint32_t> fsync_id;
        std::optional<std::uint32_t> close_id;
        auto at_end = [&] {
            fsync_id = s.send_fsync(file.get());
            close_id = file.send_close();
        };
        auto forget_tail = [&] {
            for (auto id : {fsync_id, close_id})
                if (id) s.abandon(*id);
        };
        // A step that fails leaves the answers still owed to the fsync and the close unawaited.
        auto tail_step = [&](const char* message, auto&& f) {
            try {
                step(message, f);
            } catch (...) {
                forget_tail();
                throw;
            }
        };
        tail_step("Failed to write to remote file", [&] {
            sftp::write_all(
                s, file.get(), start, total > start ? total - start : 0, source,
                [&](std::size_t n) {
                    done += n;
                    if (options.progress) options.progress(done, total);
                },
                at_end);
        });
        tail_step("Failed to flush remote file", [&] {
            if (fsync_id) SftpSession::expect_ok(s.wait(*std::exchange(fsync_id, std::nullopt)));
        });
        step("Failed to close remote file", [&] { SftpSession::expect_ok(s.wait(*close_id)); });
    } catch (const TransferCancelled&) {
        if (created && !options.paused()) remove_partial_upload(s, remote_path);
        throw;
    }
}

std::uint64_t SftpClient::read_stream(const std::string& remote_path, std::uint64_t offset,
                                      const TransferControl& options, const ByteSink& sink) {
    auto lock = lock_for_transfer(lock_, options.stop);
    SftpSession& s = *session_;
    SftpSession::StopScope scope(s, options.stop);
    RemoteHandle file(s, step("Failed to open remote file", [&] { return s.open(remote_path, sftp::FXF_READ); }));
    std::uint64_t size = step("Failed to get file metadata", [&] { return s.fstat(file.get()).size.value_or(0); });
    step("Failed to read from remote file", [&] { sftp::read_all(s, file.get(), offset, size, sink); });
    return size;
}

std::optional<std::uint64_t> SftpClient::file_size(const std::string& remote_path) {
    std::lock_guard lock(lock_);
    try {
        return session_->stat(remote_path).size.value_or(0);
    } catch (const SftpError& e) {
        if (e.status() == sftp::FX_NO_SUCH_FILE) return std::nullopt;
        throw AppError::ssh(std::string("Failed to get file metadata: ") + e.what());
    }
}

std::string SftpClient::read_file(const std::string& path) {
    std::lock_guard lock(lock_);
    SftpSession& s = *session_;
    RemoteHandle file(s, step("Failed to open file", [&] { return s.open(path, sftp::FXF_READ); }));
    const std::string too_large =
        "Failed to read file: File too large (the limit is " + std::to_string(kTextFileCap >> 20) + " MiB)";
    std::uint64_t size = 0;
    try {
        size = s.fstat(file.get()).size.value_or(0);
    } catch (const SftpError&) {
        // Only a hint for reading ahead.
    }
    if (size > kTextFileCap) throw AppError::ssh(too_large);
    std::string text;
    step("Failed to read file", [&] {
        sftp::read_all(s, file.get(), 0, size, [&](const std::uint8_t* p, std::size_t n) {
            if (text.size() + n > kTextFileCap) throw AppError::ssh(too_large);
            text.append(reinterpret_cast<const char*>(p), n);
        });
    });
    if (!is_valid_utf8(text)) throw AppError::ssh("Failed to read file: stream did not contain valid UTF-8");
    return text;
}

void SftpClient::write_file(const std::string& path, const std::string& content) {
    std::lock_guard lock(lock_);
    SftpSession& s = *session_;
    RemoteHandle file(s, step("Failed to create file",
                              [&] { return s.open(path, sftp::FXF_WRITE | sftp::FXF_CREAT | sftp::FXF_TRUNC); }));
    std::size_t pos = 0;
    auto source = [&](std::uint8_t* buf, std::size_t cap) {
        std::size_t n = std::min(cap, content.size() - pos);
        std::memcpy(buf, content.data() + pos, n);
        pos += n;
        return n;
    };
    // The close is awaited, so a write error the server reports only then is not lost.
    std::optional<std::uint32_t> close_id;
    step("Failed to write file", [&] {
        try {
            sftp::write_all(
                s, file.get(), 0, content.size(), source, [](std::size_t) {}, [&] { close_id = file.send_close(); });
        } catch (...) {
            if (close_id) s.abandon(*close_id);
            throw;
        }
        SftpSession::expect_ok(s.wait(*close_id));
    });
}

std::vector<FileEntry> SftpClient::list_dir(const std::string& dir) {
    std::vector<FileEntry> out;
    for (auto& e : list_dir_typed(dir)) {
        // Names are bytes to the server but text to the page: a name that is not UTF-8 is shown with
        // U+FFFD in place of its bad bytes (the walks keep the bytes as they are).
        e.entry.name = utf8_lossy(e.entry.name);
        e.entry.path = utf8_lossy(e.entry.path);
        out.push_back(std::move(e.entry));
    }
    return out;
}

bool SftpClient::ended() {
    std::lock_guard lock(lock_);
    return session_->ended();
}

std::vector<ListedEntry> SftpClient::list_dir_typed(const std::string& dir, std::string* canonical) {
    std::lock_guard lock(lock_);
    return list_locked(dir, canonical);
}

namespace {

// How long one listing may take ("Directory listing took longer than {} s"), checked as its replies come.
struct ListingDeadline {
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds limit;
    Clock::time_point at = Clock::now() + limit;
    void check() const {
        if (Clock::now() <= at) return;
        throw AppError::ssh(listing_time_text(limit));
    }
};

// The names in `dir` (without "." and ".."), in the server's order, within the listing's caps; with
// `canonical`, also the folder's canonical path (`dir` itself when the server cannot say).
std::vector<sftp::NameEntry> read_names(SftpSession& s, const std::string& dir, std::string* canonical,
                                        const ListingDeadline& deadline) {
    // Later batches go in front of earlier ones; the order inside a batch is kept.
    std::vector<std::vector<sftp::NameEntry>> batches;
    std::size_t count = 0;
    std::size_t bytes = 0;
    step("Failed to read directory", [&] {
        std::uint32_t open_id = s.send_opendir(dir);
        std::optional<std::uint32_t> path_id;
        std::string handle_text;
        try {
            if (canonical) path_id = s.send_realpath(dir);
            handle_text = SftpSession::expect_handle(s.wait(open_id));
        } catch (...) {
            if (path_id) s.abandon(*path_id);
            throw;
        }
        // Closed in the background: its answer would only cost another round trip.
        RemoteHandle handle(s, std::move(handle_text));
        if (path_id) {
            try {
                *canonical = SftpSession::expect_path(s.wait(*path_id));
            } catch (const SftpError&) {
                *canonical = dir;
            }
        }
        s.readdir_all(handle.get(), [&](std::vector<sftp::NameEntry>&& batch) {
            for (const auto& n : batch) {
                // "." and ".." are not entries of the listing: a folder of exactly the cap is listed.
                if (n.filename != "." && n.filename != "..") ++count;
                bytes += n.filename.size() + n.longname.size() + 32;
            }
            if (count > SftpClient::kListingEntryCap)
                throw AppError::ssh(listing_entries_text(SftpClient::kListingEntryCap));
            if (bytes > SftpClient::kListingByteCap)
                throw AppError::ssh(listing_bytes_text(SftpClient::kListingByteCap));
            deadline.check();
            batches.push_back(std::move(batch));
        });
    });
    std::vector<sftp::NameEntry> names;
    names.reserve(count);
    for (auto b = batches.rbegin(); b != batches.rend(); ++b)
        for (auto& n : *b)
            if (n.filename != "." && n.filename != "..") names.push_back(std::move(n));
    batches.clear();
    return names;
}

// The entries for `names`, with their attributes and types.
std::vector<ListedEntry> typed_entries(SftpSession& s, const std::string& dir,
                                       const std::vector<sftp::NameEntry>& names, const ListingDeadline& deadline) {
    // STAT follows links: asked only for links and entries the read left without a type, all in flight at
    // once. An entry the server cannot STAT (a dangling link, one removed meanwhile) keeps the attributes
    // its directory read gave.
    std::vector<ListedEntry> entries(names.size());
    std::vector<std::pair<std::size_t, std::uint32_t>> asked;  // entry, request id
    auto fill = [&](std::size_t i, const sftp::Attrs& a) {
        FileEntry& f = entries[i].entry;
        f.size = a.size.value_or(0);
        f.modified = a.mtime ? format_file_time(*a.mtime) : "Unknown";
        f.is_directory = sftp::is_directory(a);
        f.permissions = permissions_text(a);
        entries[i].type = sftp::file_type(a);
        entries[i].mtime = a.mtime.value_or(0);
    };
    try {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto& n = names[i];
            FileEntry& f = entries[i].entry;
            f.name = n.filename;
            f.path = (!dir.empty() && dir.back() == '/') ? dir + n.filename : dir + "/" + n.filename;
            fill(i, n.attrs);
            entries[i].link = sftp::is_symlink(n.attrs);
            if (!n.attrs.permissions || entries[i].link) asked.emplace_back(i, s.send_stat(f.path));
        }
        for (auto& [i, id] : asked) {
            try {
                fill(i, SftpSession::expect_attrs(s.wait(std::exchange(id, 0))));
            } catch (const SftpError& e) {
                if (e.status() < 0) throw;
            }
            deadline.check();
        }
    } catch (...) {
        for (const auto& [i, id] : asked)
            if (id) s.abandon(id);
        try {
            throw;
        } catch (const SftpError& e) {
            throw AppError::ssh(std::string("Failed to get metadata: ") + e.what());
        }
    }
    return entries;
}

}  // namespace

std::vector<ListedEntry> SftpClient::list_locked(const std::string& dir, std::string* canonical) {
    SftpSession& s = *session_;
    const ListingDeadline deadline{s.reply_timeout() * kListingTimeouts};
    std::vector<ListedEntry> entries = typed_entries(s, dir, read_names(s, dir, canonical, deadline), deadline);
    std::vector<FileEntry> plain;
    plain.reserve(entries.size());
    for (const auto& e : entries) plain.push_back(e.entry);
    std::vector<ListedEntry> sorted;
    sorted.reserve(entries.size());
    for (std::size_t i : entry_order(plain)) sorted.push_back(std::move(entries[i]));
    return sorted;
}

bool SftpClient::make_directory(const std::string& path) {
    std::lock_guard lock(lock_);
    SftpSession& s = *session_;
    try {
        s.mkdir(path);
        return true;
    } catch (const SftpError& e) {
        std::string text = e.what();
        if (text.find("File exists") != std::string::npos) return false;
        // OpenSSH answers a bare "Failure" for an existing name, so the server is asked what is there.
        bool is_dir = false;
        try {
            is_dir = sftp::is_directory(s.stat(path));
        } catch (const SftpError&) {
        }
        if (is_dir) return false;
        throw AppError::ssh("Failed to create directory: " + text);
    }
}

void SftpClient::remove_file(const std::string& path) {
    std::lock_guard lock(lock_);
    step("Failed to delete file", [&] { session_->remove(path); });
}

void SftpClient::set_modified(const std::string& path, std::int64_t mtime) {
    std::lock_guard lock(lock_);
    auto t = static_cast<std::uint32_t>(mtime);
    step("Failed to set modification time", [&] { session_->set_times(path, t, t); });
}

void SftpClient::remove_directory(const std::string& path) {
    std::lock_guard lock(lock_);
    step("Failed to delete directory", [&] { session_->rmdir(path); });
}

namespace {

// A directory's entries with the attributes READDIR gives, which describe a link itself, not its target.
std::vector<sftp::NameEntry> read_names(SftpSession& s, const std::string& dir) {
    std::vector<sftp::NameEntry> names;
    RemoteHandle handle(s, s.opendir(dir));
    s.readdir_all(handle.get(), [&](std::vector<sftp::NameEntry>&& batch) {
        for (auto& n : batch)
            if (n.filename != "." && n.filename != "..") names.push_back(std::move(n));
    });
    SftpSession::expect_ok(s.wait(handle.send_close()));
    return names;
}

// Depth first; a link is removed as an entry of its own and never walked into, so nothing outside the tree goes.
std::uint64_t remove_under(SftpSession& s, const std::string& dir, bool dry_run) {
    std::uint64_t count = 0;
    for (const auto& n : read_names(s, dir)) {
        std::string path = (!dir.empty() && dir.back() == '/') ? dir + n.filename : dir + "/" + n.filename;
        std::uint32_t type = sftp::file_type(n.attrs);
        if (type == 0) type = sftp::file_type(s.lstat(path));
        if (type == 0040000u) {
            count += remove_under(s, path, dry_run);
            if (!dry_run) s.rmdir(path);
        } else if (!dry_run) {
            s.remove(path);
        }
        ++count;
    }
    return count;
}

}  // namespace

std::uint64_t SftpClient::remove_tree(const std::string& path, bool dry_run) {
    std::lock_guard lock(lock_);
    return step("Failed to delete directory", [&] {
        std::uint64_t count = remove_under(*session_, path, dry_run);
        if (!dry_run) session_->rmdir(path);
        return count;
    });
}

void SftpClient::rename(const std::string& from, const std::string& to) {
    std::lock_guard lock(lock_);
    SftpSession& s = *session_;
    try {
        s.rename(from, to);
    } catch (const SftpError& e) {
        std::string text = e.what();
        bool exists = text.find("File exists") != std::string::npos;
        // A generic failure with the target present is the existing-name case (OpenSSH's wording).
        if (!exists && e.status() == sftp::FX_FAILURE) {
            try {
                s.lstat(to);
                exists = true;
            } catch (const SftpError&) {
            }
        }
        if (exists) throw AppError::ssh("A file or directory with that name already exists");
        throw AppError::ssh("Failed to rename: " + text);
    }
}

std::string SftpClient::canonical(const std::string& path) {
    std::lock_guard lock(lock_);
    try {
        return session_->realpath(path);
    } catch (const SftpError&) {
        return path;
    }
}

namespace {

// A small file's bytes, read whole before anything is sent.
std::vector<std::uint8_t> read_small_file(const std::string& path) {
    std::uint64_t total = 0;
    UniqueFd in = open_upload_source(path, total);
    std::vector<std::uint8_t> bytes(total);
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(in.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) local_failure("Failed to read from local file", errno);
        if (n == 0) break;  // it shrank meanwhile: what it holds now
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// Every file opened (created or emptied) at once; `sent` once the OPENs are out. Answers the first refusal
// (a file refused keeps an empty handle), so the files that did open are still written whole.
std::exception_ptr open_batch(SftpSession& s, const std::vector<FileUpload>& files, std::deque<RemoteHandle>& handles,
                              bool& sent) {
    std::vector<std::uint32_t> ids;
    for (const auto& f : files) ids.push_back(s.send_open(f.to, sftp::FXF_WRITE | sftp::FXF_CREAT | sftp::FXF_TRUNC));
    sent = true;
    std::exception_ptr failure;
    for (auto id : ids) {
        try {
            handles.emplace_back(s, SftpSession::expect_handle(s.wait(id)));
        } catch (const SftpError& e) {
            if (!failure)
                failure =
                    std::make_exception_ptr(AppError::ssh(std::string("Failed to create remote file: ") + e.what()));
            handles.emplace_back(s, std::string());
        }
    }
    return failure;
}

struct Sent {
    std::uint32_t id;
    const char* failure;  // the step's message
};

// Each file's WRITEs, fsync (when the server offers it), CLOSE and the SETSTAT of its time, all sent before
// any answer is awaited.
std::vector<std::vector<Sent>> send_contents(SftpSession& s, const std::vector<FileUpload>& files,
                                             const std::vector<std::vector<std::uint8_t>>& bytes,
                                             std::deque<RemoteHandle>& handles) {
    std::size_t cap = s.write_cap();
    std::vector<std::vector<Sent>> out(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& b = bytes[i];
        const std::string& h = handles[i].get();
        if (h.empty()) continue;  // refused
        for (std::size_t at = 0; at < b.size(); at += cap)
            out[i].push_back(
                {s.send_write(h, at, b.data() + at, std::min(cap, b.size() - at)), "Failed to write to remote file"});
        if (auto id = s.send_fsync(h)) out[i].push_back({*id, "Failed to flush remote file"});
        out[i].push_back({handles[i].send_close(), "Failed to close remote file"});
        auto t = static_cast<std::uint32_t>(files[i].mtime);
        out[i].push_back({s.send_set_times(files[i].to, t, t), "Failed to set modification time"});
    }
    return out;
}

}  // namespace

void SftpClient::upload_batch(const std::vector<FileUpload>& files, const TransferControl& options,
                              const std::function<void(std::size_t)>& done) {
    std::vector<std::vector<std::uint8_t>> bytes;
    for (const auto& f : files) bytes.push_back(read_small_file(f.from));
    auto lock = lock_for_transfer(lock_, options.stop);
    SftpSession& s = *session_;
    bool sent = false;
    std::size_t completed = 0;
    try {
        SftpSession::StopScope scope(s, options.stop);
        std::deque<RemoteHandle> handles;
        std::exception_ptr refused = open_batch(s, files, handles, sent);
        auto answers = send_contents(s, files, bytes, handles);
        for (; completed < files.size(); ++completed) {
            for (std::size_t k = 0; k < answers[completed].size(); ++k) {
                try {
                    SftpSession::expect_ok(s.wait(answers[completed][k].id));
                } catch (const SftpError& e) {
                    for (std::size_t j = completed; j < answers.size(); ++j)
                        for (std::size_t m = j == completed ? k + 1 : 0; m < answers[j].size(); ++m)
                            s.abandon(answers[j][m].id);
                    throw AppError::ssh(std::string(answers[completed][k].failure) + ": " + e.what());
                }
            }
            if (!answers[completed].empty()) done(completed);
        }
        if (refused) std::rethrow_exception(refused);
    } catch (const TransferCancelled&) {
        // As a cancelled upload does: what the batch had not finished goes.
        for (std::size_t i = completed; sent && i < files.size(); ++i) remove_partial_upload(s, files[i].to);
        throw;
    }
}

}  // namespace k5
