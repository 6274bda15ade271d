/*
 * Runs a SyncPlan in phases. Every path is checked first. Folders are then made in plan order on
 * the calling thread. The copies are then shared out to CopyLanes, and deletes run only after
 * every lane has ended. copy_file picks a local copy, an upload, a download or a relay through a
 * StagingFile, depending on which sides have a RemoteFiles. A SyncLedger, when given, hears of
 * each action as it completes, from any lane, so its rest() holds what a later run still needs.
 */
#include "remote/foldersync/sync_runner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "core/app_error.hpp"
#include "core/file_io.hpp"
#include "core/os_error.hpp"
#include "core/unique_fd.hpp"
#include "remote/foldersync/folder_tree.hpp"
#include "remote/foldersync/staging_file.hpp"
#include "remote/transfer/lane_progress.hpp"
#include "remote/transfer/partial_file.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

namespace fs = std::filesystem;

namespace {

// Both access and modification time get the source's whole seconds with zero nanoseconds, matching
// the tree's second-resolution mtime.
void set_local_mtime(const std::string& path, std::int64_t mtime) {
    struct timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw AppError::ssh("Failed to set modification time: " + os_error_text(errno));
}

void copy_local(const std::string& from, const std::string& to, const TransferControl& c) {
    // O_NONBLOCK keeps open from waiting on a pipe. The S_ISREG check then turns away anything but
    // a regular file, and reads retry on EINTR and EAGAIN.
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw AppError::ssh("Failed to open local file: " + from);
    // Bytes are written through a PartialFile started at offset zero, and commit is called only
    // after read returns end of file, so a stop or read failure never reaches commit.
    PartialFile part(to);
    part.start_at(0);
    std::vector<std::uint8_t> buf(1u << 20);
    // The total comes from fstat and is reported with every chunk's running count.
    std::uint64_t done = 0, total = static_cast<std::uint64_t>(st.st_size);
    for (;;) {
        if (c.stop.stop_requested()) throw TransferCancelled();
        ssize_t n = ::read(in.get(), buf.data(), buf.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) throw AppError::ssh("Failed to read local file: " + os_error_text(errno));
        if (n == 0) break;
        part.append(buf.data(), static_cast<std::size_t>(n));
        done += static_cast<std::uint64_t>(n);
        if (c.progress) c.progress(done, total);
    }
    part.commit();
}

void copy_file(const SyncSide& from, const SyncSide& to, const SyncAction& a, const TransferControl& c) {
    // The branch follows which sides are remote. Every branch ends by giving the destination the
    // plan's source mtime, so the next comparison sees the pair as the same.
    std::string src = tree_path(from.root, a.path), dst = tree_path(to.root, a.path);
    if (!from.remote && !to.remote) {
        copy_local(src, dst, c);
        set_local_mtime(dst, a.mtime);
    } else if (!from.remote) {
        to.remote->upload_file(src, dst, c);
        to.remote->set_modified(dst, a.mtime);
    } else if (!to.remote) {
        from.remote->download_file(src, dst, c);
        set_local_mtime(dst, a.mtime);
    } else {
        // Between two servers the bytes pass through a private file here: half the progress each way.
        StagingFile staging;
        // Each half gets its own control with the same stop, and progress only when the caller has
        // some. The download maps to 0 to size/2 and the upload to size/2 to size. Example: a
        // 100-byte file half uploaded reads 50 + 50/2 = 75.
        TransferControl down{{}, c.stop, false}, up{{}, c.stop, false};
        if (c.progress) {
            down.progress = [&](std::uint64_t d, std::uint64_t) { c.progress(d / 2, a.size); };
            up.progress = [&](std::uint64_t d, std::uint64_t) { c.progress(a.size / 2 + d / 2, a.size); };
        }
        from.remote->download_file(src, staging.path, down);
        to.remote->upload_file(staging.path, dst, up);
        to.remote->set_modified(dst, a.mtime);
    }
}

void make_folder(const SyncSide& side, const std::string& rel) {
    std::string path = tree_path(side.root, rel);
    if (side.remote) {
        side.remote->make_directory(path);
        return;
    }
    std::error_code ec;
    // create_directory reports no error when the directory already exists, so running a plan again
    // after a stop does not fail here.
    fs::create_directory(path, ec);
    if (ec) throw AppError::ssh("Failed to create local directory: " + ec.message());
}

void remove_entry(const SyncSide& side, const SyncAction& a) {
    std::string path = tree_path(side.root, a.path);
    if (side.remote) {
        if (a.folder)
            side.remote->remove_tree(path, false);
        else
            side.remote->remove_file(path);
        return;
    }
    std::error_code ec;
    // A missing entry is not an error for fs::remove or fs::remove_all, so a delete that already
    // ran does not fail on a later run.
    if (a.folder)
        fs::remove_all(path, ec);
    else
        fs::remove(path, ec);
    if (ec) throw AppError::ssh("Failed to delete local entry: " + ec.message());
}

// The plan's copies shared out between up to kLanes lanes, each on channels of its own (siblings of the
// sides' remote files), since a server answers one session's requests one after another. Small uploads go
// out in batches (RemoteFiles::upload_files: two round trips a batch, however many files), a batch a lane's
// fair share of what is left, at most kBatch. The first failure, or the stop, ends the handing out; copies
// under way in other lanes are stopped too.
class CopyLanes {
public:
    // At most ten sessions is OpenSSH's default: with the terminal and the cached clients, eight lanes fit.
    static constexpr std::size_t kLanes = 8;
    // The cap on how many small uploads one take hands to a lane at once.
    static constexpr std::size_t kBatch = 32;

    // The copies point into the plan's own actions, which SyncLedger::done needs for its index.
    CopyLanes(std::vector<const SyncAction*> copies, std::uint64_t total, const TransferControl& c, SyncLedger* ledger)
        : copies_(std::move(copies)),
          c_(c),
          ledger_(ledger),
          relay_(c.stop, Halt{&halt_}),
          progress_(kLanes, total, c.progress) {}

    void run(const SyncSide& left, const SyncSide& right) {
        // There is one lane per copy, up to kLanes. With no copies lanes_ is 0, and lane 0 finds
        // nothing to take before take could divide by it.
        lanes_ = std::min(kLanes, copies_.size());
        {
            // The threads live in this block, so their jthread destructors join them all before
            // failure_ is read. Lane 0 runs on the calling thread with the caller's own sides; the
            // others use siblings made on their own threads.
            std::vector<std::jthread> threads;
            for (std::size_t i = 1; i < lanes_; ++i)
                threads.emplace_back([&, i] { lane(i, sibling_of(left), sibling_of(right)); });
            lane(0, left, right);
        }
        if (failure_) std::rethrow_exception(failure_);
    }
    std::uint64_t copied() const { return copied_; }

private:
    struct Halt {
        std::stop_source* s;
        void operator()() const { s->request_stop(); }
    };

    // A side for another lane; the lane's own sides when a sibling cannot be had (the lane then does nothing).
    static std::optional<SyncSide> sibling_of(const SyncSide& side) {
        // A local side needs no channel of its own and is shared as it is.
        if (!side.remote) return side;
        try {
            return SyncSide{side.root, side.remote->sibling()};
        } catch (const std::exception&) {
            // A failed sibling leaves that lane idle, and the other lanes take its share, because
            // copies are handed out one take at a time.
            return std::nullopt;
        }
    }

    // A small copy from this machine to a server, which may go in a batch.
    static bool batchable(const SyncAction& a, const SyncSide& left, const SyncSide& right) {
        const SyncSide& from = a.to_right ? left : right;
        const SyncSide& to = a.to_right ? right : left;
        // Only local-to-remote copies of at most RemoteFiles::kBatchFile bytes qualify. Downloads
        // and copies between servers always go one at a time.
        return !from.remote && to.remote && a.size <= RemoteFiles::kBatchFile;
    }

    // The next copies for a lane, [first, end): one, or a batch of small uploads the same way.
    std::pair<std::size_t, std::size_t> take(const SyncSide& left, const SyncSide& right) {
        std::lock_guard lock(mu_);
        // end starts one past first, or equal to it once every copy has been handed out, which
        // tells the lane to stop.
        std::size_t first = next_, end = std::min(next_ + 1, copies_.size());
        if (end > first && batchable(*copies_[first], left, right)) {
            // The batch is the remaining copies split over the lanes, rounded up and kept between
            // 1 and kBatch. With 8 lanes, 100 copies left gives (100 + 7) / 8 = 13, and 1000 left
            // gives 125, cut to 32.
            std::size_t share = std::clamp<std::size_t>((copies_.size() - first + lanes_ - 1) / lanes_, 1, kBatch);
            // A batch ends at the first copy that is too large, is not an upload, or goes the
            // other way, because one upload_files call targets one side.
            while (end < copies_.size() && end - first < share && batchable(*copies_[end], left, right) &&
                   copies_[end]->to_right == copies_[first]->to_right)
                ++end;
        }
        // next_ moves on under mu_, so no copy is handed to two lanes.
        next_ = end;
        return {first, end};
    }

    void lane(std::size_t n, const std::optional<SyncSide>& left, const std::optional<SyncSide>& right) {
        if (!left || !right) return;
        // Copies in this lane watch halt_ rather than the caller's stop. A failure in another lane
        // and the relayed stop both reach them through halt_.
        TransferControl per_file{{}, halt_.get_token(), false};
        if (c_.progress) per_file.progress = [&, n](std::uint64_t d, std::uint64_t) { progress_.at(n, d); };
        for (;;) {
            auto [first, end] = take(*left, *right);
            // The halt is checked after take, so copies taken as it comes stay undone and unmarked
            // in the ledger.
            if (first == end || halt_.stop_requested()) return;
            try {
                if (end - first > 1)
                    upload_batch(first, end, *left, *right, per_file, n);
                else
                    copy_one(*copies_[first], *left, *right, per_file, n);
            } catch (...) {
                std::lock_guard lock(mu_);
                if (!failure_) failure_ = std::current_exception();
                halt_.request_stop();
                return;
            }
        }
    }

    void copy_one(const SyncAction& a, const SyncSide& left, const SyncSide& right, const TransferControl& c,
                  std::size_t n) {
        copy_file(a.to_right ? left : right, a.to_right ? right : left, a, c);
        finished(a, n);
    }

    void upload_batch(std::size_t first, std::size_t end, const SyncSide& left, const SyncSide& right,
                      const TransferControl& c, std::size_t n) {
        bool to_right = copies_[first]->to_right;
        const SyncSide& from = to_right ? left : right;
        const SyncSide& to = to_right ? right : left;
        std::vector<FileUpload> files;
        for (std::size_t i = first; i < end; ++i)
            files.push_back(
                {tree_path(from.root, copies_[i]->path), tree_path(to.root, copies_[i]->path), copies_[i]->mtime});
        // upload_files reports each finished file by its index k within the batch, so the matching
        // action is counted from first.
        to.remote->upload_files(files, c, [&](std::size_t k) { finished(*copies_[first + k], n); });
    }

    void finished(const SyncAction& a, std::size_t n) {
        // The ledger has its own lock; copied_ is counted under mu_ and the lane progress is
        // updated after it.
        if (ledger_) ledger_->done(a);
        {
            std::lock_guard lock(mu_);
            ++copied_;
        }
        progress_.done(n, a.size);
    }

    std::vector<const SyncAction*> copies_;
    // Held by reference, so the caller's control must outlive the lanes.
    const TransferControl& c_;
    SyncLedger* ledger_;
    std::stop_source halt_;
    // Declared after halt_, so it is built after and destroyed before the source it stops; a stop
    // on the caller's token requests halt_.
    std::stop_callback<Halt> relay_;
    std::size_t lanes_ = 0;
    std::mutex mu_;
    std::size_t next_ = 0;      // under mu_
    std::uint64_t copied_ = 0;  // under mu_
    // Set under mu_ by the first failing lane and read only after every thread has been joined.
    std::exception_ptr failure_;
    LaneProgress progress_;
};

}  // namespace

// Each '/'-separated part, the last one and any empty one included, goes to is_plain_entry_name.
// "a/b.txt" checks "a" and "b.txt", while "a//b" and "/a" each check an empty part. When slash is
// npos, substr takes the rest of the string.
bool plain_relative_path(const std::string& path) {
    std::size_t start = 0;
    for (;;) {
        auto slash = path.find('/', start);
        if (!is_plain_entry_name(std::string_view(path).substr(start, slash - start))) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

void SyncLedger::done(const SyncAction& a) {
    std::lock_guard lock(mu_);
    // The index is the action's offset in plan_.actions, so `a` must be an element of that very
    // vector, not a copy of one; run_sync and CopyLanes pass references into it.
    done_[static_cast<std::size_t>(&a - plan_.actions.data())] = true;
}

SyncPlan SyncLedger::rest() const {
    std::lock_guard lock(mu_);
    SyncPlan out;
    // Undone actions come out in plan order, and copy_bytes is summed from the remaining copies
    // only, so a later run's progress total matches what is left.
    for (std::size_t i = 0; i < done_.size(); ++i) {
        if (done_[i]) continue;
        out.actions.push_back(plan_.actions[i]);
        if (out.actions.back().op == SyncAction::Op::Copy) out.copy_bytes += out.actions.back().size;
    }
    return out;
}

SyncOutcome run_sync(const SyncSide& left, const SyncSide& right, const SyncPlan& plan, const TransferControl& c,
                     SyncLedger* ledger) {
    SyncOutcome out;
    // Progress starts at zero against all the planned copy bytes. Every path is checked before any
    // action, so one bad path leaves both sides untouched.
    if (c.progress) c.progress(0, plan.copy_bytes);
    // A path the other side sent that would leave the folder is never acted on.
    for (const auto& a : plan.actions)
        if (!plain_relative_path(a.path)) throw AppError::ssh("Refused to synchronise an unsafe path: " + a.path);
    std::vector<const SyncAction*> copies;
    // Folders are made in plan order, before any copy, so each copy's parent folder exists. Copies
    // are only gathered here, and out.bytes sums their planned sizes.
    for (const auto& a : plan.actions) {
        if (c.stop.stop_requested()) throw TransferCancelled();
        if (a.op == SyncAction::Op::MakeFolder) {
            make_folder(a.to_right ? right : left, a.path);
            if (ledger) ledger->done(a);
            ++out.folders_made;
        } else if (a.op == SyncAction::Op::Copy) {
            copies.push_back(&a);
            out.bytes += a.size;
        }
    }
    CopyLanes lanes(std::move(copies), plan.copy_bytes, c, ledger);
    try {
        lanes.run(left, right);
    } catch (...) {
        // A failure that comes once the stop is requested is reported as TransferCancelled,
        // because a copy cut short by the stop would otherwise surface as its own error.
        if (c.stop.stop_requested()) throw TransferCancelled();
        throw;
    }
    // Stopped lanes hand out no more copies and end quietly: the run stops here, not as if it were done.
    if (c.stop.stop_requested()) throw TransferCancelled();
    out.copied = lanes.copied();
    // Deletes run last, one at a time on this thread and in plan order, and only after every copy
    // has succeeded.
    for (const auto& a : plan.actions) {
        if (a.op != SyncAction::Op::Delete) continue;
        if (c.stop.stop_requested()) throw TransferCancelled();
        remove_entry(a.to_right ? right : left, a);
        if (ledger) ledger->done(a);
        ++out.deleted;
    }
    // Full progress is reported only when the run reaches its end.
    if (c.progress) c.progress(plan.copy_bytes, plan.copy_bytes);
    return out;
}

Json to_json(const SyncOutcome& o) {
    return {{"folders_made", o.folders_made}, {"copied", o.copied}, {"deleted", o.deleted}, {"bytes", o.bytes}};
}

}  // namespace k5
