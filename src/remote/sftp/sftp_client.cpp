#include "remote/sftp/sftp_client.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "core/app_error.hpp"
#include "core/ids.hpp"
#include "core/os_error.hpp"
#include "core/time_text.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "remote/sftp/sftp_error.hpp"
#include "remote/sftp/sftp_pipeline.hpp"
#include "remote/ssh/connection.hpp"
#include "remote/ssh/ssh_failure.hpp"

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

void write_fully(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            local_failure("Failed to write to local file", errno);
        }
        p += w;
        n -= static_cast<std::size_t>(w);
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

sftp::Extensions SftpClient::extensions() {
    std::lock_guard lock(lock_);
    return session_->extensions();
}

namespace {
// A download's bytes under "{name}.k5part-{random}" beside the destination, removed unless committed.
class PartialFile {
public:
    explicit PartialFile(const std::string& final_path)
        : final_path_(final_path),
          path_(final_path + ".k5part-" + new_uuid_v4().substr(0, 8)),
          fd_(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)) {
        if (fd_.get() < 0) local_failure("Failed to create local file", errno);
        // A file replaced keeps its permissions (a private one stays private).
        struct stat st;
        if (::stat(final_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd_.get(), st.st_mode & 07777);
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() {
        if (!committed_) ::unlink(path_.c_str());
    }
    int fd() const { return fd_.get(); }
    void commit() {
        // Every byte went out with write(2), so it is with the system already; only the close is left.
        if (::close(fd_.release()) != 0 && errno != EINTR) local_failure("Failed to flush local file", errno);
        if (::rename(path_.c_str(), final_path_.c_str()) != 0) local_failure("Failed to create local file", errno);
        committed_ = true;
    }

private:
    std::string final_path_;
    std::string path_;
    UniqueFd fd_;
    bool committed_ = false;
};
}  // namespace

void SftpClient::download_file(const std::string& remote_path, const std::string& local_path,
                               const ProgressFn& progress) {
    std::lock_guard lock(lock_);
    SftpSession& s = *session_;
    RemoteHandle file(s, step("Failed to open remote file", [&] { return s.open(remote_path, sftp::FXF_READ); }));
    sftp::Attrs attrs = step("Failed to get file metadata", [&] { return s.fstat(file.get()); });
    std::uint64_t total = attrs.size.value_or(0);
    // The bytes go to a file beside the destination that takes the final name only once complete, so a
    // failed transfer never leaves a truncated file under that name (nor destroys the one there).
    PartialFile part(local_path);
    std::uint64_t done = 0;
    step("Failed to read from remote file", [&] {
        sftp::read_all(s, file.get(), total, [&](const std::uint8_t* p, std::size_t n) {
            write_fully(part.fd(), p, n);
            done += n;
            if (progress) progress(done, total);
        });
    });
    part.commit();
}

void SftpClient::upload_file(const std::string& local_path, const std::string& remote_path,
                             const ProgressFn& progress) {
    // Non-blocking, so a named pipe cannot stall the open; the source is checked before anything remote
    // is created or emptied.
    UniqueFd in(::open(local_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) local_failure("Failed to open local file", errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) local_failure("Failed to get file metadata", errno);
    if (S_ISDIR(st.st_mode)) local_failure("Failed to open local file", EISDIR);
    if (!S_ISREG(st.st_mode)) throw AppError::ssh("Failed to open local file: not a regular file");
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
    auto total = static_cast<std::uint64_t>(st.st_size);

    std::lock_guard lock(lock_);
    SftpSession& s = *session_;
    RemoteHandle file(s, step("Failed to create remote file", [&] {
                          return s.open(remote_path, sftp::FXF_WRITE | sftp::FXF_CREAT | sftp::FXF_TRUNC);
                      }));
    std::uint64_t done = 0;
    auto source = [&](std::uint8_t* buf, std::size_t cap) -> std::size_t {
        for (;;) {
            ssize_t n = ::read(in.get(), buf, cap);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) local_failure("Failed to read from local file", errno);
        }
    };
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
    try {
        sftp::write_all(
            s, file.get(), source,
            [&](std::size_t n) {
                done += n;
                if (progress) progress(done, total);
            },
            at_end);
    } catch (const SftpError& e) {
        forget_tail();
        throw AppError::ssh(std::string("Failed to write to remote file: ") + e.what());
    } catch (...) {
        forget_tail();
        throw;
    }
    try {
        if (fsync_id) SftpSession::expect_ok(s.wait(*std::exchange(fsync_id, std::nullopt)));
    } catch (const SftpError& e) {
        forget_tail();
        throw AppError::ssh(std::string("Failed to flush remote file: ") + e.what());
    }
    step("Failed to close remote file", [&] { SftpSession::expect_ok(s.wait(*close_id)); });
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
        sftp::read_all(s, file.get(), size, [&](const std::uint8_t* p, std::size_t n) {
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
                s, file.get(), source, [](std::size_t) {}, [&] { close_id = file.send_close(); });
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

std::vector<ListedEntry> SftpClient::list_dir_typed(const std::string& dir) {
    std::lock_guard lock(lock_);
    return list_locked(dir);
}

std::vector<ListedEntry> SftpClient::list_locked(const std::string& dir) {
    SftpSession& s = *session_;
    // Later batches go in front of earlier ones; the order inside a batch is kept.
    std::vector<sftp::NameEntry> names;
    step("Failed to read directory", [&] {
        RemoteHandle handle(s, s.opendir(dir));
        while (auto batch = s.readdir(handle.get())) {
            batch->insert(batch->end(), std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
            names = std::move(*batch);
        }
        SftpSession::expect_ok(s.wait(handle.send_close()));
    });
    std::erase_if(names, [](const sftp::NameEntry& n) { return n.filename == "." || n.filename == ".."; });

    std::vector<ListedEntry> entries;
    entries.reserve(names.size());
    for (const auto& n : names) {
        ListedEntry e;
        e.entry.name = n.filename;
        e.entry.path = (!dir.empty() && dir.back() == '/') ? dir + n.filename : dir + "/" + n.filename;
        entries.push_back(std::move(e));
    }
    // STAT follows links. Asked in batches; an entry the server cannot STAT (a dangling link, one removed
    // meanwhile) keeps the attributes its directory read gave.
    constexpr std::size_t kBatch = 64;
    for (std::size_t first = 0; first < entries.size(); first += kBatch) {
        std::size_t last = std::min(entries.size(), first + kBatch);
        std::vector<std::uint32_t> ids;
        try {
            for (std::size_t i = first; i < last; ++i) ids.push_back(s.send_stat(entries[i].entry.path));
            for (std::size_t i = first; i < last; ++i) {
                sftp::Attrs a = names[i].attrs;
                try {
                    a = SftpSession::expect_attrs(s.wait(ids[i - first]));
                } catch (const SftpError& e) {
                    if (e.status() < 0) throw;
                }
                ids[i - first] = 0;
                FileEntry& f = entries[i].entry;
                f.size = a.size.value_or(0);
                f.modified = a.mtime ? format_file_time(*a.mtime) : "Unknown";
                f.is_directory = sftp::is_directory(a);
                f.permissions = permissions_text(a);
                entries[i].type = sftp::file_type(a);
            }
        } catch (const SftpError& e) {
            for (std::uint32_t id : ids)
                if (id) s.abandon(id);
            throw AppError::ssh(std::string("Failed to get metadata: ") + e.what());
        }
    }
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

void SftpClient::remove_directory(const std::string& path) {
    std::lock_guard lock(lock_);
    step("Failed to delete directory", [&] { session_->rmdir(path); });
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

}  // namespace k5
