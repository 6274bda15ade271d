#include "remote/sftp/dir_transfer.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/app_error.hpp"
#include "core/file_io.hpp"
#include "core/log.hpp"
#include "core/os_error.hpp"
#include "core/utf8.hpp"
#include "remote/transfer/lane_progress.hpp"
#include "remote/transfer/resume_offset.hpp"
#include "remote/transfer/skipped_entries.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void too_deep(const std::string& path) {
    throw AppError::ssh("Directory tree too deep: more than " + std::to_string(kMaxDepth) + " levels at " + path);
}

// An entry passed over, with the index of the step it stands before, so the report keeps walk order.
struct Skip {
    std::size_t at;
    SkippedEntry entry;
};

// Thrown by a step whose entry cannot be copied on its own; the transfer goes on without it.
struct EntrySkipped {
    std::string reason;
};

// The names of a local directory in the order the system gives them, without "." and "..".
std::vector<std::string> local_names(const std::string& dir) {
    struct Closer {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, Closer> d(::opendir(dir.c_str()));
    if (!d) throw AppError::ssh("Failed to read local directory: " + os_error_text(errno));
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(d.get());
        if (!e) {
            if (errno != 0) throw AppError::ssh("Failed to read local directory entry: " + os_error_text(errno));
            return names;
        }
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(std::move(name));
    }
}

struct LocalFrame {
    std::string local;
    std::string remote;
    dev_t dev;
    ino_t ino;
    std::vector<std::string> names;
    std::size_t next = 0;
};

}  // namespace

namespace {

// One step of a folder transfer, in walk order: a directory to make (before what it holds) or a file to copy.
struct TreeStep {
    std::string from;
    std::string to;
    bool is_dir = false;
    std::uint64_t size = 0;
};

void check_stop(const TransferControl& options) {
    if (options.stop.stop_requested()) throw TransferCancelled();
}

// Folder transfers copy this many files at once, each lane on an SFTP session of its own on the same
// connection (the client's own and private ones): a server serves one session's requests one after another,
// so the round trips of small files (and, on uploads, their fsyncs) overlap only across sessions.
constexpr std::size_t kLanes = 4;
// A file this big already fills the link with its own requests in flight; two of them at once would only
// share it, so such files go one after another (small ones still run beside them).
constexpr std::uint64_t kLoneFileSize = 1u << 20;

// What a lane does with one step on its client; EntrySkipped passes the entry over.
using StepRunner = std::function<void(SftpClient&, const TreeStep&, const TransferControl&)>;

// The steps of a folder transfer shared out between lanes, in walk order: a directory is made before any
// step after it is handed out, and a big file is not handed out while another is under way. The first
// failure, or the stop, ends the handing out; files under way in other lanes finish (a stop ends them
// too). Progress counts over the whole tree, one report at a time.
class StepQueue {
public:
    StepQueue(const std::vector<TreeStep>& steps, const TransferControl& options, std::size_t lanes,
              std::vector<Skip>& skips)
        : steps_(steps), options_(options), skips_(skips), progress_(lanes, total_of(steps), options.progress) {}

    // Runs steps on `client` until none are left or the queue has stopped. Never throws: failures are kept.
    void work(SftpClient& client, std::size_t lane, const StepRunner& run) {
        TransferControl per_file{{}, options_.stop, options_.resume, options_.pausing};
        if (options_.progress) per_file.progress = [&](std::uint64_t done, std::uint64_t) { progress_.at(lane, done); };
        while (auto i = take()) {
            const TreeStep& step = steps_[*i];
            try {
                run(client, step, per_file);
                if (!step.is_dir) progress_.done(lane, step.size);
            } catch (const EntrySkipped& e) {
                {
                    std::lock_guard lock(mu_);
                    skips_.push_back({*i, {step.from, e.reason}});
                }
                if (!step.is_dir) progress_.dropped(lane);
            } catch (...) {
                fail(*i, std::current_exception());
                if (!step.is_dir) progress_.dropped(lane);
            }
            ended(step);
        }
    }
    // True once nothing is left to hand out.
    bool drained() {
        std::lock_guard lock(mu_);
        return stopped_ || next_ == steps_.size();
    }
    // After every lane has ended: the failure of the earliest step that failed, or TransferCancelled when
    // the stop came first or cut a step off.
    void finish() {
        if (failure_ && options_.stop.stop_requested()) throw TransferCancelled();
        if (failure_) std::rethrow_exception(failure_);
        if (next_ < steps_.size()) throw TransferCancelled();
    }

private:
    static bool lone(const TreeStep& step) { return !step.is_dir && step.size >= kLoneFileSize; }

    std::optional<std::size_t> take() {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] {
            return stopped_ || next_ == steps_.size() || (!making_dir_ && !(lone_under_way_ && lone(steps_[next_])));
        });
        if (!stopped_ && options_.stop.stop_requested()) stopped_ = true;
        if (stopped_ || next_ == steps_.size()) return std::nullopt;
        std::size_t i = next_++;
        making_dir_ = steps_[i].is_dir;
        lone_under_way_ = lone_under_way_ || lone(steps_[i]);
        return i;
    }
    void fail(std::size_t i, std::exception_ptr e) {
        std::lock_guard lock(mu_);
        stopped_ = true;
        if (!failure_ || i < failed_at_) {
            failure_ = std::move(e);
            failed_at_ = i;
        }
    }
    // A directory or a big file no longer holds the steps after it back.
    void ended(const TreeStep& step) {
        if (!step.is_dir && !lone(step)) return;
        {
            std::lock_guard lock(mu_);
            making_dir_ = false;
            if (lone(step)) lone_under_way_ = false;
        }
        cv_.notify_all();
    }
    static std::uint64_t total_of(const std::vector<TreeStep>& steps) {
        std::uint64_t total = 0;
        for (const auto& step : steps) total += step.size;
        return total;
    }

    const std::vector<TreeStep>& steps_;
    const TransferControl& options_;
    std::mutex mu_;  // guards what follows up to progress_
    std::vector<Skip>& skips_;
    std::condition_variable cv_;
    std::size_t next_ = 0;
    bool making_dir_ = false;
    bool lone_under_way_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::size_t failed_at_ = 0;
    LaneProgress progress_;
};

// Runs the steps on up to kLanes lanes: the client's own and sibling sessions opened beside it (fewer when
// the server allows fewer, or no thread is to be had).
std::vector<SkippedEntry> run_on_lanes(SftpClient& client, const std::vector<TreeStep>& steps, std::vector<Skip> skips,
                                       const TransferControl& options, const StepRunner& run) {
    auto files = static_cast<std::size_t>(
        std::count_if(steps.begin(), steps.end(), [](const TreeStep& s) { return !s.is_dir; }));
    std::size_t lanes = std::clamp<std::size_t>(files, 1, kLanes);
    StepQueue queue(steps, options, lanes, skips);
    {
        std::vector<std::jthread> others;
        auto lane_of_its_own = [&](std::size_t lane) {
            std::shared_ptr<SftpClient> own;
            try {
                if (!queue.drained()) own = client.open_sibling();
            } catch (const std::exception& e) {
                // The server may cap the sessions of a connection; the lanes there are enough.
                log_out(std::string("⏭️  [SFTP walk] One lane fewer: ") + e.what());
            }
            if (own) queue.work(*own, lane, run);
        };
        try {
            for (std::size_t lane = 1; lane < lanes; ++lane) others.emplace_back(lane_of_its_own, lane);
        } catch (const std::system_error&) {
            // No thread to be had: the lanes started do the work.
        }
        queue.work(client, 0, run);
    }
    queue.finish();
    std::stable_sort(skips.begin(), skips.end(), [](const Skip& a, const Skip& b) { return a.at < b.at; });
    std::vector<SkippedEntry> out;
    for (auto& skip : skips) {
        log_out("⏭️  [SFTP walk] Skipped " + skip.entry.path + ": " + skip.entry.reason);
        out.push_back(std::move(skip.entry));
    }
    return out;
}

std::vector<TreeStep> plan_upload(const std::string& local_dir, const std::string& remote_dir,
                                  const TransferControl& options, std::vector<Skip>& skips) {
    std::vector<TreeStep> steps;
    std::vector<LocalFrame> stack;
    auto skip = [&](const std::string& path, std::string why) {
        skips.push_back({steps.size(), {path, std::move(why)}});
    };
    auto enter = [&](const std::string& local, const std::string& remote, const struct stat& st,
                     std::vector<std::string> names) {
        if (static_cast<int>(stack.size()) > kMaxDepth) too_deep(local);
        check_stop(options);
        steps.push_back({local, remote, true, 0});
        stack.push_back({local, remote, st.st_dev, st.st_ino, std::move(names)});
    };
    struct stat root {};
    if (::stat(local_dir.c_str(), &root) != 0)
        throw AppError::ssh("Failed to read local directory: " + os_error_text(errno));
    const std::string root_path = local_canonical(local_dir);
    enter(local_dir, remote_dir, root, local_names(local_dir));
    while (!stack.empty()) {
        LocalFrame& f = stack.back();
        if (f.next == f.names.size()) {
            stack.pop_back();
            continue;
        }
        const std::string name = f.names[f.next++];
        std::string local = (fs::path(f.local) / name).string();
        std::string remote = f.remote + "/" + name;
        if (has_line_break(name)) {
            skip(local, "its name holds a line break");
            continue;
        }
        if (!is_valid_utf8(name)) {
            skip(local, "its name is not UTF-8 text");
            continue;
        }
        struct stat st {};
        if (::lstat(local.c_str(), &st) != 0) {
            skip(local, os_error_text(errno));
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (auto refusal = local_link_refusal(local, root_path)) {
                skip(local, *refusal);
                continue;
            }
            if (::stat(local.c_str(), &st) != 0) {
                skip(local, os_error_text(errno));
                continue;
            }
        }
        if (S_ISDIR(st.st_mode)) {
            bool loop = std::any_of(stack.begin(), stack.end(),
                                    [&](const LocalFrame& a) { return a.dev == st.st_dev && a.ino == st.st_ino; });
            if (loop) {
                skip(local, "it leads back to a folder above it");
                continue;
            }
            std::vector<std::string> names;
            try {
                names = local_names(local);
            } catch (const AppError& e) {
                skip(local, e.detail());
                continue;
            }
            enter(local, remote, st, std::move(names));
        } else if (auto refusal = local_file_refusal(local, st)) {
            skip(local, *refusal);
        } else {
            steps.push_back({local, remote, false, static_cast<std::uint64_t>(st.st_size)});
        }
    }
    return steps;
}

struct RemoteFrame {
    std::string remote;
    std::string local;
    std::string canonical;
    std::vector<ListedEntry> entries;
    std::size_t next = 0;
};

std::vector<TreeStep> plan_download(SftpClient& client, const std::string& remote_dir, const std::string& local_dir,
                                    const TransferControl& options, std::vector<Skip>& skips) {
    std::vector<TreeStep> steps;
    std::vector<RemoteFrame> stack;
    auto skip = [&](const std::string& path, std::string why) {
        skips.push_back({steps.size(), {path, std::move(why)}});
    };
    std::string root;
    // A directory is listed with its canonical path in one round trip; one that leads back to a directory
    // above it, or outside the chosen one, is then passed over.
    auto enter = [&](const std::string& remote, const std::string& local) {
        if (static_cast<int>(stack.size()) > kMaxDepth) too_deep(remote);
        check_stop(options);
        std::string canonical;
        auto entries = client.list_dir_typed(remote, &canonical);
        if (stack.empty()) root = canonical;
        if (std::any_of(stack.begin(), stack.end(), [&](const RemoteFrame& a) { return a.canonical == canonical; }))
            return skip(remote, "it leads back to a folder above it");
        if (!path_inside(canonical, root)) return skip(remote, "the link leads outside the folder");
        steps.push_back({remote, local, true, 0});
        stack.push_back({remote, local, std::move(canonical), std::move(entries)});
    };
    enter(remote_dir, local_dir);
    while (!stack.empty()) {
        RemoteFrame& f = stack.back();
        if (f.next == f.entries.size()) {
            stack.pop_back();
            continue;
        }
        const ListedEntry e = f.entries[f.next++];
        const std::string& name = e.entry.name;
        const std::string& remote = e.entry.path;
        if (has_line_break(name)) {
            skip(remote, "its name holds a line break");
            continue;
        }
        if (!is_plain_entry_name(name)) {
            skip(remote, "its name would lead outside the folder");
            continue;
        }
        std::string local = (fs::path(f.local) / name).string();
        if (e.entry.is_directory) {
            try {
                enter(remote, local);
            } catch (const AppError& failure) {
                if (failure.detail().find("Permission denied") == std::string::npos) throw;
                skip(remote, failure.detail());
            }
        } else if (e.link && e.type == 0120000u) {
            skip(remote, "the link leads nowhere");
        } else if (e.type != 0 && e.type != 0100000u) {
            skip(remote, "not a regular file");
        } else if (e.link && !path_inside(client.canonical(remote), root)) {
            skip(remote, "the link leads outside the folder");
        } else {
            steps.push_back({remote, local, false, e.entry.size});
        }
    }
    return steps;
}

// A failure to open one file's source is that entry's own; any other one ends the transfer.
void skip_on_open_failure(const AppError& e, std::string_view prefix) {
    if (e.detail().rfind(prefix, 0) == 0) throw EntrySkipped{e.detail().substr(prefix.size())};
}

}  // namespace

std::vector<SkippedEntry> upload_dir(SftpClient& client, const std::string& local_dir, const std::string& remote_dir,
                                     const TransferControl& options) {
    std::vector<Skip> skips;
    auto steps = plan_upload(local_dir, remote_dir, options, skips);
    return run_on_lanes(client, steps, std::move(skips), options,
                        [](SftpClient& lane, const TreeStep& step, const TransferControl& per_file) {
                            if (step.is_dir) {
                                lane.make_directory(step.to);
                                return;
                            }
                            try {
                                lane.upload_file(step.from, step.to, per_file);
                            } catch (const AppError& e) {
                                skip_on_open_failure(e, "Failed to open local file: ");
                                throw;
                            }
                        });
}

std::vector<SkippedEntry> download_dir(SftpClient& client, const std::string& remote_dir, const std::string& local_dir,
                                       const TransferControl& options) {
    std::vector<Skip> skips;
    auto steps = plan_download(client, remote_dir, local_dir, options, skips);
    return run_on_lanes(client, steps, std::move(skips), options,
                        [](SftpClient& lane, const TreeStep& step, const TransferControl& per_file) {
                            if (!step.is_dir) {
                                if (downloaded_before(per_file.resume, step.to, step.size)) return;
                                try {
                                    return lane.download_file(step.from, step.to, per_file);
                                } catch (const AppError& e) {
                                    if (e.detail().find("Permission denied") != std::string::npos)
                                        skip_on_open_failure(e, "Failed to open remote file: ");
                                    throw;
                                }
                            }
                            std::error_code ec;
                            fs::create_directories(step.to, ec);
                            if (ec)
                                throw AppError::ssh("Failed to create local directory: " + os_error_text(ec.value()));
                        });
}

}  // namespace k5
