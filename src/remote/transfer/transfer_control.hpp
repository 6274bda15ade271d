#pragma once
// What a running transfer is handed, the same for SFTP and FTP, for files and folders.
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
};

}  // namespace k5
