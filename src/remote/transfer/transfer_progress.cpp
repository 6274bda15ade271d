/*
 * Builds the transfer events. format_speed words a byte rate. TransferProgress turns a stream of
 * (bytes, total) calls into throttled "transfer-progress" events, with a speed measured since the
 * previous event it emitted. emit_transfer_complete sends the final status. Between calls, a
 * TransferProgress keeps the time and byte count of its last emitted event.
 */
#include "remote/transfer/transfer_progress.hpp"

#include <cstdio>
#include <limits>

#include "core/json.hpp"

namespace k5 {

std::string format_speed(std::uint64_t v) {
    if (v < 1024) return std::to_string(v) + " B/s";
    const char* unit = "KB/s";
    double d = static_cast<double>(v) / 1024.0;
    // The thresholds test the integer before dividing: 1,572,864 B/s is at least 1 << 20, so it
    // reads "1.50 MB/s".
    if (v >= (1ull << 30)) {
        unit = "GB/s";
        d = static_cast<double>(v) / 1073741824.0;
    } else if (v >= (1ull << 20)) {
        unit = "MB/s";
        d = static_cast<double>(v) / 1048576.0;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f %s", d, unit);
    return buf;
}

TransferProgress::TransferProgress(EventSink& events, std::string transfer_id, Now now)
    : events_(events), transfer_id_(std::move(transfer_id)), now_(std::move(now)), last_time_(now_()) {}

void TransferProgress::operator()(std::uint64_t bytes, std::uint64_t total) {
    Clock::time_point now = now_();
    double elapsed = std::chrono::duration<double>(now - last_time_).count();
    // Calls less than 0.1 s apart are dropped unless the bytes equal the total, so the call that
    // reaches the total is always emitted.
    if (bytes != total && elapsed < 0.1) return;
    std::uint64_t speed = 0;
    if (elapsed > 0) {
        // A byte count below the previous one counts as no progress, so the subtraction cannot
        // wrap.
        double per_second = static_cast<double>(bytes > last_bytes_ ? bytes - last_bytes_ : 0) / elapsed;
        // A rate at or past this bound becomes the largest uint64_t, because converting an
        // out-of-range double to an integer is undefined.
        speed = per_second >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                                     : static_cast<std::uint64_t>(per_second);
    }
    std::uint64_t progress = 0;
    // With an unknown total (0) the percentage stays 0. Otherwise 50 of 200 bytes gives 25.
    if (total != 0) {
        double p = static_cast<double>(bytes) / static_cast<double>(total) * 100.0;
        progress = p >= 4294967295.0 ? 4294967295ull : static_cast<std::uint64_t>(p);
    }
    events_.emit("transfer-progress", Json{{"bytes_transferred", bytes},
                                           {"progress", progress},
                                           {"speed", format_speed(speed)},
                                           {"total_bytes", total},
                                           {"transfer_id", transfer_id_}});
    // Only an emitted event moves the reference point, so the time of dropped calls adds to the
    // next event's interval.
    last_time_ = now;
    last_bytes_ = bytes;
}

void emit_transfer_complete(EventSink& events, const std::string& transfer_id, TransferStatus status,
                            const std::string& error) {
    static constexpr const char* kStatus[] = {"completed", "cancelled", "failed", "paused"};
    // kStatus is indexed by the enum's value, so its order must match the declaration order of
    // TransferStatus.
    Json payload{{"transfer_id", transfer_id}, {"status", kStatus[static_cast<int>(status)]}};
    // The error text goes out only for Failed; it is ignored for any other status.
    if (status == TransferStatus::Failed) payload["error"] = error;
    events.emit("transfer-complete", payload);
}

}  // namespace k5
