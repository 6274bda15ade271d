#pragma once
// The events of user-started transfers: "transfer-progress" while one runs, "transfer-complete" at its end.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/event_sink.hpp"

namespace k5 {

// Bytes copied so far and the total size (0 when unknown); called after each chunk written, in order.
using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

// "{} B/s", "{:.2} KB/s", "{:.2} MB/s" or "{:.2} GB/s" by powers of 1,024, the unit chosen before dividing.
std::string format_speed(std::uint64_t bytes_per_second);

// Emits "transfer-progress" for one transfer: when the copy reaches the total exactly, or when at least
// 0.1 s have passed since the previous event (the first: since the reporter was built).
class TransferProgress {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    TransferProgress(EventSink& events, std::string transfer_id, Now now = &Clock::now);
    void operator()(std::uint64_t bytes, std::uint64_t total);

private:
    EventSink& events_;
    std::string transfer_id_;
    Now now_;
    Clock::time_point last_time_;
    std::uint64_t last_bytes_ = 0;
};

// How a transfer ended, as "transfer-complete" says it: "completed", "cancelled", "failed" or "paused".
enum class TransferStatus { Completed, Cancelled, Failed, Paused };

// "transfer-complete" with {"transfer_id": id, "status": ...}, and {"error": text} when it failed.
void emit_transfer_complete(EventSink& events, const std::string& transfer_id,
                            TransferStatus status = TransferStatus::Completed, const std::string& error = {});

}  // namespace k5
