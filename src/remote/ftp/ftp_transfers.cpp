/*
 * Carries out single-file and whole-folder FTP transfers, each on a TransferLink: a control
 * connection of its own, opened from the session's transfer login and stopped by either the
 * caller's stop token or the session's closing token. Downloads write into a locked PartFile that
 * is renamed over the destination on success, and uploads stream a LocalSource through store_from.
 * Folder transfers first plan the whole tree (CWD and LIST remotely, a sorted directory walk
 * locally), then create every folder, then move the files one by one on the same link while
 * TreeProgress adds up bytes across files. run_transfer wraps each operation and turns the
 * client's and the local side's exceptions into AppError or TransferCancelled.
 */
#include "remote/ftp/ftp_transfers.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "core/file_io.hpp"
#include "core/os_error.hpp"
#include "core/unique_fd.hpp"
#include "remote/ftp/ftp_listing.hpp"
#include "remote/ftp/ftp_sessions.hpp"
#include "remote/transfer/resume_offset.hpp"
#include "remote/transfer/skipped_entries.hpp"

namespace k5::ftp {

namespace fs = std::filesystem;

namespace {

// A symbolic link loop on either side must not walk for ever.
constexpr int kMaxDepth = 64;

// Never returns: the message gets the system's text for err appended, e.g. "Failed to open local
// file: " followed by that text.
[[noreturn]] void local_failure(const std::string& message, int err) {
    throw FtpLocalError(message + ": " + os_error_text(err));
}

// Joins with exactly one slash: ("/a", "b") and ("/a/", "b") both give "/a/b", while an empty dir
// gives the bare name "b".
std::string remote_child(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// "<destination>.k5part", held under an exclusive lock so that two transfers never write one part.
class PartFile {
public:
    // Opens or creates the part without following a link at its path, then takes a non-blocking
    // exclusive flock, so a second transfer to the same destination fails at once instead of
    // waiting. A part left by an earlier run is kept, and its length becomes size_, which
    // download_start later weighs for resuming.
    explicit PartFile(const fs::path& destination)
        : destination_(destination),
          path_(destination.string() + ".k5part"),
          fd_(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666)) {
        if (fd_.get() < 0) local_failure("Failed to create local file", errno);
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0)
            throw FtpLocalError("Failed to create local file: another transfer is writing " + path_);
        struct stat st {};
        if (::fstat(fd_.get(), &st) != 0) local_failure("Failed to create local file", errno);
        // The type is checked on the opened descriptor, so a FIFO or device sitting at the part
        // path is refused rather than written to.
        if (!S_ISREG(st.st_mode)) throw FtpLocalError("Failed to create local file: " + path_ + " is not a file");
        size_ = static_cast<std::uint64_t>(st.st_size);
        // A file replaced keeps its permissions (a private one stays private).
        struct stat dest {};
        // Only when the destination already exists as a regular file; otherwise the part keeps the
        // mode it was opened with.
        if (::stat(destination.c_str(), &dest) == 0 && S_ISREG(dest.st_mode)) ::fchmod(fd_.get(), dest.st_mode & 07777);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    // Kept for a later resume when it holds bytes; an empty one is no use to anyone.
    ~PartFile() {
        // size_ counts from the last start_at plus every write, so a run that stopped before any
        // byte arrived leaves no part behind.
        if (fd_.get() >= 0 && size_ == 0) ::unlink(path_.c_str());
    }

    std::uint64_t size() const { return size_; }
    // Cuts a longer part back to the offset, e.g. 500 bytes kept and offset 0 for a fresh start
    // truncates it to 0. It then moves the write position there, and size_ becomes the offset so
    // later writes count on from it.
    void start_at(std::uint64_t offset) {
        if (offset < size_ && ::ftruncate(fd_.get(), static_cast<off_t>(offset)) != 0)
            local_failure("Failed to write to local file", errno);
        if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
            local_failure("Failed to write to local file", errno);
        size_ = offset;
    }
    // write may take fewer bytes than asked, so it loops until all n are out; EINTR retries, any
    // other error throws, and size_ grows by each piece so progress sees the true length.
    void write(const char* p, std::size_t n) {
        while (n > 0) {
            ssize_t w = ::write(fd_.get(), p, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                local_failure("Failed to write to local file", errno);
            }
            p += w;
            n -= static_cast<std::size_t>(w);
            size_ += static_cast<std::uint64_t>(w);
        }
    }
    // rename replaces the destination in one step, so a reader sees either the old file or the
    // complete new one; on failure the part stays where it was.
    void commit() {
        if (::rename(path_.c_str(), destination_.c_str()) != 0) local_failure("Failed to create local file", errno);
        fd_.reset();
    }
    // Removes the part whatever its size; used when a transfer was cancelled rather than paused.
    void discard() noexcept {
        ::unlink(path_.c_str());
        fd_.reset();
    }

private:
    fs::path destination_;
    std::string path_;
    UniqueFd fd_;
    std::uint64_t size_ = 0;
};

// A local regular file opened for reading; a FIFO or device is refused without waiting on it.
struct LocalSource {
    UniqueFd fd;
    std::uint64_t size = 0;

    // O_NONBLOCK keeps open from hanging on a FIFO with no writer. Only a regular file passes the
    // fstat check, after which the flag is cleared so that reads block normally.
    explicit LocalSource(const fs::path& path) : fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        if (fd.get() < 0) local_failure("Failed to open local file", errno);
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) local_failure("Failed to open local file", errno);
        // A folder reports EISDIR's own text; any other non-regular type gets the fixed message.
        if (S_ISDIR(st.st_mode)) local_failure("Failed to open local file", EISDIR);
        if (!S_ISREG(st.st_mode)) throw FtpLocalError("Failed to open local file: not a regular file");
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
        size = static_cast<std::uint64_t>(st.st_size);
    }
    void seek(std::uint64_t offset) {
        if (::lseek(fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
            local_failure("Failed to read from local file", errno);
    }
    // Returns what one read gives, 0 at end of file; EINTR retries and other errors throw.
    std::size_t read(char* out, std::size_t cap) {
        for (;;) {
            ssize_t n = ::read(fd.get(), out, cap);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) local_failure("Failed to read from local file", errno);
        }
    }
};

// Asks the link's own stop_source to stop; used for two callbacks, so either the caller's token or
// the session's closing token stops the link.
struct RequestStop {
    std::stop_source* source;
    void operator()() const noexcept { source->request_stop(); }
};

// The transfer's own control connection, stopped by the caller's token or by its session ending.
class TransferLink {
public:
    // Member order matters: info_ must be filled before on_close_ reads its closing token, and
    // both callbacks are registered before connection_ opens, so a stop during connect or login
    // reaches open_logged_in through stop_'s token. A token already stopped runs its callback at
    // once. An unknown session throws from transfer_login before anything is opened.
    TransferLink(FtpSessions& sessions, const std::string& session_id, const std::stop_token& stop)
        : info_(sessions.transfer_login(session_id)),
          on_cancel_(stop, RequestStop{&stop_}),
          on_close_(info_.closing, RequestStop{&stop_}),
          connection_(open_logged_in(info_.login, info_.limits, stop_.get_token())) {}

    ~TransferLink() {
        // Only when a connection was opened.
        if (connection_) connection_->send_quit();
    }
    TransferLink(const TransferLink&) = delete;
    TransferLink& operator=(const TransferLink&) = delete;

    FtpConnection& operator*() { return *connection_; }
    // True once either token fired; the callers use it to tell a cancel from an ordinary failure.
    bool stopped() const { return stop_.stop_requested(); }

    // After a stop: runs fn on a connection that no longer heeds it, with the closing limit for every
    // wait: this one once the stopped transfer's final reply is in, or a new one when it is out of step.
    // A failure is ignored; the clean-up is a courtesy that must not hide the cancel.
    void clean_up(const std::function<void(FtpConnection&)>& fn) noexcept {
        try {
            // Reuses the stopped connection when settle_stopped_transfer reports it back in step.
            // Otherwise, or when none was opened, it logs in afresh with every limit cut to the
            // closing limit and no stop token, so the clean-up is not itself stopped.
            if (!connection_ || !connection_->settle_stopped_transfer()) {
                FtpLimits brief = info_.limits;
                brief.connect = brief.reply = brief.data = info_.limits.closing;
                connection_ = open_logged_in(info_.login, brief);
            }
            connection_->for_closing();
            fn(*connection_);
        } catch (const std::exception&) {
        }
    }

private:
    FtpTransferLogin info_;
    std::stop_source stop_;
    std::stop_callback<RequestStop> on_cancel_;
    std::stop_callback<RequestStop> on_close_;
    std::unique_ptr<FtpConnection> connection_;
};

// Progress over several files: the bytes of the files done before, plus the current one's.
class TreeProgress {
public:
    // Holds the callback by reference, so the ProgressFn must outlive it; total is the planned
    // bytes of all files.
    TreeProgress(const ProgressFn& progress, std::uint64_t total) : progress_(progress), total_(total) {}
    // E.g. files of 100 and 50 bytes, 30 bytes into the second: reports (130, 150).
    void report(std::uint64_t done_in_file) const {
        if (progress_) progress_(base_ + done_in_file, total_);
    }
    // Adds the planned size, not the bytes moved, so a file skipped as already downloaded still
    // counts toward the total.
    void file_done(std::uint64_t size) { base_ += size; }

private:
    const ProgressFn& progress_;
    std::uint64_t total_;
    std::uint64_t base_ = 0;
};

// Asks the remote size before touching the part; an unknown size reports a total of 0.
// download_start picks the offset from the resume flag, the part's length and the remote size, the
// part is cut or kept to that offset, and retrieve_to continues from it. Each chunk is written
// before its progress is reported.
void download_one(TransferLink& link, const std::string& remote_path, const fs::path& local_path,
                  const TransferControl& options,
                  const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
    FtpConnection& c = *link;
    std::optional<std::uint64_t> remote_size = c.size(remote_path);
    PartFile part(local_path);
    try {
        std::uint64_t offset = download_start(options.resume, part.size(), remote_size);
        part.start_at(offset);
        std::uint64_t total = remote_size.value_or(0);
        progress(offset, total);
        c.retrieve_to(remote_path, offset, [&](const char* p, std::size_t n) {
            part.write(p, n);
            progress(part.size(), total);
        });
        part.commit();
    } catch (...) {
        // Only a stop that is not a pause removes the part; a pause or an ordinary failure keeps
        // it for resuming. The exception goes on to run_transfer either way.
        if (link.stopped() && !options.paused()) part.discard();
        throw;
    }
}

// Without resume the upload starts at 0. With it, upload_start compares the remote size with the
// local one and gives the offset to continue from, or none when the remote file is larger.
// Progress starts at that offset, so a resumed file does not appear to restart.
void upload_one(TransferLink& link, const fs::path& local_path, const std::string& remote_path,
                const TransferControl& options,
                const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
    LocalSource source(local_path);
    FtpConnection& c = *link;
    std::uint64_t offset = 0;
    if (options.resume) {
        auto start = upload_start(true, c.size(remote_path), source.size);
        if (!start) throw FtpLocalError("Failed to resume: the remote file is larger than the local file");
        offset = *start;
    }
    source.seek(offset);
    std::uint64_t done = offset;
    progress(done, source.size);
    try {
        c.store_from(remote_path, offset, [&](char* out, std::size_t cap) {
            std::size_t n = source.read(out, cap);
            done += n;
            // The final 0 (end of file) is passed on without a progress report.
            if (n > 0) progress(done, source.size);
            return n;
        });
    } catch (...) {
        // A cancel that is not a pause deletes the half-written remote file through clean_up,
        // which may need a fresh connection because the stopped one can still be mid-transfer.
        if (link.stopped() && !options.paused())
            link.clean_up([&](FtpConnection& again) { again.remove_file(remote_path); });
        throw;
    }
}

// Runs a transfer on a link of its own, giving its failures their messages.
template <class F>
void run_transfer(FtpSessions& sessions, const std::string& session_id, const TransferControl& options,
                  const char* failure, F&& fn) {
    // Stays empty when the link fails to open, so the handlers check it before asking stopped().
    std::optional<TransferLink> link;
    try {
        link.emplace(sessions, session_id, options.stop);
        fn(*link);
    } catch (const FtpLocalError& e) {
        // A local failure caused by the stop becomes a cancel; otherwise the local message passes
        // as is, without the failure prefix.
        if (link && link->stopped()) throw TransferCancelled();
        throw AppError::ftp(e.what());
    } catch (const FtpError& e) {
        if (link && link->stopped()) throw TransferCancelled();
        // Client errors get the prefix, e.g. "Failed to download: " followed by the client's text.
        throw AppError::ftp(std::string(failure) + ": " + e.what());
    } catch (const AppError&) {
        // "Failed to connect" of a link whose opening was stopped
        if (options.stop.stop_requested() || (link && link->stopped())) throw TransferCancelled();
        // Other AppErrors, such as "Session not found", pass unchanged.
        throw;
    }
}

// One file to move, with the size from the listing or from stat, which feeds the progress total.
struct PlannedFile {
    std::string remote;
    fs::path local;
    std::uint64_t size = 0;
};

// The remote tree under `dir`: its folders (parents first) and files, listed with "CWD" and "LIST". A link
// that can be entered is not followed: the server does not say where it leads (a folder above, or outside).
void plan_remote(FtpConnection& c, const std::string& dir, const fs::path& local, int depth,
                 std::vector<fs::path>& folders, std::vector<PlannedFile>& files, std::vector<SkippedEntry>& skipped) {
    // depth is 0 at the root, so at most 65 levels are entered.
    if (depth > kMaxDepth) throw FtpError("Folder nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    // Enters the folder before LIST so the listing is of dir; only entries that parse and whose
    // names is_plain_entry_name accepts are kept.
    c.change_directory(dir);
    std::vector<FtpFile> entries;
    for (const auto& line : c.list())
        if (auto f = parse_list_line(line, dir); f && is_plain_entry_name(f->name)) entries.push_back(std::move(*f));
    for (const auto& f : entries) {
        if (has_line_break(f.name)) {
            skipped.push_back({f.path, "its name holds a line break"});
            continue;
        }
        // A link shows as a non-folder whose permissions start with 'l'. If CWD into it succeeds
        // it leads to a folder and is skipped; if CWD fails it is taken as a link to a file and
        // downloaded as one. A stop is rethrown rather than read as that failure.
        if (!f.is_directory && f.permissions.front() == 'l') {
            try {
                c.change_directory(f.path);
                skipped.push_back({f.path, "a link to a folder is not followed over FTP"});
                continue;
            } catch (const FtpStopped&) {
                throw;
            } catch (const FtpError&) {
            }
        }
        // Folders are recorded before recursing, so parents come before their children when they
        // are created.
        fs::path child = local / f.name;
        if (f.is_directory) {
            folders.push_back(child);
            plan_remote(c, f.path, child, depth + 1, folders, files, skipped);
        } else {
            files.push_back({f.path, child, f.size});
        }
    }
}

// The local tree a folder upload copies: links inside it followed, entries that cannot be copied on their own
// passed over (see the SFTP walk for the same rules).
struct LocalWalk {
    std::string root;                            // canonical
    // Device and inode of each folder from the root down to the one being walked; popped on the
    // way back up.
    std::vector<std::pair<dev_t, ino_t>> above;  // the folders on the path
    std::vector<SkippedEntry> skipped;
};

// Why a local entry is passed over; fills `st` with what it leads to.
std::optional<std::string> local_refusal(const fs::path& child, const LocalWalk& walk, struct stat& st) {
    // lstat first sees a link itself; a link is checked by local_link_refusal against the root,
    // then stat-ed so st describes its target. A folder is refused only when it matches one on the
    // current path, e.g. a link inside a/b that leads to a. Every other type is judged by
    // local_file_refusal.
    const std::string path = child.string();
    if (has_line_break(child.filename().string())) return "its name holds a line break";
    if (::lstat(path.c_str(), &st) != 0) return os_error_text(errno);
    if (S_ISLNK(st.st_mode)) {
        if (auto refusal = local_link_refusal(path, walk.root)) return refusal;
        if (::stat(path.c_str(), &st) != 0) return os_error_text(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        for (const auto& [dev, ino] : walk.above)
            if (dev == st.st_dev && ino == st.st_ino) return "it leads back to a folder above it";
        return std::nullopt;
    }
    return local_file_refusal(path, st);
}

// Children are read in full and sorted, so the plan and the upload order are the same on every
// run. A folder sits in walk.above only while its own subtree is walked, so a folder reached twice
// by different routes is copied twice, not refused.
void plan_local(const fs::path& dir, const std::string& remote, int depth, std::vector<std::string>& folders,
                std::vector<PlannedFile>& files, LocalWalk& walk) {
    if (depth > kMaxDepth) throw FtpLocalError("Folder nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    std::error_code ec;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    if (ec) throw FtpLocalError("Failed to read local directory: " + os_error_text(ec.value()));
    std::sort(children.begin(), children.end());
    for (const auto& child : children) {
        struct stat st {};
        if (auto refusal = local_refusal(child, walk, st)) {
            walk.skipped.push_back({child.string(), *refusal});
        } else if (S_ISDIR(st.st_mode)) {
            folders.push_back(remote_child(remote, child.filename().string()));
            walk.above.emplace_back(st.st_dev, st.st_ino);
            try {
                plan_local(child, folders.back(), depth + 1, folders, files, walk);
            } catch (const FtpLocalError& e) {
                // Only an unreadable subfolder is recorded and skipped; any other local error,
                // such as the depth limit, ends the whole upload.
                if (std::string(e.what()).rfind("Failed to read local directory: ", 0) != 0) throw;
                walk.skipped.push_back({child.string(), e.what()});
            }
            walk.above.pop_back();
        } else {
            files.push_back(
                {remote_child(remote, child.filename().string()), child, static_cast<std::uint64_t>(st.st_size)});
        }
    }
}

// E.g. sizes 100, 50 and 0 give 150.
std::uint64_t total_size(const std::vector<PlannedFile>& files) {
    std::uint64_t total = 0;
    for (const auto& f : files) total += f.size;
    return total;
}

}  // namespace

// The inner callback forwards progress only when one is set.
void ftp_download_to_file(FtpSessions& sessions, const std::string& session_id, const std::string& remote_path,
                          const std::string& local_path, const TransferControl& options) {
    run_transfer(sessions, session_id, options, "Failed to download", [&](TransferLink& link) {
        download_one(link, remote_path, local_path, options, [&](std::uint64_t done, std::uint64_t total) {
            if (options.progress) options.progress(done, total);
        });
    });
}

void ftp_upload_from_file(FtpSessions& sessions, const std::string& session_id, const std::string& local_path,
                          const std::string& remote_path, const TransferControl& options) {
    run_transfer(sessions, session_id, options, "Failed to upload", [&](TransferLink& link) {
        upload_one(link, local_path, remote_path, options, [&](std::uint64_t done, std::uint64_t total) {
            if (options.progress) options.progress(done, total);
        });
    });
}

// The local root is the first folder, so it is created even for an empty remote tree, and every
// folder exists before any file moves.
std::vector<SkippedEntry> ftp_download_dir(FtpSessions& sessions, const std::string& session_id,
                                           const std::string& remote_dir, const std::string& local_dir,
                                           const TransferControl& options) {
    std::vector<SkippedEntry> skipped;
    run_transfer(sessions, session_id, options, "Failed to download", [&](TransferLink& link) {
        std::vector<fs::path> folders{local_dir};
        std::vector<PlannedFile> files;
        plan_remote(*link, remote_dir, local_dir, 0, folders, files, skipped);
        for (const auto& folder : folders) {
            std::error_code ec;
            fs::create_directories(folder, ec);
            if (ec) throw FtpLocalError("Failed to create local directory: " + os_error_text(ec.value()));
        }
        TreeProgress tree(options.progress, total_size(files));
        tree.report(0);
        // Each file resumes, and keeps its part at a pause, as one file alone does.
        const TransferControl each{{}, options.stop, options.resume, options.pausing};
        for (const auto& f : files) {
            // A file downloaded_before judges complete is not fetched again, yet its size still
            // moves the progress base on.
            if (!downloaded_before(each.resume, f.local.string(), f.size))
                download_one(link, f.remote, f.local, each,
                             [&](std::uint64_t done, std::uint64_t) { tree.report(done); });
            tree.file_done(f.size);
        }
    });
    return skipped;
}

std::vector<SkippedEntry> ftp_upload_dir(FtpSessions& sessions, const std::string& session_id,
                                         const std::string& local_dir, const std::string& remote_dir,
                                         const TransferControl& options) {
    // The canonical root is taken before the link opens, for the walk's link checks.
    LocalWalk walk{local_canonical(local_dir), {}, {}};
    run_transfer(sessions, session_id, options, "Failed to upload", [&](TransferLink& link) {
        std::vector<std::string> folders{remote_dir};
        std::vector<PlannedFile> files;
        struct stat root {};
        // The root's own device and inode head the path, so a link back to the root is refused; if
        // stat fails the root is simply not recorded.
        if (::stat(local_dir.c_str(), &root) == 0) walk.above.emplace_back(root.st_dev, root.st_ino);
        plan_local(local_dir, remote_dir, 0, folders, files, walk);
        // MKD for each folder, the root first and parents before children, before any file goes
        // up.
        for (const auto& folder : folders) {
            // An existing folder refuses "MKD"; that is no failure, and a real one shows at the first upload.
            try {
                (*link).make_directory(folder);
            } catch (const FtpStopped&) {
                throw;
            } catch (const FtpError&) {
            }
        }
        TreeProgress tree(options.progress, total_size(files));
        tree.report(0);
        // Each file resumes, and keeps its part at a pause, as one file alone does.
        const TransferControl each{{}, options.stop, options.resume, options.pausing};
        // Every planned file is sent; with resume, upload_start decides per file where it
        // continues.
        for (const auto& f : files) {
            upload_one(link, f.local, f.remote, each, [&](std::uint64_t done, std::uint64_t) { tree.report(done); });
            tree.file_done(f.size);
        }
    });
    return walk.skipped;
}

}  // namespace k5::ftp
