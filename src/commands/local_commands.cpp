/*
 * Registers two kinds of commands. The local shell commands act on the app state's local_shells.
 * The local file commands call local_files and are registered with StateAccess::None. Input,
 * resize and visibility changes for a shell carry CallOrder on sessionId, so calls for one session
 * run in the order they were made. Shell input answers later, through a CommandReply, once the
 * shell has taken the bytes.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "local/local_files.hpp"
#include "local/local_shells.hpp"

namespace k5 {

namespace {

// Answered once the shell has the bytes, without holding a worker while it does not read.
Json shell_input(const CommandArgs& a, CommandContext& ctx) {
    auto id = a.required<std::string>("sessionId");
    auto data = a.required<std::string>("data");
    auto& shells = *ctx.state().local_shells;
    // After answer_later, the result is whatever reply carries; the empty Json returned at the end
    // is not the answer.
    CommandReply reply = ctx.answer_later();
    try {
        shells.input(id, std::move(data), [reply](std::optional<std::string> error) {
            // An error message from the shell answers with failure and that message; otherwise the
            // answer is success with empty Json.
            error ? reply(false, Json(*error)) : reply(true, Json());
        });
    } catch (const std::exception& e) {
        // If input throws before taking the bytes, the failure is sent through the same reply,
        // with the exception's message.
        reply(false, Json(std::string(e.what())));
    }
    return Json();
}

}  // namespace

void register_local_commands(Dispatcher& d) {
    d.add("local_shell_start", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
        // The directory is optional and is passed through as given; the shell's events are sent
        // through ctx.events.
        return Json(ctx.state().local_shells->start(ctx.events, a.optional_path("directory")));
    });
    d.add("local_shell_directory", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
        return Json(ctx.state().local_shells->directory(a.required<std::string>("sessionId")));
    });
    // What writes to one shell takes effect in the order the page called.
    d.add("local_shell_input", CommandMode::Task, shell_input, CallOrder{"sessionId"});
    d.add(
        "local_shell_resize", CommandMode::Task,
        [](const CommandArgs& a, CommandContext& ctx) {
            auto id = a.required<std::string>("sessionId");
            auto cols = a.required<std::uint16_t>("cols");
            auto rows = a.required<std::uint16_t>("rows");
            ctx.state().local_shells->resize(id, cols, rows);
            return Json();
        },
        CallOrder{"sessionId"});
    d.add(
        "local_shell_visible", CommandMode::Task,
        [](const CommandArgs& a, CommandContext& ctx) {
            auto id = a.required<std::string>("sessionId");
            ctx.state().local_shells->set_visible(id, a.required<bool>("visible"));
            return Json();
        },
        CallOrder{"sessionId"});
    // Unlike input, resize and visibility, stop is registered without CallOrder.
    d.add("local_shell_stop", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
        ctx.state().local_shells->stop(a.required<std::string>("sessionId"));
        return Json();
    });

    // The file commands keep no state.
    d.add("get_local_directory", CommandMode::Task, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        Json out = Json::array();
        // Each directory entry is serialised with to_json, in the order list_directory gives.
        for (const auto& e : local_files::list_directory(a.path("path"))) out.push_back(to_json(e));
        return out;
    });
    d.add("get_home_directory", CommandMode::Task, StateAccess::None,
          [](const CommandArgs&, CommandContext&) { return Json(local_files::home_directory()); });
    d.add("read_local_file_bytes", CommandMode::Task, StateAccess::None,
          [](const CommandArgs& a, CommandContext&) { return Json::binary(local_files::read_file(a.path("path"))); });
    d.add("write_local_file", CommandMode::Task, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        auto path = a.path("path");
        // The content must arrive as a byte array, and it is written as given.
        auto content = a.required<std::vector<std::uint8_t>>("content");
        local_files::write_file(path, content);
        return Json();
    });
    d.add("create_local_folder", CommandMode::Task, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        local_files::create_folder(a.path("path"));
        return Json();
    });
    d.add("rename_local_file", CommandMode::Task, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        auto old_path = a.path("oldPath");
        auto new_path = a.path("newPath");
        local_files::rename_file(old_path, new_path);
        return Json();
    });
    d.add("delete_local_file", CommandMode::Task, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        local_files::delete_file(a.path("path"));
        return Json();
    });
    d.add("delete_local_files", CommandMode::Task, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        // All the paths are handed to delete_paths in one call.
        local_files::delete_paths(a.paths("paths"));
        return Json();
    });
}

}  // namespace k5
