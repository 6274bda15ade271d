#include "profile/active_profile.hpp"

#include <mutex>

#include "core/app_error.hpp"

namespace k5 {

std::shared_ptr<ActiveProfileData> ActiveProfile::get() const {
    auto data = try_get();
    if (!data) throw AppError::auth("No active profile");
    return data;
}

std::shared_ptr<ActiveProfileData> ActiveProfile::try_get() const {
    std::shared_lock lock(lock_);
    return data_;
}

void ActiveProfile::set(std::shared_ptr<ActiveProfileData> data) {
    std::unique_lock lock(lock_);
    data_ = std::move(data);
}

void ActiveProfile::clear() { set(nullptr); }

}  // namespace k5
