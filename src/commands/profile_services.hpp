#pragma once
#include <functional>
#include <memory>

#include "core/dispatcher.hpp"
#include "profile/active_profile.hpp"

namespace k5 {

class ConsoleSessions;
class ExternalEditor;
class FileSessions;
class FolderSync;
class FolderManager;
class InsightsCollector;
class PortForwards;
class ServerManager;
class SSHManager;
class TransferRegistry;
class TransferQueue;
class QueueCopier;
namespace ftp {
class FtpSessions;
}
namespace worker {
class JobScheduler;
class JobStore;
class RunHistory;
class WorkerRuns;
}  // namespace worker
namespace sync {
class SyncService;
}

// The services an open profile carries for the commands, and the one home of its sessions of every kind.
// The app builds them, in the order of the members below, when a profile is opened
// (app/profile_services.hpp); close() ends them in the reverse order when the profile is let go.
struct WorkspaceServices final : ProfileServices {
    std::shared_ptr<ServerManager> server_manager;  // on the pool and crypto_service
    std::shared_ptr<FolderManager> folder_manager;  // on the pool
    std::shared_ptr<ExternalEditor> external_editor;
    std::shared_ptr<SSHManager> ssh_manager;                 // the live SSH sessions and their SFTP clients
    std::shared_ptr<FileSessions> file_sessions;             // each session's files, over SFTP or SCP
    std::shared_ptr<InsightsCollector> insights_collector;   // on ssh_manager
    std::shared_ptr<ftp::FtpSessions> ftp_sessions;          // each with its logged-in control connection
    std::shared_ptr<ConsoleSessions> consoles;               // telnet and serial terminals
    std::shared_ptr<PortForwards> port_forwards;             // the saved forwards and the running ones, on ssh_manager
    std::shared_ptr<TransferRegistry> transfers;             // the running SFTP and FTP transfers
    std::shared_ptr<QueueCopier> queue_copier;               // on ssh_manager and ftp_sessions
    std::shared_ptr<TransferQueue> transfer_queue;           // every transfer of the profile, run by queue_copier
    std::shared_ptr<worker::RunHistory> worker_history;      // the runs that ended
    std::shared_ptr<worker::JobStore> worker_jobs;           // runs saved by name
    std::shared_ptr<worker::WorkerRuns> worker_runs;         // commands run on many servers, on ssh_manager
    std::shared_ptr<worker::JobScheduler> worker_scheduler;  // starts the scheduled jobs on worker_runs
    std::shared_ptr<FolderSync> folder_sync;                 // folder comparisons and their plans
    std::shared_ptr<sync::SyncService> sync;                 // the profile's sync and its worker thread

    // Stops the external editor's file watches (they live in the app's one watcher).
    std::function<void()> stop_external_watches;

    // Ends every session: the sync (its waits on the back-end cut short), the worker's runs (cancelled on
    // their hosts), the queue's runs (paused, so they
    // continue after the next start), the running transfers (then, so they end as cancelled and clean up), the
    // forwards, the console sessions, the FTP sessions, the SSH sessions with their SFTP clients and output tasks, then
    // the external editor's watches. Idempotent; what a command still holds fails from then on with its own
    // closed-session text.
    void close() override;
};

// The services of `profile`; std::logic_error when it was opened without them.
const WorkspaceServices& services_of(const ActiveProfileData& profile);

// The open profile for a command registered StateAccess::Unlocked: the one getter command bodies use.
// Throws AppError Authentication "No active profile" / "Profile is locked"; std::logic_error for a
// command declared otherwise.
std::shared_ptr<ActiveProfileData> profile_of(const CommandContext& ctx);
// The services of that profile, holding the profile for as long as they are held.
std::shared_ptr<const WorkspaceServices> services_of(const CommandContext& ctx);

}  // namespace k5
