#pragma once
// The file operations of one remote session, whatever carries them: our SFTP engine, or, on a server that
// refuses the "sftp" subsystem, SCP and plain commands on exec channels. The file manager's commands,
// folder comparison and synchronisation all go through this.
//
// Errors are AppError SSH with the step's text ("Failed to open remote file: ..."); a stopped transfer
// throws TransferCancelled. Paths are the server's own text; they never become shell text.
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "core/file_entry.hpp"
#include "remote/transfer/skipped_entries.hpp"
#include "remote/transfer/transfer_control.hpp"

namespace k5 {

class SshConnection;

// A small local file to upload, and the modification time its copy keeps.
struct FileUpload {
    std::string from;
    std::string to;
    std::int64_t mtime = 0;
};

// One directory entry as the tree walks see it.
struct RemoteNode {
    enum class Kind { File, Directory, Link, Other };
    std::string name;
    std::string path;
    std::uint64_t size = 0;   // of a link: its target's, when it leads to a file
    std::int64_t mtime = 0;   // seconds since the epoch; of a link: its target's
    Kind kind = Kind::Other;  // Link for a symbolic link, whose `target` says what it leads to
    Kind target = Kind::Other;
};

class RemoteFiles {
public:
    virtual ~RemoteFiles() = default;
    // "sftp" or "scp".
    virtual const char* mode() const = 0;
    // The connection the files are reached through (for commands run beside the file operations).
    virtual std::shared_ptr<SshConnection> connection() = 0;

    // The file manager's listing: directories first, then by name.
    virtual std::vector<FileEntry> list(const std::string& dir) = 0;
    // Every entry of the directory with its kind, in no particular order.
    virtual std::vector<RemoteNode> nodes(const std::string& dir) = 0;

    virtual void download_file(const std::string& from, const std::string& to, const TransferControl& c) = 0;
    virtual void upload_file(const std::string& from, const std::string& to, const TransferControl& c) = 0;
    virtual std::vector<SkippedEntry> download_dir(const std::string& from, const std::string& to,
                                                   const TransferControl& c) = 0;
    virtual std::vector<SkippedEntry> upload_dir(const std::string& from, const std::string& to,
                                                 const TransferControl& c) = 0;

    // True when made; false when a directory of that name was there already.
    virtual bool make_directory(const std::string& path) = 0;
    virtual void remove_file(const std::string& path) = 0;
    virtual void remove_directory(const std::string& path) = 0;
    // Removes the directory with everything in it; answers how many entries were inside (only counts them
    // on a dry run).
    virtual std::uint64_t remove_tree(const std::string& path, bool dry_run) = 0;
    virtual void rename(const std::string& from, const std::string& to) = 0;
    // A whole file of at most 64 MiB as UTF-8 text, and the text written as a whole file. A read watches
    // `stop` where it can wait on the server (SCP mode) and then throws TransferCancelled.
    virtual std::string read_file(const std::string& path, std::stop_token stop) = 0;
    virtual void write_file(const std::string& path, const std::string& content) = 0;
    // Gives the file that modification time (a synchronised copy keeps its source's).
    virtual void set_modified(const std::string& path, std::int64_t mtime) = 0;
    // Small files (at most kBatchFile bytes each) uploaded with their times, as upload_file and
    // set_modified would one after another; `done` is told each file's index once it is complete. The
    // first failure ends it. Over SFTP a batch costs two round trips however many files it holds.
    static constexpr std::uint64_t kBatchFile = 64u << 10;
    virtual void upload_files(const std::vector<FileUpload>& files, const TransferControl& c,
                              const std::function<void(std::size_t)>& done) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            upload_file(files[i].from, files[i].to, c);
            set_modified(files[i].to, files[i].mtime);
            done(i);
        }
    }
    // The same files on a channel of their own, so that copies on both run at once (SFTP serves one
    // session's requests one after another); the same errors as opening the session's first one.
    virtual std::shared_ptr<RemoteFiles> sibling() = 0;
};

}  // namespace k5
