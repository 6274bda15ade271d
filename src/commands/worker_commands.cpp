/*
 * Registers the worker commands in three groups: runs, saved jobs and run history, all reaching
 * the profile's worker services through services_of. A run starts from a request, from the failed
 * hosts of an earlier run, or from a saved job, and each run answer is built by run_json. The job
 * and history commands decode their arguments, call the store and answer JSON, with null for
 * commands that only act.
 */
#include <string>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "core/app_error.hpp"
#include "worker/job_store.hpp"
#include "worker/run_history.hpp"
#include "worker/worker_runs.hpp"

namespace k5 {

namespace {

using worker::RunRequest;
using worker::WorkerRun;

// An empty unreachable text and a missing label both go out as null, so each target always carries
// all six keys.
Json target_json(const worker::Target& t) {
    return {{"serverId", t.server_id},
            {"name", t.name},
            {"host", t.host},
            {"port", t.port},
            {"unreachable", t.unreachable.empty() ? Json(nullptr) : Json(t.unreachable)},
            {"label", t.label ? Json(*t.label) : Json(nullptr)}};
}

Json run_json(const WorkerRun& run) {
    // finishedAt is null while finished_at_ms() has no value, and an empty job id, as a run
    // started by hand has, becomes a null jobId.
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

// The hosts of an earlier run that did not end well, as a selection of their own.
RunRequest failed_again(const WorkerRun& run) {
    // Keeps the earlier request but empties its whole target selection, then names only hosts that
    // failed, timed out or were unreachable; with three hosts in states Failed, TimedOut and any
    // other, the new selection holds the first two server ids.
    RunRequest request = run.request();
    request.targets = {};
    for (const auto& h : run.records())
        if (h.state == worker::HostState::Failed || h.state == worker::HostState::TimedOut ||
            h.state == worker::HostState::Unreachable)
            request.targets.server_ids.push_back(h.target.server_id);
    // Refused here, so a run is never started with an empty selection.
    if (request.targets.server_ids.empty()) throw AppError::invalid_input("No host of that run failed");
    return request;
}

std::shared_ptr<worker::WorkerRun> run_of(CommandContext& ctx, const CommandArgs& a) {
    return services_of(ctx)->worker_runs->get(a.required<std::string>("runId"));
}

void add_run_commands(Dispatcher& d) {
    d.add(
        "worker_resolve_targets", CommandMode::Task, StateAccess::Unlocked,
        [](const CommandArgs& a, CommandContext& ctx) {
            Json out = Json::array();
            for (const auto& t : services_of(ctx)->worker_runs->resolve(a.required<worker::TargetSelection>("targets")))
                out.push_back(target_json(t));
            return out;
        });
    d.add("worker_run_start", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        // A run started by hand has an empty job id, which run_json turns into a null jobId; the
        // label defaults to empty.
        worker::RunOrigin origin{a.optional<std::string>("label").value_or(""), ""};
        return run_json(*services_of(ctx)->worker_runs->start(a.required<RunRequest>("request"),
                                                              a.optional<SecretText>("sudoPassword"), origin));
    });
    d.add("worker_run_again", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        auto run = run_of(ctx, a);
        // Reuses the earlier run's origin, so the new run keeps its label and job link.
        return run_json(*services_of(ctx)->worker_runs->start(failed_again(*run),
                                                              a.optional<SecretText>("sudoPassword"), run->origin()));
    });
    d.add("worker_run_status", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) { return run_json(*run_of(ctx, a)); });
    d.add("worker_run_output", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        // The index picks a host of the run; an index with no host answers NotFound instead of
        // output.
        auto out = run_of(ctx, a)->host_output(a.required<std::size_t>("index"));
        if (!out) throw AppError::not_found("No such host in the run");
        return *out;
    });
    d.add("worker_run_cancel", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        run_of(ctx, a)->cancel();
        return Json(nullptr);
    });
}

void add_job_commands(Dispatcher& d) {
    d.add("worker_job_list", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs&, CommandContext& ctx) {
        Json out = Json::array();
        for (const auto& job : services_of(ctx)->worker_jobs->list()) out.push_back(worker::to_json(job));
        return out;
    });
    d.add("worker_job_save", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        const auto& jobs = *services_of(ctx)->worker_jobs;
        auto id = a.optional<std::string>("id");
        auto name = a.required<std::string>("name");
        auto request = a.required<RunRequest>("request");
        auto schedule = a.optional<std::string>("schedule");
        // With an id the job is updated, without one a new job is created; both answer the job the
        // store returns.
        return worker::to_json(id ? jobs.update(*id, name, request, schedule) : jobs.create(name, request, schedule));
    });
    d.add("worker_job_delete", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        services_of(ctx)->worker_jobs->remove(a.required<std::string>("id"));
        return Json(nullptr);
    });
    d.add("worker_job_enable", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        const auto& jobs = *services_of(ctx)->worker_jobs;
        const auto id = a.required<std::string>("id");
        jobs.set_enabled(id, a.required<bool>("enabled"));
        // Read back after the change, so the answer shows the job as the store now holds it.
        return worker::to_json(jobs.get(id));
    });
    d.add("worker_job_run", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        auto services = services_of(ctx);
        auto job = services->worker_jobs->get(a.required<std::string>("id"));
        // The run takes the job's request and an origin of the job's name and id, so its answers
        // carry that jobId.
        auto run =
            services->worker_runs->start(job.request, a.optional<SecretText>("sudoPassword"), {job.name, job.id});
        // Recorded only after start returns, with the run's own start time; a start that throws
        // skips this step.
        services->worker_jobs->ran(job.id, run->started_at_ms());
        return run_json(*run);
    });
}

void add_history_commands(Dispatcher& d) {
    d.add("worker_history_list", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              // An absent or null query lists with an empty query string.
              return services_of(ctx)->worker_history->list(a.optional<std::string>("query").value_or(""));
          });
    d.add("worker_history_get", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              return services_of(ctx)->worker_history->get(a.required<std::string>("id"));
          });
    d.add("worker_history_export", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              const auto& history = *services_of(ctx)->worker_history;
              auto id = a.required<std::string>("id");
              auto format = a.required<std::string>("format");
              // json answers the stored record as text indented by two spaces, csv the store's CSV
              // text; any other format is refused.
              if (format == "json") return Json(history.get(id).dump(2));
              if (format == "csv") return Json(history.csv(id));
              throw AppError::invalid_input("Export as json or csv");
          });
    d.add("worker_history_delete", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              services_of(ctx)->worker_history->remove(a.required<std::string>("id"));
              return Json(nullptr);
          });
    d.add("worker_history_limit", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              const auto& history = *services_of(ctx)->worker_history;
              // Sets the limit only when mib is given, so the same command also reads the current
              // limit, which is always the answer.
              if (auto mib = a.optional<std::int64_t>("mib")) history.set_limit_mib(*mib);
              return Json(history.limit_mib());
          });
}

}  // namespace

void register_worker_commands(Dispatcher& d) {
    add_run_commands(d);
    add_job_commands(d);
    add_history_commands(d);
}

}  // namespace k5
