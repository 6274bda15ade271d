#pragma once
// The running transfers of a profile, by transfer id, so that one can be told to stop from another call.
//
// Contract:
// - A transfer registers under its id and the session it runs on, and holds its Registration for as long
//   as it runs; the registration's stop token is what its loops and waits watch.
// - cancel(id) and cancel_session(session) only request the stop; the transfer itself ends, cleans up and
//   answers "Transfer cancelled" (TransferCancelled). pause(id) requests it with the registration's
//   `pausing` flag set: the transfer keeps what it copied and answers "Transfer paused" (TransferPaused).
// - After close() (the profile is going away) every transfer still running is stopped and a new one is
//   stopped from its start.
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "core/app_error.hpp"

namespace k5 {

// What a transfer that was told to stop throws once it has stopped and cleaned up.
class TransferCancelled : public PlainError {
public:
    TransferCancelled() : PlainError("Transfer cancelled") {}

protected:
    explicit TransferCancelled(const char* text) : PlainError(text) {}
};

// A stop that was a pause: what was copied stays for a resume. Caught as TransferCancelled too.
class TransferPaused : public TransferCancelled {
public:
    TransferPaused() : TransferCancelled("Transfer paused") {}
};

class TransferRegistry : public std::enable_shared_from_this<TransferRegistry> {
public:
    // Ends the transfer's entry when dropped. Movable, not copyable.
    class Registration {
    public:
        Registration(Registration&& other) noexcept = default;
        Registration& operator=(Registration&&) = delete;
        Registration(const Registration&) = delete;
        ~Registration();
        std::stop_token token() const { return stop_.get_token(); }
        bool stop_requested() const { return stop_.stop_requested(); }
        // Set before the stop when the stop is a pause.
        std::shared_ptr<const std::atomic<bool>> pausing() const { return pausing_; }
        // Throws TransferCancelled when the stop was requested.
        void check() const;

    private:
        friend class TransferRegistry;
        Registration(std::shared_ptr<TransferRegistry> owner, std::string id, std::stop_source stop,
                     std::shared_ptr<std::atomic<bool>> pausing)
            : owner_(std::move(owner)), id_(std::move(id)), stop_(std::move(stop)), pausing_(std::move(pausing)) {}
        std::shared_ptr<TransferRegistry> owner_;
        std::string id_;
        std::stop_source stop_;
        std::shared_ptr<std::atomic<bool>> pausing_;
    };

    // Registers a running transfer. Throws AppError InvalidInput "Transfer already running: {id}" when a
    // transfer with that id is still running.
    Registration add(const std::string& transfer_id, const std::string& session_id);
    // True when a running transfer has that id; its stop is requested.
    bool cancel(const std::string& transfer_id);
    // True when a running transfer has that id; its stop is requested as a pause.
    bool pause(const std::string& transfer_id);
    // Stops every transfer running on the session; answers how many there were.
    std::size_t cancel_session(const std::string& session_id);
    // Stops every transfer and every one registered later.
    void close();
    std::size_t running() const;

private:
    struct Entry {
        std::string session_id;
        std::stop_source stop;
        std::shared_ptr<std::atomic<bool>> pausing;
    };
    void remove(const std::string& transfer_id, const std::stop_source& stop);

    mutable std::mutex lock_;
    std::map<std::string, Entry> entries_;
    bool closed_ = false;
};

}  // namespace k5
