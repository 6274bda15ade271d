#include <cstdint>
#include <string>
#include <vector>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "inventory/server_manager.hpp"
#include "remote/ftp/ftp_operations.hpp"
#include "remote/ftp/ftp_sessions.hpp"

namespace k5 {

namespace {

Json file_list(const std::vector<ftp::FtpFile>& files) {
    Json out = Json::array();
    for (const auto& f : files) out.push_back(ftp::to_json(f));
    return out;
}

}  // namespace

// Besides ftp_connect, the commands work on a registered session alone and never look at the state.
void register_ftp_commands(Dispatcher& d) {
    d.add("ftp_connect", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
        auto session_id = a.required<std::string>("sessionId");
        auto server_id = a.required<std::string>("serverId");
        auto profile = ctx.state().active_profile->get_unlocked();
        const ServerManager& servers = *services_of(*profile).server_manager;
        Server server = servers.get_server(server_id);
        ServerCredentials credentials = servers.get_credentials(server_id);
        if (!credentials.password) throw PlainError("Password is required for FTP connection");
        ftp::FtpLogin login{server.host,
                            server.port,
                            server.username,
                            std::move(*credentials.password),
                            server.protocol,
                            server.use_passive_mode};
        ftp::FtpSessionOwner owner{ctx.state().active_profile, profile};
        ftp::connect_ftp_session(session_id, login, &owner);
        return Json();
    });
    d.add("ftp_list_directory", CommandMode::Task, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        auto session_id = a.required<std::string>("sessionId");
        auto path = a.required<std::string>("path");
        return file_list(ftp::ftp_list_directory(session_id, path));
    });
    d.add("ftp_download_file", CommandMode::Task, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        auto session_id = a.required<std::string>("sessionId");
        auto remote_path = a.required<std::string>("remotePath");
        std::string bytes = ftp::ftp_download_file(session_id, remote_path);
        return Json(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    });
    d.add("ftp_upload_file", CommandMode::Task, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        auto session_id = a.required<std::string>("sessionId");
        auto remote_path = a.required<std::string>("remotePath");
        auto content = a.required<std::vector<std::uint8_t>>("content");
        ftp::ftp_upload_file(session_id, remote_path, std::string(content.begin(), content.end()));
        return Json();
    });
    d.add("ftp_delete_file", CommandMode::Task, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        auto session_id = a.required<std::string>("sessionId");
        auto path = a.required<std::string>("path");
        ftp::ftp_delete_file(session_id, path);
        return Json();
    });
    d.add("ftp_delete_directory", CommandMode::Task, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        auto session_id = a.required<std::string>("sessionId");
        auto path = a.required<std::string>("path");
        ftp::ftp_delete_directory(session_id, path);
        return Json();
    });
    d.add("ftp_create_directory", CommandMode::Task, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        auto session_id = a.required<std::string>("sessionId");
        auto path = a.required<std::string>("path");
        ftp::ftp_create_directory(session_id, path);
        return Json();
    });
    d.add("ftp_rename", CommandMode::Task, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        auto session_id = a.required<std::string>("sessionId");
        auto from = a.required<std::string>("from");
        auto to = a.required<std::string>("to");
        ftp::ftp_rename(session_id, from, to);
        return Json();
    });
    d.add("ftp_disconnect", CommandMode::Task, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        ftp::FTP_SESSIONS.disconnect(a.required<std::string>("sessionId"));
        return Json();
    });
}

}  // namespace k5
