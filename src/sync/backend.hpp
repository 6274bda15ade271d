#pragma once
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "sync/sync_error.hpp"

namespace k5::sync {

// Where a profile's sync objects live: a folder, a WebDAV collection or an S3 bucket. Every device writes
// objects of its own under fresh random names and never rewrites another's, so two devices writing at
// once never overwrite each other. put() asks not to replace an object of the same name (an atomic link in
// a folder, If-None-Match over HTTP, which some servers ignore); the only such object is the same batch
// sent before by a run that failed. Calls block on the peer, bounded in time; every failure is an
// AppError of kind Io whose text names the back-end's answer ("Sync back-end: ...").
class Backend {
public:
    virtual ~Backend() = default;
    // The names of the sync objects there (anything else is left alone and not listed).
    virtual std::vector<std::string> list() = 0;
    // Throws SyncRefused (never read again) for an object over kMaxObjectBytes, without reading more.
    virtual std::vector<std::uint8_t> get(const std::string& name) = 0;
    // An object of that name already there counts as stored (a retried upload); it may be replaced.
    virtual void put(const std::string& name, std::span<const std::uint8_t> bytes) = 0;
    virtual void remove(const std::string& name) = 0;
    // Reaches the back-end, makes its folder or collection if missing, and writes and removes a probe.
    virtual void check() = 0;
    // Calls waiting on the peer end early, as failures, once *flag is true (the profile is being closed).
    virtual void stop_when(const std::atomic<bool>* flag) { (void)flag; }
};

// Objects are small; anything larger than this on the back-end is not ours to read.
inline constexpr std::uint64_t kMaxObjectBytes = std::uint64_t{512} << 20;

inline AppError backend_error(const std::string& text) { return {ErrorKind::Io, "Sync back-end: " + text}; }

inline SyncRefused object_too_large() { return SyncRefused("it is larger than 512 MiB, which no sync object is"); }

}  // namespace k5::sync
