/*
 * Builds the services a profile runs on while it is open: managers over the profile's database
 * pool, SSH with host-key hooks, file, FTP, console and forward sessions, the transfer queue, the
 * worker and the sync service. The sync hooks are layered in order: the host-key hook sets
 * `merged` first, the page notice wraps it, and the forward reload wraps that. So after a merge,
 * forwards reload first, then synced host keys are recorded, then the page is told. Closures that
 * reach the SSH manager, the worker runs or the folder sync hold them weakly, so they fail or fall
 * back once the profile's services are gone.
 */
#include "app/profile_services.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "commands/profile_services.hpp"
#include "core/app_error.hpp"
#include "core/log.hpp"
#include "core/private_files.hpp"
#include "core/runtime.hpp"
#include "core/user_ssh_files.hpp"
#include "inventory/folder_manager.hpp"
#include "inventory/server_manager.hpp"
#include "local/external_editor.hpp"
#include "local/external_files.hpp"
#include "remote/console/console_sessions.hpp"
#include "remote/foldersync/folder_sync.hpp"
#include "remote/ftp/ftp_sessions.hpp"
#include "remote/insights/insights_collector.hpp"
#include "remote/port_forward/port_forwards.hpp"
#include "remote/queue/queue_copier.hpp"
#include "remote/queue/transfer_queue.hpp"
#include "remote/scp/file_sessions.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "remote/ssh/trusted_host_keys.hpp"
#include "remote/transfer/transfer_registry.hpp"
#include "sync/sync_service.hpp"
#include "worker/job_scheduler.hpp"
#include "worker/job_store.hpp"
#include "worker/run_history.hpp"
#include "worker/targets.hpp"
#include "worker/worker_runs.hpp"

namespace k5 {

namespace fs = std::filesystem;

namespace {

// A profile's events when the app has nobody to tell.
EventSink& quiet_events() {
    // Reports every event as undelivered. It is a function-local static, so one sink outlives
    // every profile whose hooks keep a reference to it.
    struct Quiet final : EventSink {
        bool emit(const std::string&, const Json&) override { return false; }
    };
    static Quiet sink;
    return sink;
}

// Wall-clock milliseconds since the epoch; handed to the job scheduler as its clock.
std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Host keys the user trusts go into the profile as well, so they sync; those synced from the user's other
// machines go into the app's known_hosts file, which connections check. Neither stops a connect or a sync.
void keep_host_keys_in_step(SshSettings& ssh, sync::ProfileSyncHooks& hooks, const std::shared_ptr<db::Pool>& pool) {
    // Both sync hooks below capture this store by value; the SSH hook captures the pool, which
    // stays alive as long as the hook does.
    const KnownHosts store(ssh.known_hosts_file);
    ssh.host_key_trusted = [pool](const TrustedHostKey& key) {
        // A failed write is only logged, so trusting a key never fails the connection that asked
        // for it.
        try {
            pool->transaction([&](db::Connection& tx) { keep_trusted_host_key(tx, key); });
        } catch (const std::exception& e) {
            log_err(std::string("A trusted host key was not kept in the profile: ") + e.what());
        }
    };
    // Given the sync's own transaction, this writes the keys already in the app's known_hosts
    // store into the profile.
    hooks.before_taking = [store](db::Connection& tx) { keep_stored_host_keys(tx, store); };
    // Looks only at changed records of kind "trusted_host_keys"; a merge without them does no
    // work.
    hooks.merged = [pool, store](const std::vector<sync::RecordKey>& changed) {
        std::vector<std::string> ids;
        for (const auto& key : changed)
            if (key.kind == "trusted_host_keys") ids.push_back(key.id);
        if (ids.empty()) return;
        try {
            // Uses a plain connection from the pool rather than a transaction, and logs a failure
            // instead of passing it up to the sync.
            record_kept_host_keys(*pool->acquire(), store, ids);
        } catch (const std::exception& e) {
            log_err(std::string("Synced host keys were not recorded: ") + e.what());
        }
    };
}

// Records a sync took in from another machine (in the background too) or a restore brought back: the page
// reloads what shows them, told the kinds that changed.
void tell_page_of_synced_changes(sync::ProfileSyncHooks& hooks, EventSink& events) {
    // Wraps the hook set before it and calls that hook first, so host keys are recorded before the
    // page hears of them. `events` is held by reference and must outlive the sync service.
    hooks.merged = [kept = std::move(hooks.merged), &events](const std::vector<sync::RecordKey>& changed) {
        if (kept) kept(changed);
        std::vector<std::string> kinds;
        for (const auto& key : changed)
            if (std::find(kinds.begin(), kinds.end(), key.kind) == kinds.end()) kinds.push_back(key.kind);
        // An empty change list sends no event.
        if (!kinds.empty()) events.emit("profile-sync-merged", {{"kinds", kinds}});
    };
}

// Forwards a sync took in from another machine show at once (before the page is told to list them again).
void reload_forwards_on_sync(sync::ProfileSyncHooks& hooks, const std::shared_ptr<PortForwards>& forwards) {
    // Reloads forwards before calling the earlier hooks, so when the page is told to list forwards
    // again it sees the synced ones. A weak reference keeps this hook from holding port forwards
    // alive, and a failed reload is logged while the earlier hooks still run.
    hooks.merged = [told = std::move(hooks.merged),
                    weak = std::weak_ptr<PortForwards>(forwards)](const std::vector<sync::RecordKey>& changed) {
        auto live = weak.lock();
        bool forwards_changed = std::any_of(changed.begin(), changed.end(),
                                            [](const sync::RecordKey& key) { return key.kind == "port_forwards"; });
        if (live && forwards_changed) {
            try {
                live->reload();
            } catch (const std::exception& e) {
                log_err(std::string("Synced port forwards were not loaded: ") + e.what());
            }
        }
        if (told) told(changed);
    };
}

// The worker: runs on connections of their own, opened as terminals' are, each kept in the history once
// it ends; the jobs, and the scheduler that starts them.
void add_worker(WorkspaceServices& s, const ActiveProfileData& profile, EventSink& events) {
    s.worker_history = std::make_shared<worker::RunHistory>(profile.database->pool, profile.crypto_service);
    s.worker_jobs = std::make_shared<worker::JobStore>(profile.database->pool, profile.crypto_service);
    // Opens the connection through the SSH manager only while it still exists; once the profile's
    // manager is gone, this throws an authentication error, "No active profile".
    auto open = [ssh = std::weak_ptr<SSHManager>(s.ssh_manager), &events](const std::string& server_id) {
        auto manager = ssh.lock();
        if (!manager) throw AppError::auth("No active profile");
        return manager->open_server_connection(server_id, events);
    };
    // Server and folder managers are held strongly, but SSH only weakly. `login_obstacle` lets
    // target resolution ask, for each server id, what stands in the way of logging in.
    auto resolve = [servers = s.server_manager, folders = s.folder_manager,
                    ssh = std::weak_ptr<SSHManager>(s.ssh_manager)](const worker::TargetSelection& selection) {
        auto manager = ssh.lock();
        if (!manager) throw AppError::auth("No active profile");
        return worker::resolve_targets(*servers, *folders, selection,
                                       [&manager](const std::string& id) { return manager->login_obstacle(id); });
    };
    // Every finished run is saved to the history through this callback.
    auto keep = [history = s.worker_history](const worker::WorkerRun& run) { history->save(run); };
    s.worker_runs = std::make_shared<worker::WorkerRuns>(events, std::move(open), std::move(resolve), std::move(keep));
    // A scheduled job starts as a normal run, carrying its name and id. It fails with "No active
    // profile" if the runs object is gone.
    auto start = [runs = std::weak_ptr<worker::WorkerRuns>(s.worker_runs)](const worker::Job& job) {
        auto live = runs.lock();
        if (!live) throw AppError::auth("No active profile");
        return live->start(job.request, std::nullopt, {job.name, job.id});
    };
    // A job the scheduler missed is reported to the page with its id, name and the time it was
    // due.
    auto missed = [&events](const worker::Job& job, std::int64_t at) {
        events.emit("worker-job-missed", {{"jobId", job.id}, {"name", job.name}, {"at", at}});
    };
    s.worker_scheduler =
        std::make_shared<worker::JobScheduler>(s.worker_jobs, std::move(start), std::move(missed), now_ms);
    // Starts only after the store, start and missed callbacks are all in place.
    s.worker_scheduler->run_in_background();
}

}  // namespace

std::shared_ptr<ProfileServices> build_profile_services(const ActiveProfileData& profile, const fs::path& app_data_dir,
                                                        const std::shared_ptr<FileWatcher>& file_watcher,
                                                        EventSink* events) {
    // Construction order matters: each service is built after those it takes, and the sync hooks
    // are moved into the sync service last.
    auto services = std::make_shared<WorkspaceServices>();
    services->server_manager = std::make_shared<ServerManager>(profile.database->pool, profile.crypto_service);
    services->folder_manager = std::make_shared<FolderManager>(profile.database->pool);

    fs::path temp_dir = app_data_dir / "external_editor_temp";
    std::error_code ec;
    // Uses symlink_status, so a symlink named like the directory counts as existing and is neither
    // followed nor replaced.
    if (fs::symlink_status(temp_dir, ec).type() == fs::file_type::not_found) {
        try {
            ensure_private_directory(temp_dir);  // copies of remote files are the user's alone
        } catch (const std::system_error& e) {
            // The system error's code becomes an io error, and its display text is rethrown as an
            // authentication error.
            throw AppError::auth(AppError::io(e.code().value()).display());
        }
    }
    services->external_editor = std::make_shared<ExternalEditor>(temp_dir, profile.database->pool);

    SshSettings ssh_settings;
    // Connections check the app's own file; the user's OpenSSH known_hosts is given alongside it.
    ssh_settings.known_hosts_file = app_data_dir / "known_hosts";  // one record of host keys for every profile
    ssh_settings.openssh_known_hosts_file = user_ssh_dir() / "known_hosts";
    sync::ProfileSyncHooks sync_hooks;
    keep_host_keys_in_step(ssh_settings, sync_hooks, profile.database->pool);
    // Without a sink, sync notices go to the quiet sink and are dropped.
    tell_page_of_synced_changes(sync_hooks, events ? *events : quiet_events());
    // The settings, including the trusted-key hook, move into the SSH manager here.
    services->ssh_manager = std::make_shared<SSHManager>(services->server_manager, std::move(ssh_settings));
    services->file_sessions = std::make_shared<FileSessions>(services->ssh_manager);
    services->insights_collector = std::make_shared<InsightsCollector>(services->ssh_manager);
    services->ftp_sessions = std::make_shared<ftp::FtpSessions>();
    services->consoles = std::make_shared<ConsoleSessions>();
    services->port_forwards = std::make_shared<PortForwards>(services->ssh_manager, profile.database->pool);
    services->transfers = std::make_shared<TransferRegistry>();
    // Queue copies stage their data under "transfer_staging" in the app data directory.
    auto copier = std::make_shared<QueueCopier>(services->server_manager, services->ssh_manager, services->ftp_sessions,
                                                app_data_dir / "transfer_staging");
    services->queue_copier = copier;
    // A sync entry runs again from its job through the folder sync, built after the queue it reports to.
    auto folder_sync = std::make_shared<std::weak_ptr<FolderSync>>();
    TransferQueue::Runner runner{
        [copier, folder_sync](const QueueEntry& e, const TransferControl& c, EventSink& events) {
            // An entry goes through the folder sync only when its origin is "sync", it has a job,
            // and the folder sync is still alive. Otherwise it runs as a plain copy, including
            // before the cell is filled.
            auto sync = e.origin == "sync" && !e.job.is_null() ? folder_sync->lock() : nullptr;
            sync ? sync->run_again(e, c, events) : copier->copy(e, c, events);
        },
        [copier](const QueueEntry& e, EventSink& events) { copier->discard(e, events); },
        [](std::function<void()> task) { return Runtime::shared().try_spawn(Lane::Peer, std::move(task)); },
        [copier](const QueueEntry& e, const std::string& failure) { return copier->dropped(e, failure); },
        [copier](const QueueEntry& e) { copier->forget(e); }};
    services->transfer_queue =
        std::make_shared<TransferQueue>(QueueStore(profile.database->pool, profile.crypto_service), std::move(runner));
    add_worker(*services, profile, events ? *events : quiet_events());
    services->folder_sync = std::make_shared<FolderSync>(services->ssh_manager, services->file_sessions,
                                                         services->transfers, services->transfer_queue);
    *folder_sync = services->folder_sync;
    // Must come after the port forwards exist and before the hooks are moved into the sync service
    // on the next line.
    reload_forwards_on_sync(sync_hooks, services->port_forwards);
    services->sync = std::make_shared<sync::SyncService>(profile.database->pool, profile.crypto_service,
                                                         sync::SyncTiming{}, std::move(sync_hooks));
    // Without a watcher, no stop action is set.
    if (file_watcher) {
        // Files opened in the external editor stop syncing with the profile they were opened under.
        services->stop_external_watches = [watcher = file_watcher, editor = services->external_editor] {
            stop_external_file_watches(*watcher, *editor);
        };
    }
    return services;
}

// Each time a profile opens, the holder calls this factory, which passes on the one watcher and
// event sink it captured.
std::shared_ptr<ActiveProfile> make_active_profile(std::shared_ptr<FileWatcher> file_watcher, EventSink* events) {
    return std::make_shared<ActiveProfile>([file_watcher = std::move(file_watcher), events](
                                               const ActiveProfileData& profile, const fs::path& app_data_dir) {
        return build_profile_services(profile, app_data_dir, file_watcher, events);
    });
}

}  // namespace k5
