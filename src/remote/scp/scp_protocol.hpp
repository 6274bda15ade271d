#pragma once
// The SCP protocol as `scp -f` (source) and `scp -t` (sink) speak it on an exec channel: one control line per
// file ("C0644 12 name"), folder ("D0755 0 name", "E") or time ("T<mtime> 0 <atime> 0"), each answered with
// a 0 byte, or 1 (a warning) or 2 (fatal) followed by a message line.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "remote/scp/scp_record.hpp"
#include "remote/transfer/transfer_progress.hpp"

namespace k5 {

class SshConnection;

// Receives the remote file `path` with `scp -f`: `start` is told its size, then `sink` gets its bytes in
// order, all within `within` when given. Throws AppError SSH "{step}: {what the server said}" and
// TransferCancelled. A receive that stops early ends the server's scp too (some servers, Dropbear, leave it
// blocked on its output until logout once the channel is closed).
void scp_receive(SshConnection& connection, const std::string& path, std::stop_token stop,
                 const std::function<void(std::uint64_t size)>& start,
                 const std::function<void(const std::uint8_t*, std::size_t)>& sink,
                 std::optional<std::chrono::milliseconds> within = std::nullopt);

// Sends `size` bytes, read in turn from `source` (which fills the buffer it is given and answers how many it
// put there), to the remote file `path` with `scp -t`, which creates or replaces it.
void scp_send(SshConnection& connection, const std::string& path, std::uint32_t mode, std::uint64_t size,
              std::stop_token stop, const std::function<std::size_t(std::uint8_t*, std::size_t)>& source,
              const ProgressFn& progress);

}  // namespace k5
