#include <string>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "core/app_error.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "worker/targets.hpp"
#include "worker/worker_runs.hpp"

namespace k5 {

namespace {

using worker::RunRequest;
using worker::WorkerRun;

std::vector<worker::Target> targets_of(const WorkspaceServices& s, const worker::TargetSelection& selection) {
    auto ssh = s.ssh_manager;
    return worker::resolve_targets(*s.server_manager, *s.folder_manager, selection,
                                   [&ssh](const std::string& id) { return ssh->login_obstacle(id); });
}

Json target_json(const worker::Target& t) {
    return {{"serverId", t.server_id},
            {"name", t.name},
            {"host", t.host},
            {"port", t.port},
            {"unreachable", t.unreachable.empty() ? Json(nullptr) : Json(t.unreachable)}};
}

Json run_json(const WorkerRun& run) {
    auto finished = run.finished_at_ms();
    return {{"runId", run.id()},
            {"label", run.origin().label},
            {"jobId", run.origin().job_id.empty() ? Json(nullptr) : Json(run.origin().job_id)},
            {"request", worker::to_json(run.request())},
            {"startedAt", run.started_at_ms()},
            {"finishedAt", finished ? Json(*finished) : Json(nullptr)},
            {"hosts", run.hosts_json()},
            {"summary", worker::to_json(run.summary())}};
}

Json start_run(const WorkspaceServices& s, RunRequest request, std::optional<SecretText> sudo_password,
               worker::RunOrigin origin) {
    worker::check_request(request);
    auto targets = targets_of(s, request.targets);
    return run_json(
        *s.worker_runs->start(std::move(request), std::move(targets), std::move(sudo_password), std::move(origin)));
}

// The hosts of an earlier run that did not end well, as a selection of their own.
RunRequest failed_again(const WorkerRun& run) {
    RunRequest request = run.request();
    request.targets = {};
    for (const auto& h : run.records())
        if (h.state == worker::HostState::Failed || h.state == worker::HostState::TimedOut ||
            h.state == worker::HostState::Unreachable)
            request.targets.server_ids.push_back(h.target.server_id);
    if (request.targets.server_ids.empty()) throw AppError::invalid_input("No host of that run failed");
    return request;
}

}  // namespace

void register_worker_commands(Dispatcher& d) {
    d.add("worker_resolve_targets", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto services = services_of(ctx);
              Json out = Json::array();
              for (const auto& t : targets_of(*services, a.required<worker::TargetSelection>("targets")))
                  out.push_back(target_json(t));
              return out;
          });
    d.add("worker_run_start", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        worker::RunOrigin origin{a.optional<std::string>("label").value_or(""), ""};
        return start_run(*services_of(ctx), a.required<RunRequest>("request"), a.optional<SecretText>("sudoPassword"),
                         std::move(origin));
    });
    d.add("worker_run_again", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        auto services = services_of(ctx);
        auto run = services->worker_runs->get(a.required<std::string>("runId"));
        return start_run(*services, failed_again(*run), a.optional<SecretText>("sudoPassword"), run->origin());
    });
    d.add("worker_run_status", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        return run_json(*services_of(ctx)->worker_runs->get(a.required<std::string>("runId")));
    });
    d.add("worker_run_output", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        auto run = services_of(ctx)->worker_runs->get(a.required<std::string>("runId"));
        auto out = run->host_output(a.required<std::size_t>("index"));
        if (!out) throw AppError::not_found("No such host in the run");
        return *out;
    });
    d.add("worker_run_cancel", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        services_of(ctx)->worker_runs->get(a.required<std::string>("runId"))->cancel();
        return Json(nullptr);
    });
}

}  // namespace k5
