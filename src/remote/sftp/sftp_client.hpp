#pragma once
// One SFTP session on an extra session channel of an open SSH connection, and the file operations on it.
//
// Contract:
// - Every operation takes the client's lock first and keeps it to its end (upload_file opens and checks
//   its local source before), so the operations on one client run one after another, in the order in
//   which they asked (the lock is fair). Clients share nothing with each other.
// - Transfers keep many requests in flight per file, and still write, and report progress, in file order.
// - Failures are AppError of kind SSH, the step's message around the engine's text, e.g. "Failed to open
//   remote file: No such file: No such file"; local failures carry "{description} (os error {n})".
// - A file the operation opened is closed when it ends; on failure the target keeps what was written
//   (but see the transfers' own rules for cancels and local parts).
// - Usage for a one-file copy (the external editor):
//       auto client = create_sftp_session(*ssh_manager, session_id);   // remote/sftp/sftp_sessions.hpp
//       client->download_file("/etc/hosts", "/tmp/hosts");
//       client->upload_file("/tmp/hosts", "/etc/hosts");
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/file_entry.hpp"
#include "remote/sftp/fair_mutex.hpp"
#include "remote/sftp/sftp_session.hpp"
#include "remote/transfer/listing_limits.hpp"
#include "remote/transfer/remote_files.hpp"
#include "remote/transfer/transfer_control.hpp"
#include "remote/transfer/transfer_progress.hpp"

namespace k5 {

class SshConnection;

// A directory entry with the file type the walks need (S_IF* bits of the mode; 0 when unknown).
struct ListedEntry {
    FileEntry entry;
    std::uint32_t type = 0;
    bool link = false;       // the directory read named a symbolic link; `type` is its target's
    std::int64_t mtime = 0;  // seconds since the epoch (of a link: its target's); 0 when unknown
};

class SftpClient {
public:
    // Whole-file reads into memory stop here ("File too large").
    static constexpr std::uint64_t kTextFileCap = 64ull << 20;
    // What one listing may hold ("Directory listing exceeds 100,000 entries", "... exceeds 64 MiB"), and
    // how long it may take, the STAT round for links included: this many reply time-outs ("Directory listing
    // took longer than 60 s").
    static constexpr std::size_t kListingEntryCap = k5::kListingEntryCap;
    static constexpr std::size_t kListingByteCap = k5::kListingByteCap;
    static constexpr int kListingTimeouts = 6;

    // Opens a session channel on `connection`, starts its "sftp" subsystem and the version exchange.
    // Throws AppError SSH "Failed to open channel: {}", "Failed to request SFTP subsystem: {}" or
    // "Failed to create SFTP session: {}".
    static std::shared_ptr<SftpClient> open(SshConnection& connection,
                                            std::chrono::milliseconds reply_timeout = sftp::SftpSession::kReplyTimeout);
    explicit SftpClient(std::unique_ptr<sftp::SftpSession> session) : session_(std::move(session)) {}
    // Another client on the same connection, with a session (and a server process) of its own; the same
    // errors as open().
    std::shared_ptr<SftpClient> open_sibling();

    // Copies a remote file to a local path (no directories are made). The bytes go to "<local>.k5part",
    // which replaces the destination only once complete. With `resume`, a part left by an interrupted run
    // is continued (see download_start). A cancelled download removes its part; one cut off by the
    // connection keeps it for a resume; any other failure removes it.
    void download_file(const std::string& remote_path, const std::string& local_path,
                       const TransferControl& options = {});
    // Copies a local regular file to a remote path, creating or truncating it (with `resume`, continuing a
    // shorter remote file from its end; a longer one is refused); fsync when the server offers it, and the
    // close is awaited so a late write error is reported. A cancelled upload removes the remote file.
    void upload_file(const std::string& local_path, const std::string& remote_path,
                     const TransferControl& options = {});
    // Pieces of a file in order, and where they come from (a return of 0 ends the stream).
    using ByteSink = std::function<void(const std::uint8_t*, std::size_t)>;
    using ByteSource = std::function<std::size_t(std::uint8_t*, std::size_t)>;
    // Reads the remote file from `offset` to its end into `sink`, in order; answers its size. The stop ends
    // it with TransferCancelled; what `sink` throws passes through.
    std::uint64_t read_stream(const std::string& remote_path, std::uint64_t offset, const TransferControl& options,
                              const ByteSink& sink);
    // Writes `total` bytes from `source` to the remote file as upload_file does (resume, fsync, a cancel
    // removing it); `seek` is told first where the source must start.
    void write_stream(const std::string& remote_path, std::uint64_t total, const TransferControl& options,
                      const std::function<void(std::uint64_t)>& seek, const ByteSource& source);
    // The file's size; nullopt when there is no such file.
    std::optional<std::uint64_t> file_size(const std::string& remote_path);
    // The whole file as UTF-8 text, at most kTextFileCap bytes.
    std::string read_file(const std::string& path);
    // Creates or truncates the file and writes the text's bytes.
    void write_file(const std::string& path, const std::string& content);

    // The entries without "." and "..", directories first, then by lower-cased name; names and paths as
    // valid UTF-8 text. Names and attributes come from the directory read itself; only links (for their
    // target's type) and entries without a type are asked for with STAT, all at once.
    std::vector<FileEntry> list_dir(const std::string& dir);
    // True once the client's channel has ended: nothing more can be done on it.
    bool ended();
    // The same with each entry's file type, and names and paths exactly as the server gave them; with
    // `canonical`, also the directory's canonical form (as canonical() answers it), asked in the same round trip.
    std::vector<ListedEntry> list_dir_typed(const std::string& dir, std::string* canonical = nullptr);

    // True when made; false when a directory of that name was there already. Throws
    // "Failed to create directory: {}" otherwise.
    bool make_directory(const std::string& path);
    void remove_file(const std::string& path);
    void remove_directory(const std::string& path);
    // Sets the access and modification times to `mtime`.
    void set_modified(const std::string& path, std::int64_t mtime);
    // Small files uploaded whole with their times (RemoteFiles::upload_files): every OPEN out at once, then
    // every WRITE, fsync, CLOSE and SETSTAT, so the batch costs two round trips. Nothing resumes; a cancel
    // removes the files it had not finished, as upload_file's does.
    void upload_batch(const std::vector<FileUpload>& files, const TransferControl& options,
                      const std::function<void(std::size_t)>& done);
    // Removes the directory with everything in it (links themselves, never what they point to); answers
    // how many entries were inside. With `dry_run` only counts them.
    std::uint64_t remove_tree(const std::string& path, bool dry_run = false);
    void rename(const std::string& from, const std::string& to);
    // The canonical form of a path; the path itself when the server cannot say.
    std::string canonical(const std::string& path);

    sftp::Extensions extensions();

private:
    std::vector<ListedEntry> list_locked(const std::string& dir, std::string* canonical);

    FairMutex lock_;
    std::unique_ptr<sftp::SftpSession> session_;
};

}  // namespace k5
