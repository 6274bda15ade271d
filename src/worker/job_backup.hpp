#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "inventory/folder_manager.hpp"
#include "inventory/full_backup.hpp"
#include "inventory/server_manager.hpp"
#include "worker/job_store.hpp"

namespace k5::worker {

// A profile's jobs travel in a full backup as "worker_jobs.json" beside the servers: every job as
// `worker_job_list` answers it, environment values in clear (the folder and its files are private).
inline constexpr const char* kJobsBackupFile = "worker_jobs.json";

// The file's text. Throws AppError (database, decryption).
std::string jobs_backup_text(const JobStore& jobs);

// The jobs of a backup folder, read and checked whole before anything is written; none when the file is missing
// (a backup made before jobs had one). Throws PlainError "Failed to read worker_jobs.json: ..." or
// "Failed to parse worker_jobs.json: ...".
std::vector<Job> read_jobs_backup(const std::filesystem::path& folder);

// Writes them under their ids, their targets following the servers and folders the restore mapped; a target
// the profile does not hold is left out. Throws AppError.
void restore_jobs_backup(const JobStore& store, std::vector<Job> jobs, const RestoredIds& ids,
                         const ServerManager& servers, const FolderManager& folders);

}  // namespace k5::worker
