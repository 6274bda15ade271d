#pragma once
#include <string>

#include "core/app_error.hpp"

namespace k5::sync {

// A sync object that must not be taken in (tampered, truncated, replayed, another key's, another format's).
// Nothing local changes when one is thrown.
class SyncRefused : public AppError {
public:
    // `incomplete`: the object may still be on its way (an upload cut short, retried under the same name), so
    // it is read again at the next sync.
    explicit SyncRefused(const std::string& why, bool incomplete = false)
        : AppError(ErrorKind::Validation, "Sync object refused: " + why), incomplete_(incomplete) {}
    bool incomplete() const { return incomplete_; }

private:
    bool incomplete_;
};

}  // namespace k5::sync
