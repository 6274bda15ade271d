#pragma once
#include <string>

#include "core/app_error.hpp"

namespace k5::sync {

// A sync object that must not be taken in (tampered, truncated, replayed, another key's, another format's).
// Nothing local changes when one is thrown.
class SyncRefused : public AppError {
public:
    explicit SyncRefused(const std::string& why) : AppError(ErrorKind::Validation, "Sync object refused: " + why) {}
};

}  // namespace k5::sync
