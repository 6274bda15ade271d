#include "app/app_state.hpp"
#include "commands/commands.hpp"
#include "inventory/folder_manager.hpp"
#include "inventory/full_backup.hpp"
#include "inventory/server_list.hpp"
#include "inventory/server_manager.hpp"
#include "local/external_editor.hpp"

namespace k5 {

namespace {

// Every command here reads or writes the profile's data, so it needs the profile unlocked.
std::shared_ptr<ActiveProfileData> profile(CommandContext& ctx) { return ctx.state().active_profile->get_unlocked(); }

Json array_of(const auto& items) {
    Json out = Json::array();
    for (const auto& item : items) out.push_back(to_json(item));
    return out;
}

void add_task(Dispatcher& d, const char* name, CommandBody body) { d.add({name, CommandMode::Task, std::move(body)}); }

void register_server_commands(Dispatcher& d) {
    add_task(d, "create_server", [](const CommandArgs& args, CommandContext& ctx) {
        auto input = args.required<ServerInput>("server");
        return to_json(profile(ctx)->server_manager->create_server(input));
    });
    add_task(d, "list_servers", [](const CommandArgs&, CommandContext& ctx) {
        return array_of(profile(ctx)->server_manager->list_servers());
    });
    add_task(d, "get_server", [](const CommandArgs& args, CommandContext& ctx) {
        auto id = args.required<std::string>("id");
        return to_json(profile(ctx)->server_manager->get_server(id));
    });
    add_task(d, "update_server", [](const CommandArgs& args, CommandContext& ctx) {
        auto id = args.required<std::string>("id");
        auto input = args.required<ServerInput>("server");
        return to_json(profile(ctx)->server_manager->update_server(id, input));
    });
    add_task(d, "delete_server", [](const CommandArgs& args, CommandContext& ctx) {
        auto id = args.required<std::string>("id");
        profile(ctx)->server_manager->delete_server(id);
        return Json(nullptr);
    });
    add_task(d, "get_server_credentials", [](const CommandArgs& args, CommandContext& ctx) {
        auto id = args.required<std::string>("serverId");
        auto creds = profile(ctx)->server_manager->get_credentials(id);
        Json out = Json::object();  // a credential that is not stored is left out, not null
        if (creds.password) out["password"] = *creds.password;
        if (creds.private_key) out["privateKey"] = *creds.private_key;
        return out;
    });
}

void register_folder_commands(Dispatcher& d) {
    add_task(d, "create_folder", [](const CommandArgs& args, CommandContext& ctx) {
        auto name = args.required<std::string>("name");
        auto parent_id = args.optional<std::string>("parentId");
        return to_json(profile(ctx)->folder_manager->create_folder(name, parent_id));
    });
    add_task(d, "list_folders", [](const CommandArgs&, CommandContext& ctx) {
        return array_of(profile(ctx)->folder_manager->list_all_folders());
    });
    add_task(d, "get_folder", [](const CommandArgs& args, CommandContext& ctx) {
        auto id = args.required<std::string>("id");
        return to_json(profile(ctx)->folder_manager->get_folder_by_id(id));
    });
    add_task(d, "rename_folder", [](const CommandArgs& args, CommandContext& ctx) {
        auto id = args.required<std::string>("id");
        auto new_name = args.required<std::string>("newName");
        profile(ctx)->folder_manager->rename_folder(id, new_name);
        return Json(nullptr);
    });
    add_task(d, "move_folder", [](const CommandArgs& args, CommandContext& ctx) {
        auto id = args.required<std::string>("id");
        auto new_parent_id = args.optional<std::string>("newParentId");
        profile(ctx)->folder_manager->move_folder(id, new_parent_id);
        return Json(nullptr);
    });
    add_task(d, "delete_folder", [](const CommandArgs& args, CommandContext& ctx) {
        auto id = args.required<std::string>("id");
        auto move_servers_to = args.optional<std::string>("moveServersTo");
        profile(ctx)->folder_manager->delete_folder(id, move_servers_to);
        return Json(nullptr);
    });
    add_task(d, "move_server_to_folder", [](const CommandArgs& args, CommandContext& ctx) {
        auto server_id = args.required<std::string>("serverId");
        auto folder_id = args.optional<std::string>("folderId");
        profile(ctx)->folder_manager->move_server_to_folder(server_id, folder_id);
        return Json(nullptr);
    });
    add_task(d, "get_servers_in_folder", [](const CommandArgs& args, CommandContext& ctx) {
        auto folder_id = args.optional<std::string>("folderId");
        auto recursive = args.required<bool>("recursive");
        return Json(profile(ctx)->folder_manager->get_servers_in_folder(folder_id, recursive));
    });
}

void register_exchange_commands(Dispatcher& d) {
    add_task(d, "export_servers", [](const CommandArgs& args, CommandContext& ctx) {
        auto ids = args.required<std::vector<std::string>>("serverIds");
        // Taken once, at the first id, so an empty list needs no profile and a long one cannot mix two.
        std::shared_ptr<ActiveProfileData> p;
        std::vector<Server> servers;
        for (const auto& id : ids) {
            if (!p) p = profile(ctx);
            servers.push_back(p->server_manager->get_server(id));
        }
        return Json(server_list_document(servers));
    });
    add_task(d, "import_servers", [](const CommandArgs& args, CommandContext& ctx) {
        auto json_data = args.required<std::string>("jsonData");
        auto target_folder_id = args.optional<std::string>("targetFolderId");
        auto inputs = parse_server_list(json_data, target_folder_id);
        if (inputs.empty()) return Json::array();
        return array_of(create_servers(*profile(ctx)->server_manager, inputs));
    });
    add_task(d, "export_full_backup", [](const CommandArgs&, CommandContext& ctx) {
        auto p = profile(ctx);
        return Json(export_full_backup(p->external_editor->load_editor_preferences(), *p->folder_manager, *p->server_manager));
    });
    add_task(d, "import_full_backup", [](const CommandArgs& args, CommandContext& ctx) {
        auto folder_path = args.path("folderPath");
        auto backup = read_full_backup(folder_path);
        restore_full_backup(backup, *profile(ctx)->server_manager);
        return Json(backup.settings_text);
    });
    add_task(d, "export_servers_backup", [](const CommandArgs&, CommandContext& ctx) {
        return to_json(profile(ctx)->server_manager->export_servers());
    });
    add_task(d, "import_servers_backup", [](const CommandArgs& args, CommandContext& ctx) {
        auto backup = args.required<BackupFile>("backupData");
        return to_json(profile(ctx)->server_manager->import_servers(backup));
    });
}

}  // namespace

void register_inventory_commands(Dispatcher& d) {
    register_server_commands(d);
    register_folder_commands(d);
    register_exchange_commands(d);
}

}  // namespace k5
