#pragma once
#include <memory>

#include "profile/active_profile.hpp"

namespace k5 {

class ExternalEditor;
class FolderManager;
class InsightsCollector;
class ServerManager;
class SSHManager;
class TransferRegistry;

// The services an open profile carries for the commands. The app builds them when a profile is opened
// (app/profile_services.hpp); they live and end with the profile.
struct WorkspaceServices final : ProfileServices {
    std::shared_ptr<ServerManager> server_manager;  // on the pool and crypto_service
    std::shared_ptr<FolderManager> folder_manager;  // on the pool
    std::shared_ptr<SSHManager> ssh_manager;        // the live SSH sessions, on server_manager
    std::shared_ptr<ExternalEditor> external_editor;
    std::shared_ptr<InsightsCollector> insights_collector;  // on ssh_manager
    std::shared_ptr<TransferRegistry> transfers;            // the running SFTP and FTP transfers
};

// The services of `profile`; std::logic_error when it was opened without them.
const WorkspaceServices& services_of(const ActiveProfileData& profile);

}  // namespace k5
