#include <cstdint>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "remote/ftp/ftp_operations.hpp"
#include "remote/ftp/ftp_sessions.hpp"

namespace k5 {

namespace {

// The file commands work on a registered session alone; they do not look at the application state.
void add_session_command(Dispatcher& d, const char* name, CommandBody body) {
    d.add({name, CommandMode::Task, std::move(body), false});
}

Json file_list(const std::vector<ftp::FtpFile>& files) {
    Json out = Json::array();
    for (const auto& f : files) out.push_back(ftp::to_json(f));
    return out;
}

}  // namespace

void register_ftp_commands(Dispatcher& d) {
    add_session_command(d, "ftp_list_directory", [](const CommandArgs& a, CommandContext&) {
        auto session_id = a.required<std::string>("sessionId");
        auto path = a.required<std::string>("path");
        return file_list(ftp::ftp_list_directory(session_id, path));
    });
    add_session_command(d, "ftp_download_file", [](const CommandArgs& a, CommandContext&) {
        auto session_id = a.required<std::string>("sessionId");
        auto remote_path = a.required<std::string>("remotePath");
        std::string bytes = ftp::ftp_download_file(session_id, remote_path);
        return Json(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    });
    add_session_command(d, "ftp_upload_file", [](const CommandArgs& a, CommandContext&) {
        auto session_id = a.required<std::string>("sessionId");
        auto remote_path = a.required<std::string>("remotePath");
        auto content = a.required<std::vector<std::uint8_t>>("content");
        ftp::ftp_upload_file(session_id, remote_path, std::string(content.begin(), content.end()));
        return Json();
    });
    add_session_command(d, "ftp_delete_file", [](const CommandArgs& a, CommandContext&) {
        auto session_id = a.required<std::string>("sessionId");
        auto path = a.required<std::string>("path");
        ftp::ftp_delete_file(session_id, path);
        return Json();
    });
    add_session_command(d, "ftp_delete_directory", [](const CommandArgs& a, CommandContext&) {
        auto session_id = a.required<std::string>("sessionId");
        auto path = a.required<std::string>("path");
        ftp::ftp_delete_directory(session_id, path);
        return Json();
    });
    add_session_command(d, "ftp_create_directory", [](const CommandArgs& a, CommandContext&) {
        auto session_id = a.required<std::string>("sessionId");
        auto path = a.required<std::string>("path");
        ftp::ftp_create_directory(session_id, path);
        return Json();
    });
    add_session_command(d, "ftp_rename", [](const CommandArgs& a, CommandContext&) {
        auto session_id = a.required<std::string>("sessionId");
        auto from = a.required<std::string>("from");
        auto to = a.required<std::string>("to");
        ftp::ftp_rename(session_id, from, to);
        return Json();
    });
    add_session_command(d, "ftp_disconnect", [](const CommandArgs& a, CommandContext&) {
        ftp::FTP_SESSIONS.disconnect(a.required<std::string>("sessionId"));
        return Json();
    });
}

}  // namespace k5
