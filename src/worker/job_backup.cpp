/*
 * Turns a profile's jobs into backup JSON and reads them back. Reading loads the whole file (up to
 * 64 MiB), requires valid UTF-8 and a JSON array, builds each job and checks it with
 * JobStore::check, and fails as a whole on the first bad record, so a broken file writes nothing.
 * Restoring maps each job's server and folder targets through the restore's id maps, drops targets
 * the profile does not hold, and hands the list to JobStore::restore.
 */
#include "worker/job_backup.hpp"

#include <set>

#include "core/app_error.hpp"
#include "core/file_io.hpp"
#include "core/utf8.hpp"

namespace k5::worker {

namespace {

constexpr std::uint64_t kFileLimit = 64ull << 20;

PlainError parse_failure(const std::string& why) {
    return PlainError(std::string("Failed to parse ") + kJobsBackupFile + ": " + why);
}

Job job_from(const Json& record) {
    // Any non-object element is reported as a bad array.
    if (!record.is_object()) throw parse_failure("expected an array of jobs");
    const auto id = record.find("id");
    if (id == record.end() || !id->is_string() || id->get<std::string>().empty())
        throw parse_failure("a job without an id");
    Job job;
    job.id = id->get<std::string>();
    // name and request are required: at() throws a Json exception for a missing key, which
    // read_jobs_backup turns into a parse failure; run counters and timestamps are not read from
    // the record.
    job.name = record.at("name").get<std::string>();
    job.request = decode_json<RunRequest>(record.at("request"));
    // An absent or null schedule leaves the job run by hand only; an absent "enabled" keeps the
    // default true.
    if (auto s = record.find("schedule"); s != record.end() && !s->is_null()) job.schedule = s->get<std::string>();
    if (auto e = record.find("enabled"); e != record.end()) job.enabled = e->get<bool>();
    return job;
}

// The ids a selection names, each as the restore mapped it, or as it is when the profile holds it.
std::vector<std::string> follow(const std::vector<std::string>& ids, const std::map<std::string, std::string>& mapped,
                                const std::set<std::string>& present) {
    // Order is kept: ids {a, b}, mapped {a→x}, present {x} gives {x}, because b is neither mapped
    // nor present.
    std::vector<std::string> out;
    for (const auto& id : ids) {
        auto it = mapped.find(id);
        const std::string& now = it == mapped.end() ? id : it->second;
        if (present.count(now)) out.push_back(now);
    }
    return out;
}

}  // namespace

std::string jobs_backup_text(const JobStore& jobs) {
    Json list = Json::array();
    for (const Job& job : jobs.list()) list.push_back(to_json(job));
    return list.dump(2);
}

std::vector<Job> read_jobs_backup(const std::filesystem::path& folder) {
    const auto file = folder / kJobsBackupFile;
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, reads as no jobs.
    if (!std::filesystem::exists(file, ec)) return {};
    std::string text;
    try {
        text = read_whole_file(file, kFileLimit);
    } catch (const FileReadError& e) {
        throw PlainError(std::string("Failed to read ") + kJobsBackupFile + ": " + e.what());
    }
    // Checked before parsing so bad bytes give this message rather than a JSON error.
    if (!is_valid_utf8(text)) throw parse_failure("stream did not contain valid UTF-8");
    std::vector<Job> out;
    try {
        const Json list = Json::parse(text);
        if (!list.is_array()) throw parse_failure("expected an array of jobs");
        for (const Json& record : list) {
            Job job = job_from(record);
            try {
                JobStore::check(job);
            } catch (const AppError& e) {
                throw parse_failure("job '" + job.name + "': " + e.detail());
            }
            out.push_back(std::move(job));
        }
    } catch (const Json::exception& e) {
        throw parse_failure(e.what());
    } catch (const DecodeError& e) {
        throw parse_failure(e.what());
    }
    return out;
}

void restore_jobs_backup(const JobStore& store, std::vector<Job> jobs, const RestoredIds& ids,
                         const ServerManager& servers, const FolderManager& folders) {
    // Returns early so an empty backup queries neither servers nor folders.
    if (jobs.empty()) return;
    std::set<std::string> server_ids, folder_ids;
    for (const auto& s : servers.list_servers()) server_ids.insert(s.id);
    for (const auto& f : folders.list_all_folders()) folder_ids.insert(f.id);
    for (Job& job : jobs) {
        auto& t = job.request.targets;
        t.server_ids = follow(t.server_ids, ids.servers, server_ids);
        t.folder_ids = follow(t.folder_ids, ids.folders, folder_ids);
    }
    store.restore(jobs);
}

}  // namespace k5::worker
