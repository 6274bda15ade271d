#include "profile/active_profile.hpp"

#include <mutex>
#include <utility>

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
    std::shared_ptr<ActiveProfileData> previous;
    std::vector<ReleaseHook> hooks;
    {
        std::unique_lock lock(lock_);
        if (data_ == data) return;
        previous = std::exchange(data_, std::move(data));
        hooks = release_hooks_;
    }
    // Outside the lock: a hook may take locks of its own that are held while reading the holder.
    if (previous)
        for (const auto& hook : hooks) hook(previous);
}

void ActiveProfile::on_release(ReleaseHook hook) {
    std::unique_lock lock(lock_);
    release_hooks_.push_back(std::move(hook));
}

void ActiveProfile::clear() { set(nullptr); }

}  // namespace k5
