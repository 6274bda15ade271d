/*
 * Serves a session's files without SFTP. Each call opens exec channels of its own through the
 * session's connection. It either runs a short script whose paths travel as positional arguments,
 * or speaks SCP through scp_receive and scp_send. Listing output is counted while it streams, so
 * an oversized folder fails early, and is then parsed into RemoteNode values. Folder transfers go
 * to the shared tree walkers, with this object handling each file.
 */
#include "remote/scp/scp_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/app_error.hpp"
#include "core/file_io.hpp"
#include "core/os_error.hpp"
#include "core/time_text.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "remote/scp/exec_stream.hpp"
#include "remote/scp/scp_protocol.hpp"
#include "remote/scp/shell_listing.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "remote/transfer/listing_limits.hpp"
#include "remote/transfer/partial_file.hpp"
#include "remote/transfer/transfer_registry.hpp"
#include "remote/transfer/tree_copy.hpp"

namespace k5 {

namespace {

// Most bytes of a short command's output that run keeps; more makes run_exec throw.
constexpr std::size_t kAnswerCap = 1u << 20;
// Largest file read_file accepts (64 MiB), checked against the size in the control line before any
// byte arrives.
constexpr std::uint64_t kTextFileCap = 64ull << 20;

// A path as a command's operand: one that starts with "-" would be read as an option by the commands that
// take no "--" (find), so it goes as "./-name".
std::string operand(const std::string& path) { return path.starts_with('-') ? "./" + path : path; }

// The listing's output, its entries counted as they come (NUL-ended, or lines for `ls`, whose "total", "."
// and ".." are not entries) within the listing's limits.
std::string listing_output(ExecStream& s, const ScpLimits& limits) {
    std::string out;
    std::size_t ends = 0;
    char end_mark = 0;
    std::uint8_t buf[64u << 10];
    while (std::size_t n = s.read_some(buf, sizeof buf)) {
        const std::size_t from = out.size();
        out.append(reinterpret_cast<const char*>(buf), n);
        if (out.size() > kListingByteCap) throw AppError::ssh(listing_bytes_text());
        // The first line names the form: only the `ls` form (P) ends entries with line feeds, and
        // the others end them with NUL. Nothing is counted until that first line is complete.
        if (end_mark == 0 && out.find('\n') != std::string::npos) end_mark = out.starts_with("P\n") ? '\n' : '\0';
        if (end_mark != 0) ends += static_cast<std::size_t>(std::count(out.begin() + from, out.end(), end_mark));
        // The 4 spare ends cover lines that are not entries: with a limit of 100,000, the
        // 100,005th end throws. nodes checks the exact count after parsing.
        if (ends > limits.listing_entries + 4) throw AppError::ssh(listing_entries_text(limits.listing_entries));
    }
    return out;
}

std::string permissions_of(const RemoteNode& n) {
    if (n.kind == RemoteNode::Kind::Directory) return "drwxr-xr-x";
    if (n.kind == RemoteNode::Kind::Link) return "lrwxrwxrwx";
    return "-rw-r--r--";
}

}  // namespace

ScpFiles::ScpFiles(std::shared_ptr<SSHManager> manager, std::string session_id, ScpLimits limits)
    : manager_(std::move(manager)), session_id_(std::move(session_id)), limits_(limits) {}

std::shared_ptr<SshConnection> ScpFiles::connection() { return manager_->connection(session_id_); }

std::string ScpFiles::run(const char* step, const std::string& script, const std::vector<std::string>& args) {
    auto r = run_exec(*connection(), shell_script_line(script, args), kAnswerCap, step);
    // ok() needs a status of exactly 0, so a command for which the server reported no status also
    // fails.
    if (!r.ok()) throw AppError::ssh(std::string(step) + ": " + (r.errors.empty() ? "the command failed" : r.errors));
    return r.out;
}

std::vector<RemoteNode> ScpFiles::nodes(const std::string& dir) {
    ExecStream s(*connection(), shell_script_line(listing_script(), {operand(dir)}));
    // This limits the whole listing, not only each quiet gap, so a steady trickle of output still
    // ends.
    s.limit_time(limits_.listing_time, listing_time_text(limits_.listing_time));
    s.send_eof();
    std::string out = listing_output(s, limits_);
    auto status = s.finish();
    // The status is checked before parsing, so a failed cd (exit 2, no output) reports the error
    // output rather than "not a listing".
    if (!status || *status != 0)
        throw AppError::ssh("Failed to read directory: " + (s.errors().empty() ? "the listing failed" : s.errors()));
    auto nodes = parse_listing(out, dir);
    if (nodes.size() > limits_.listing_entries) throw AppError::ssh(listing_entries_text(limits_.listing_entries));
    return nodes;
}

std::vector<FileEntry> ScpFiles::list(const std::string& dir) {
    std::vector<FileEntry> entries;
    for (const auto& n : nodes(dir)) {
        FileEntry e;
        e.name = utf8_lossy(n.name);
        e.path = utf8_lossy(n.path);
        e.size = n.size;
        e.modified = format_file_time(n.mtime);
        // A link counts as a folder when what it leads to is one; a link that leads nowhere has
        // target Other and counts as a file.
        auto kind = n.kind == RemoteNode::Kind::Link ? n.target : n.kind;
        e.is_directory = kind == RemoteNode::Kind::Directory;
        e.permissions = permissions_of(n);
        entries.push_back(std::move(e));
    }
    sort_entries(entries);
    return entries;
}

void ScpFiles::download_file(const std::string& from, const std::string& to, const TransferControl& c) {
    PartialFile part(to);
    // SCP cannot resume, so writing starts at offset 0; commit runs only when scp_receive returned
    // without throwing.
    part.start_at(0);
    std::uint64_t total = 0, done = 0;
    scp_receive(
        *connection(), from, c.stop,
        [&](std::uint64_t size) {
            total = size;
            if (c.progress) c.progress(0, total);
        },
        [&](const std::uint8_t* p, std::size_t n) {
            part.append(p, n);
            done += n;
            if (c.progress) c.progress(done, total);
        });
    part.commit();
}

void ScpFiles::upload_file(const std::string& from, const std::string& to, const TransferControl& c) {
    // Opened non-blocking so a FIFO cannot hang the open; blocking mode is restored once fstat
    // shows a regular file.
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0)
        throw AppError::ssh("Failed to open local file: " + os_error_text(errno));
    if (!S_ISREG(st.st_mode)) throw AppError::ssh("Failed to open local file: not a regular file");
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
    auto source = [&](std::uint8_t* p, std::size_t n) -> std::size_t {
        for (;;) {
            // A read cut short by a signal is retried; 0 at end of file makes scp_send throw that
            // the file ended early.
            ssize_t r = ::read(in.get(), p, n);
            if (r >= 0) return static_cast<std::size_t>(r);
            if (errno != EINTR) throw AppError::ssh("Failed to read local file: " + os_error_text(errno));
        }
    };
    try {
        scp_send(*connection(), to, st.st_mode, static_cast<std::uint64_t>(st.st_size), c.stop, source, c.progress);
    } catch (...) {
        // scp has replaced the file by then: what it holds is only a part.
        try {
            // The cleanup's own failure is swallowed so the transfer's error is the one rethrown.
            run_exec(*connection(), shell_script_line("rm -f -- \"$1\"", {operand(to)}), kAnswerCap, "cleanup");
        } catch (const std::exception&) {
        }
        throw;
    }
}

std::vector<SkippedEntry> ScpFiles::download_dir(const std::string& from, const std::string& to,
                                                 const TransferControl& c) {
    return download_tree(*this, from, to, c);
}

std::vector<SkippedEntry> ScpFiles::upload_dir(const std::string& from, const std::string& to,
                                               const TransferControl& c) {
    return upload_tree(*this, from, to, c);
}

bool ScpFiles::make_directory(const std::string& path) {
    // "there" means a real folder (not a link to one) already exists, and the call answers false;
    // any other existing name makes mkdir fail.
    auto out = run("Failed to create directory",
                   "if [ -d \"$1\" ] && [ ! -L \"$1\" ]; then echo there; else mkdir -- \"$1\"; fi", {operand(path)});
    return out != "there\n";
}

void ScpFiles::remove_file(const std::string& path) { run("Failed to delete file", "rm -- \"$1\"", {operand(path)}); }

void ScpFiles::remove_directory(const std::string& path) {
    run("Failed to delete directory", "rmdir -- \"$1\"", {operand(path)});
}

std::uint64_t ScpFiles::remove_tree(const std::string& path, bool dry_run) {
    // One letter per entry, the folder itself included, so no name can upset the count; POSIX find only
    // (BusyBox has no -printf).
    std::string script = "find \"$1\" -exec sh -c 'for f do printf x; done' sh {} + || exit 1";
    if (!dry_run) script += "\nrm -rf -- \"$1\"";
    auto letters = run("Failed to delete directory", script, {operand(path)}).size();
    // One letter is printed per path, the folder included: a folder holding 3 entries prints 4
    // letters and answers 3. rm runs only when find succeeded.
    return letters == 0 ? 0 : letters - 1;
}

void ScpFiles::rename(const std::string& from, const std::string& to) {
    // [ -L ] also catches a dangling link that [ -e ] misses, so mv never replaces a name the
    // check found.
    auto out =
        run("Failed to rename", "if [ -e \"$2\" ] || [ -L \"$2\" ]; then echo exists; else mv -- \"$1\" \"$2\"; fi",
            {operand(from), operand(to)});
    if (out == "exists\n") throw AppError::ssh("A file or directory with that name already exists");
}

std::string ScpFiles::read_file(const std::string& path, std::stop_token stop) {
    std::string text;
    scp_receive(
        *connection(), path, std::move(stop),
        [&](std::uint64_t size) {
            // Throwing in start stops before any file byte is read; scp_receive then ends the
            // server's scp.
            if (size > kTextFileCap) throw AppError::ssh("File too large");
        },
        [&](const std::uint8_t* p, std::size_t n) { text.append(reinterpret_cast<const char*>(p), n); },
        limits_.read_time);
    if (!is_valid_utf8(text)) throw AppError::ssh("Failed to read file: stream did not contain valid UTF-8");
    return text;
}

void ScpFiles::write_file(const std::string& path, const std::string& content) {
    std::size_t at = 0;
    auto source = [&](std::uint8_t* p, std::size_t n) {
        std::size_t k = std::min(n, content.size() - at);
        std::copy_n(content.data() + at, k, p);
        at += k;
        return k;
    };
    scp_send(*connection(), path, 0644, content.size(), {}, source, {});
}

void ScpFiles::set_modified(const std::string& path, std::int64_t mtime) {
    // -c leaves a missing file uncreated and -m changes only the modification time; an mtime of
    // 1700000000 goes as "@1700000000".
    run("Failed to set modification time", "touch -c -m -d \"@$2\" -- \"$1\"", {operand(path), std::to_string(mtime)});
}

}  // namespace k5
