#include "commands/profile_services.hpp"

#include <stdexcept>

namespace k5 {

const WorkspaceServices& services_of(const ActiveProfileData& profile) {
    const auto* services = dynamic_cast<const WorkspaceServices*>(profile.services.get());
    if (!services) throw std::logic_error("the profile was opened without its services");
    return *services;
}

}  // namespace k5
