#include "remote/foldersync/sync_runner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/app_error.hpp"
#include "core/file_io.hpp"
#include "core/os_error.hpp"
#include "core/unique_fd.hpp"
#include "remote/foldersync/folder_tree.hpp"
#include "remote/transfer/partial_file.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

namespace fs = std::filesystem;

namespace {

void set_local_mtime(const std::string& path, std::int64_t mtime) {
    struct timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw AppError::ssh("Failed to set modification time: " + os_error_text(errno));
}

void copy_local(const std::string& from, const std::string& to, const TransferControl& c) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw AppError::ssh("Failed to open local file: " + from);
    PartialFile part(to);
    part.start_at(0);
    std::vector<std::uint8_t> buf(1u << 20);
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

// A private temporary file for a copy between two servers, removed when dropped.
struct Staging {
    std::string path;
    Staging() {
        std::string tmpl = "/tmp/k5-sync-XXXXXX";
        int fd = ::mkstemp(tmpl.data());
        if (fd < 0) throw AppError::ssh("Failed to create local file: " + os_error_text(errno));
        ::close(fd);
        path = tmpl;
    }
    ~Staging() { ::unlink(path.c_str()); }
};

void copy_file(const SyncSide& from, const SyncSide& to, const SyncAction& a, const TransferControl& c) {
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
        Staging staging;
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
    if (a.folder)
        fs::remove_all(path, ec);
    else
        fs::remove(path, ec);
    if (ec) throw AppError::ssh("Failed to delete local entry: " + ec.message());
}

}  // namespace

bool plain_relative_path(const std::string& path) {
    std::size_t start = 0;
    for (;;) {
        auto slash = path.find('/', start);
        if (!is_plain_entry_name(std::string_view(path).substr(start, slash - start))) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

SyncOutcome run_sync(const SyncSide& left, const SyncSide& right, const SyncPlan& plan, const TransferControl& c) {
    SyncOutcome out;
    std::uint64_t base = 0;
    if (c.progress) c.progress(0, plan.copy_bytes);
    for (const auto& a : plan.actions) {
        if (c.stop.stop_requested()) throw TransferCancelled();
        // A path the other side sent that would leave the folder is never acted on.
        if (!plain_relative_path(a.path)) throw AppError::ssh("Refused to synchronise an unsafe path: " + a.path);
        const SyncSide& target = a.to_right ? right : left;
        const SyncSide& source = a.to_right ? left : right;
        if (a.op == SyncAction::Op::MakeFolder) {
            make_folder(target, a.path);
            ++out.folders_made;
        } else if (a.op == SyncAction::Op::Delete) {
            remove_entry(target, a);
            ++out.deleted;
        } else {
            TransferControl per_file{{}, c.stop, false};
            if (c.progress)
                per_file.progress = [&](std::uint64_t d, std::uint64_t) { c.progress(base + d, plan.copy_bytes); };
            copy_file(source, target, a, per_file);
            base += a.size;
            out.bytes += a.size;
            ++out.copied;
        }
    }
    if (c.progress) c.progress(plan.copy_bytes, plan.copy_bytes);
    return out;
}

Json to_json(const SyncOutcome& o) {
    return {{"folders_made", o.folders_made}, {"copied", o.copied}, {"deleted", o.deleted}, {"bytes", o.bytes}};
}

}  // namespace k5
