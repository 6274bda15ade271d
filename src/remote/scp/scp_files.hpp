#pragma once
// A session's files on a server that refuses the "sftp" subsystem: listings by a command on an exec
// channel (shell_listing.hpp), file contents with the SCP protocol (scp_protocol.hpp), and the other
// operations by mkdir, rm, rmdir, mv and touch, each path passed as an argument, never as shell text, and
// never where it could be read as an option. A listing holds at most 100,000 entries and takes at most 60 s,
// as over SFTP; a read for the editor takes at most 60 s.
//
// Downloads go to "<local>.k5part" first, like SFTP's; a cancelled or failed upload removes the remote file
// (scp has already replaced it). SCP cannot resume: a resumed transfer starts over. Folder transfers walk the
// tree first, then copy file by file; links to folders are not followed, and names that cannot travel (a
// line feed) or cannot be local file names are skipped and reported.
#include <chrono>
#include <memory>
#include <string>

#include "remote/transfer/listing_limits.hpp"
#include "remote/transfer/remote_files.hpp"

namespace k5 {

class SSHManager;

// What a listing may hold and take, and how long a whole-file read for the editor may take.
struct ScpLimits {
    std::size_t listing_entries = kListingEntryCap;
    std::chrono::milliseconds listing_time = kListingTime;
    std::chrono::milliseconds read_time{60'000};
};

class ScpFiles final : public RemoteFiles {
public:
    ScpFiles(std::shared_ptr<SSHManager> manager, std::string session_id, ScpLimits limits = {});

    const char* mode() const override { return "scp"; }
    std::shared_ptr<SshConnection> connection() override;
    std::vector<FileEntry> list(const std::string& dir) override;
    std::vector<RemoteNode> nodes(const std::string& dir) override;
    void download_file(const std::string& from, const std::string& to, const TransferControl& c) override;
    void upload_file(const std::string& from, const std::string& to, const TransferControl& c) override;
    std::vector<SkippedEntry> download_dir(const std::string& from, const std::string& to,
                                           const TransferControl& c) override;
    std::vector<SkippedEntry> upload_dir(const std::string& from, const std::string& to,
                                         const TransferControl& c) override;
    bool make_directory(const std::string& path) override;
    void remove_file(const std::string& path) override;
    void remove_directory(const std::string& path) override;
    std::uint64_t remove_tree(const std::string& path, bool dry_run) override;
    void rename(const std::string& from, const std::string& to) override;
    std::string read_file(const std::string& path, std::stop_token stop) override;
    void write_file(const std::string& path, const std::string& content) override;
    void set_modified(const std::string& path, std::int64_t mtime) override;
    // Every operation has an exec channel of its own already.
    std::shared_ptr<RemoteFiles> sibling() override {
        return std::make_shared<ScpFiles>(manager_, session_id_, limits_);
    }

private:
    // Runs the script with the arguments; AppError SSH "{step}: {its error output}" when it fails.
    std::string run(const char* step, const std::string& script, const std::vector<std::string>& args);

    std::shared_ptr<SSHManager> manager_;
    std::string session_id_;
    ScpLimits limits_;
};

}  // namespace k5
