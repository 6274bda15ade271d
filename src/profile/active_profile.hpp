#pragma once
#include <memory>
#include <shared_mutex>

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

private:
    mutable std::shared_mutex lock_;
    std::shared_ptr<ActiveProfileData> data_;
};

}  // namespace k5
