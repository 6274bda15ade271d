#pragma once
// What a running transfer is handed, the same for SFTP and FTP, for files and folders.
#include <atomic>
#include <memory>
#include <stop_token>

#include "remote/transfer/transfer_progress.hpp"

namespace k5 {

struct TransferControl {
    // Where it reports its bytes (none: it runs unseen).
    ProgressFn progress{};
    // What tells it to stop: it then cleans up and throws TransferCancelled.
    std::stop_token stop{};
    // Continue a download from its "<local>.k5part", an upload from the remote file's size (files only).
    bool resume = false;
    // Set when a stop is a pause: what was copied stays where it is (a download's part, an upload's
    // remote file) for a resume, where a cancel removes it.
    std::shared_ptr<const std::atomic<bool>> pausing{};

    bool paused() const { return pausing && pausing->load(); }
};

}  // namespace k5
