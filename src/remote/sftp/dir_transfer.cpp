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
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void too_deep(const std::string& path) {
    throw AppError::ssh("Directory tree too deep: more than " + std::to_string(kMaxDepth) + " levels at " + path);
}

void skipped(const std::string& path, const char* why) { log_out("⏭️  [SFTP walk] Skipped " + path + ": " + why); }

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
        if (!is_valid_utf8(name)) continue;  // not representable as a remote path text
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

void check_stop(const TransferOptions& options) {
    if (options.stop.stop_requested()) throw TransferCancelled();
}

// Folder transfers copy this many files at once, each lane on an SFTP session of its own on the same
// connection (the client's own and private ones): a server serves one session's requests one after another,
// so the round trips of small files (and, on uploads, their fsyncs) overlap only across sessions.
constexpr std::size_t kLanes = 4;
// A file this big already fills the link with its own requests in flight; two of them at once would only
// share it, so such files go one after another (small ones still run beside them).
constexpr std::uint64_t kLoneFileSize = 1u << 20;

// What a lane does with one step on its client.
using StepRunner = std::function<void(SftpClient&, const TreeStep&, const TransferOptions&)>;

// The steps of a folder transfer shared out between lanes, in walk order: a directory is made before any
// step after it is handed out, and a big file is not handed out while another is under way. The first
// failure, or the stop, ends the handing out; files under way in other lanes finish (a stop ends them
// too). Progress counts over the whole tree, one report at a time.
class StepQueue {
public:
    StepQueue(const std::vector<TreeStep>& steps, const TransferOptions& options, std::size_t lanes)
        : steps_(steps), options_(options), under_way_(lanes, 0) {
        for (const auto& step : steps) total_ += step.size;
    }

    // Runs steps on `client` until none are left or the queue has stopped. Never throws: failures are kept.
    void work(SftpClient& client, std::size_t lane, const StepRunner& run) {
        TransferOptions per_file{{}, options_.stop, false};
        if (options_.progress) per_file.progress = [&](std::uint64_t done, std::uint64_t) { report(lane, done); };
        while (auto i = take()) {
            const TreeStep& step = steps_[*i];
            try {
                run(client, step, per_file);
                if (!step.is_dir) copied(lane, step.size);
            } catch (...) {
                fail(*i, std::current_exception());
                if (!step.is_dir) dropped(lane);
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
    void copied(std::size_t lane, std::uint64_t size) {
        std::lock_guard lock(progress_mu_);
        under_way_[lane] = 0;
        base_ += size;
        if (options_.progress) options_.progress(so_far(), total_);
    }
    void dropped(std::size_t lane) {
        std::lock_guard lock(progress_mu_);
        under_way_[lane] = 0;
    }
    void report(std::size_t lane, std::uint64_t done) {
        std::lock_guard lock(progress_mu_);
        under_way_[lane] = done;
        options_.progress(so_far(), total_);
    }
    std::uint64_t so_far() const {
        std::uint64_t sum = base_;
        for (auto n : under_way_) sum += n;
        return sum;
    }

    const std::vector<TreeStep>& steps_;
    const TransferOptions& options_;
    std::mutex mu_;  // guards what follows up to progress_mu_
    std::condition_variable cv_;
    std::size_t next_ = 0;
    bool making_dir_ = false;
    bool lone_under_way_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::size_t failed_at_ = 0;
    std::mutex progress_mu_;  // guards what follows; held while progress is reported
    std::uint64_t total_ = 0;
    std::uint64_t base_ = 0;                // the bytes of the files done
    std::vector<std::uint64_t> under_way_;  // per lane, of the file it copies
};

// Runs the steps on up to kLanes lanes: the client's own and sibling sessions opened beside it (fewer when
// the server allows fewer, or no thread is to be had).
void run_on_lanes(SftpClient& client, const std::vector<TreeStep>& steps, const TransferOptions& options,
                  const StepRunner& run) {
    auto files = static_cast<std::size_t>(
        std::count_if(steps.begin(), steps.end(), [](const TreeStep& s) { return !s.is_dir; }));
    std::size_t lanes = std::clamp<std::size_t>(files, 1, kLanes);
    StepQueue queue(steps, options, lanes);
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
}

std::vector<TreeStep> plan_upload(const std::string& local_dir, const std::string& remote_dir,
                                  const TransferOptions& options) {
    std::vector<TreeStep> steps;
    std::vector<LocalFrame> stack;
    auto enter = [&](const std::string& local, const std::string& remote, const struct stat& st) {
        if (static_cast<int>(stack.size()) > kMaxDepth) too_deep(local);
        check_stop(options);
        steps.push_back({local, remote, true, 0});
        stack.push_back({local, remote, st.st_dev, st.st_ino, local_names(local)});
    };
    struct stat root {};
    if (::stat(local_dir.c_str(), &root) != 0)
        throw AppError::ssh("Failed to read local directory: " + os_error_text(errno));
    enter(local_dir, remote_dir, root);
    while (!stack.empty()) {
        LocalFrame& f = stack.back();
        if (f.next == f.names.size()) {
            stack.pop_back();
            continue;
        }
        const std::string& name = f.names[f.next++];
        std::string local = (fs::path(f.local) / name).string();
        std::string remote = f.remote + "/" + name;
        struct stat st {};
        bool known = ::stat(local.c_str(), &st) == 0;  // follows links
        if (known && S_ISDIR(st.st_mode)) {
            bool loop = std::any_of(stack.begin(), stack.end(),
                                    [&](const LocalFrame& a) { return a.dev == st.st_dev && a.ino == st.st_ino; });
            if (loop) {
                skipped(local, "it leads back to a directory above it");
                continue;
            }
            enter(local, remote, st);
        } else if (known && !S_ISREG(st.st_mode)) {
            skipped(local, "not a regular file");
        } else {
            // An unreadable entry fails when its turn comes, with its own text.
            steps.push_back({local, remote, false, known ? static_cast<std::uint64_t>(st.st_size) : 0});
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
                                    const TransferOptions& options) {
    std::vector<TreeStep> steps;
    std::vector<RemoteFrame> stack;
    // A directory is listed with its canonical path in one round trip; one that leads back to a directory
    // above it is then passed over.
    auto enter = [&](const std::string& remote, const std::string& local) {
        if (static_cast<int>(stack.size()) > kMaxDepth) too_deep(remote);
        check_stop(options);
        std::string canonical;
        auto entries = client.list_dir_typed(remote, &canonical);
        if (std::any_of(stack.begin(), stack.end(), [&](const RemoteFrame& a) { return a.canonical == canonical; })) {
            skipped(remote, "it leads back to a directory above it");
            return;
        }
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
        const ListedEntry& e = f.entries[f.next++];
        const std::string& name = e.entry.name;
        if (!is_plain_entry_name(name)) {
            skipped(e.entry.path, "its name would lead outside the folder");
            continue;
        }
        std::string local = (fs::path(f.local) / name).string();
        std::string remote = e.entry.path;
        if (e.entry.is_directory) {
            enter(remote, local);
        } else if (e.type == 0 || e.type == 0100000u) {
            steps.push_back({remote, local, false, e.entry.size});
        } else {
            skipped(remote, "not a regular file");
        }
    }
    return steps;
}

}  // namespace

void upload_dir(SftpClient& client, const std::string& local_dir, const std::string& remote_dir,
                const TransferOptions& options) {
    run_on_lanes(client, plan_upload(local_dir, remote_dir, options), options,
                 [](SftpClient& lane, const TreeStep& step, const TransferOptions& per_file) {
                     if (step.is_dir)
                         lane.make_directory(step.to);
                     else
                         lane.upload_file(step.from, step.to, per_file);
                 });
}

void download_dir(SftpClient& client, const std::string& remote_dir, const std::string& local_dir,
                  const TransferOptions& options) {
    run_on_lanes(client, plan_download(client, remote_dir, local_dir, options), options,
                 [](SftpClient& lane, const TreeStep& step, const TransferOptions& per_file) {
                     if (!step.is_dir) return lane.download_file(step.from, step.to, per_file);
                     std::error_code ec;
                     fs::create_directories(step.to, ec);
                     if (ec) throw AppError::ssh("Failed to create local directory: " + os_error_text(ec.value()));
                 });
}

}  // namespace k5
