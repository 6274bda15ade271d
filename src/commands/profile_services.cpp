/*
 * Implements the shutdown of an open profile's services and the getters that command bodies use to
 * reach the profile and those services. profile_of checks the command's declared access before it
 * touches the active profile. services_of(ctx) chains profile_of with the downcast of the
 * profile's services and returns a pointer that also keeps the profile alive.
 */
#include "commands/profile_services.hpp"

#include <stdexcept>

#include "commands/app_state.hpp"
#include "remote/console/console_sessions.hpp"
#include "remote/ftp/ftp_sessions.hpp"
#include "remote/port_forward/port_forwards.hpp"
#include "remote/queue/queue_copier.hpp"
#include "remote/queue/transfer_queue.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "remote/transfer/transfer_registry.hpp"
#include "sync/sync_service.hpp"
#include "worker/job_scheduler.hpp"
#include "worker/worker_runs.hpp"

namespace k5 {

// Each member is checked for null, so a set of services that was built only in part can still be
// closed.
void WorkspaceServices::close() {
    if (sync) sync->close();
    // The worker's runs are stopped on their hosts, the queue's runs paused, then the other transfers told
    // to stop, so they end as cancelled and clean up rather than fail.
    if (worker_scheduler) worker_scheduler->stop();
    if (worker_runs) worker_runs->close();
    if (transfer_queue) transfer_queue->close();
    if (queue_copier) queue_copier->close();
    if (transfers) transfers->close();
    if (port_forwards) port_forwards->close();
    if (consoles) consoles->close();
    if (ftp_sessions) ftp_sessions->close_all();
    if (ssh_manager) ssh_manager->close();
    if (stop_external_watches) stop_external_watches();
}

const WorkspaceServices& services_of(const ActiveProfileData& profile) {
    // Yields null both when the profile has no services and when they are of another
    // ProfileServices type.
    const auto* services = dynamic_cast<const WorkspaceServices*>(profile.services.get());
    if (!services) throw std::logic_error("the profile was opened without its services");
    return *services;
}

std::shared_ptr<ActiveProfileData> profile_of(const CommandContext& ctx) {
    if (ctx.access != StateAccess::Unlocked) throw std::logic_error("the command is not declared to read the profile");
    return ctx.state().active_profile->get_unlocked();
}

std::shared_ptr<const WorkspaceServices> services_of(const CommandContext& ctx) {
    auto profile = profile_of(ctx);
    const WorkspaceServices& services = services_of(*profile);
    // Aliasing constructor: the result points at the services but shares ownership of the profile,
    // so the profile cannot be released while the services are in use.
    return {std::move(profile), &services};
}

}  // namespace k5
