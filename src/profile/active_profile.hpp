#pragma once
#include <functional>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace k5 {

struct ActiveProfileData;

// Holds the open profile, if any. Replacing or clearing only drops this reference.
class ActiveProfile {
public:
    // The open profile; throws AppError Authentication "No active profile" when none is open.
    std::shared_ptr<ActiveProfileData> get() const;
    std::shared_ptr<ActiveProfileData> try_get() const;
    void set(std::shared_ptr<ActiveProfileData> data);
    void clear();

    // Runs after the holder let go of a profile (replaced by another or cleared), with that profile;
    // for what must end with it, such as the FTP sessions opened under it.
    using ReleaseHook = std::function<void(const std::shared_ptr<ActiveProfileData>&)>;
    void on_release(ReleaseHook hook);

private:
    mutable std::shared_mutex lock_;
    std::shared_ptr<ActiveProfileData> data_;
    std::vector<ReleaseHook> release_hooks_;
};

}  // namespace k5
