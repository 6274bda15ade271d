#include <cstdint>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "commands/commands.hpp"
#include "local/local_files.hpp"
#include "local/local_shells.hpp"

namespace k5 {

namespace {
void add_shell(Dispatcher& d, const char* name, CommandBody body) { d.add({name, CommandMode::Task, std::move(body)}); }
// What writes to one shell takes effect in the order the page called.
void add_shell_write(Dispatcher& d, const char* name, CommandBody body) {
    d.add({name, CommandMode::Task, std::move(body), true, "sessionId"});
}
// The file commands keep no state.
void add_file(Dispatcher& d, const char* name, CommandBody body) {
    d.add({name, CommandMode::Task, std::move(body), false});
}
}  // namespace

void register_local_commands(Dispatcher& d) {
    add_shell(d, "local_shell_start", [](const CommandArgs&, CommandContext& ctx) {
        return Json(ctx.state().local_shells->start(ctx.events));
    });
    add_shell_write(d, "local_shell_input", [](const CommandArgs& a, CommandContext& ctx) {
        auto id = a.required<std::string>("sessionId");
        auto data = a.required<std::string>("data");
        // Answered once the shell has the bytes, without holding a worker while it does not read.
        auto& shells = *ctx.state().local_shells;
        CommandReply reply = ctx.answer_later();
        try {
            shells.input(id, std::move(data), [reply](std::optional<std::string> error) {
                error ? reply(false, Json(*error)) : reply(true, Json());
            });
        } catch (const std::exception& e) {
            reply(false, Json(std::string(e.what())));
        }
        return Json();
    });
    add_shell_write(d, "local_shell_resize", [](const CommandArgs& a, CommandContext& ctx) {
        auto id = a.required<std::string>("sessionId");
        auto cols = a.required<std::uint16_t>("cols");
        auto rows = a.required<std::uint16_t>("rows");
        ctx.state().local_shells->resize(id, cols, rows);
        return Json();
    });
    add_shell(d, "local_shell_stop", [](const CommandArgs& a, CommandContext& ctx) {
        ctx.state().local_shells->stop(a.required<std::string>("sessionId"));
        return Json();
    });

    add_file(d, "get_local_directory", [](const CommandArgs& a, CommandContext&) {
        Json out = Json::array();
        for (const auto& e : local_files::list_directory(a.path("path"))) out.push_back(to_json(e));
        return out;
    });
    add_file(d, "get_home_directory", [](const CommandArgs&, CommandContext&) {
        return Json(local_files::home_directory());
    });
    add_file(d, "read_local_file_bytes", [](const CommandArgs& a, CommandContext&) {
        return Json::binary(local_files::read_file(a.path("path")));
    });
    add_file(d, "write_local_file", [](const CommandArgs& a, CommandContext&) {
        auto path = a.path("path");
        auto content = a.required<std::vector<std::uint8_t>>("content");
        local_files::write_file(path, content);
        return Json();
    });
    add_file(d, "create_local_folder", [](const CommandArgs& a, CommandContext&) {
        local_files::create_folder(a.path("path"));
        return Json();
    });
    add_file(d, "rename_local_file", [](const CommandArgs& a, CommandContext&) {
        auto old_path = a.path("oldPath");
        auto new_path = a.path("newPath");
        local_files::rename_file(old_path, new_path);
        return Json();
    });
    add_file(d, "delete_local_file", [](const CommandArgs& a, CommandContext&) {
        local_files::delete_file(a.path("path"));
        return Json();
    });
    add_file(d, "delete_local_files", [](const CommandArgs& a, CommandContext&) {
        local_files::delete_paths(a.paths("paths"));
        return Json();
    });
}

}  // namespace k5
