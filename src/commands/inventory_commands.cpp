/*
 * Registers the commands that manage the open profile's inventory: saved servers and their
 * credentials, folders, imports from SSH config files and other tools' files, and server exports,
 * full backups and their restore. register_inventory_commands is the one entry point and calls
 * five grouped registrars. Each command reaches the profile's WorkspaceServices through
 * services_of or profile_of. It hands its arguments to the server manager, the folder manager or a
 * free import or backup function, then turns the result into Json with to_json or array_of.
 * Commands that only act answer null.
 */
#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "core/echoed.hpp"
#include "core/file_io.hpp"
#include "core/user_ssh_files.hpp"
#include "inventory/bulk_login.hpp"
#include "inventory/folder_manager.hpp"
#include "inventory/full_backup.hpp"
#include "inventory/server_list.hpp"
#include "inventory/server_manager.hpp"
#include "inventory/ssh_config_import.hpp"
#include "inventory/tool_import.hpp"
#include "local/user_account.hpp"
#include "profile/editor_preferences.hpp"
#include "vault/record_backup.hpp"
#include "worker/job_backup.hpp"

namespace k5 {

namespace {

// Every command here reads or writes the profile's data, so it is registered for an unlocked profile.

Json array_of(const auto& items) {
    // Each element is serialised with to_json in order; an empty range gives an empty JSON array,
    // not null.
    Json out = Json::array();
    for (const auto& item : items) out.push_back(to_json(item));
    return out;
}

std::string local_user_name() {
    std::string name = current_user_account().name;
    // An account with an empty name falls back to "root", so config reading and saved-server
    // matching still get a user to work with.
    return name.empty() ? "root" : name;
}

// The user's ~/.ssh/config (or the file named) with what it includes; NotFound when it is not there.
std::pair<std::string, SshConfig> read_ssh_config(const std::optional<std::string>& path) {
    // With no path, the file read is config inside the user's SSH directory; a given path goes
    // through expand_home first.
    std::string file = path ? expand_home(*path).string() : (user_ssh_dir() / "config").string();
    try {
        // The resolved file name is returned with the parsed config, so a caller can report which
        // file it read.
        return {file, read_ssh_config_file(file, {user_ssh_dir(), local_user_name()})};
    } catch (const FileReadError& e) {
        // Only a FileReadError becomes NotFound, and its message names the file and gives the
        // reader's reason; any other exception passes through unchanged.
        throw AppError::not_found("SSH config file " + echoed(file) + ": " + e.what());
    }
}

// A host as the import dialog lists it: what `ssh -G` gives it, and whether (and as what) it is saved, or
// why it cannot be.
Json listed_host(const SshConfig& config, const SshConfigHost& h, const SavedSshServers& saved) {
    SshRoute route = ssh_route(config, h);
    // A route with a refusal is never looked up among the saved servers. Such a host is therefore
    // listed with saved false and savedAs null, next to its refusal.
    const Server* same = route.refusal ? nullptr : saved.find(route);
    return {{"alias", h.alias},
            {"hostName", h.host_name},
            {"user", or_null(h.user)},
            {"port", h.port},
            {"identityFile", or_null(h.identity_file)},
            {"proxyJump", or_null(h.proxy_jump)},
            {"agentForwarding", h.forward_agent},
            {"x11Forwarding", as_str(x11_mode(h))},
            {"saved", same != nullptr},
            {"savedAs", same ? Json(same->name) : Json(nullptr)},
            {"refusal", or_null(route.refusal)}};
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    // Names are joined with "/" and no leading or trailing slash, so {"Work", "Prod"} gives
    // "Work/Prod" and an empty list gives "". Because the separator depends on out being
    // non-empty, an empty first name adds no slash before the second.
    for (const auto& n : names) out += (out.empty() ? "" : "/") + n;
    return out;
}

// Another tool's file as the import dialog shows it: each host with the folder it goes to, and whether it is
// saved already or repeats a host before it.
Json tool_file_listing(const ToolFile& file, const std::vector<Server>& saved) {
    // standings is read by the same index as file.content.hosts, so host_standings must give one
    // entry per host, in the same order.
    auto standings = host_standings(file.content, saved);
    Json hosts = Json::array();
    for (std::size_t i = 0; i < file.content.hosts.size(); ++i) {
        const ImportedHost& h = file.content.hosts[i];
        hosts.push_back({{"name", h.name},
                         {"host", h.host},
                         {"port", h.port},
                         {"user", h.user.empty() ? Json(nullptr) : Json(h.user)},
                         {"folder", joined(import_folder(file, h))},
                         {"keyFile", or_null(h.key_file)},
                         {"password", file.carries_passwords && h.password.has_value()},
                         {"agentForwarding", h.agent_forwarding},
                         {"x11Forwarding", h.x11_forwarding ? "untrusted" : "off"},
                         {"savedAs", or_null(standings[i].saved_as)},
                         {"repeats", or_null(standings[i].repeats)}});
    }
    return {{"path", file.path},
            {"tool", file.tool},
            {"carriesPasswords", file.carries_passwords},
            {"hosts", std::move(hosts)},
            {"warnings", file.content.warnings}};
}

void register_tool_import_commands(Dispatcher& d) {
    d.add("tool_import_hosts", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& args, CommandContext& ctx) {
              // This command only lists the file; comparing it against the saved servers writes
              // nothing.
              auto path = args.path("path");
              auto saved = services_of(ctx)->server_manager->list_servers();
              return tool_file_listing(read_tool_file(path), saved);
          });
    d.add("tool_import", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& args, CommandContext& ctx) {
        auto path = args.path("path");
        auto s = services_of(ctx);
        // The file is read again at import time, so the import acts on its current content, not on
        // an earlier listing.
        auto result = import_tool_file(*s->server_manager, *s->folder_manager, read_tool_file(path));
        return Json{{"imported", array_of(result.imported)}, {"skipped", result.skipped}};
    });
}

void register_ssh_setup_commands(Dispatcher& d) {
    d.add("ssh_config_hosts", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& args, CommandContext& ctx) {
              auto path = args.optional<std::string>("path");
              auto servers = services_of(ctx)->server_manager->list_servers();
              auto [file, config] = read_ssh_config(path);
              // One SavedSshServers is built for all the hosts, so each listed_host call looks up
              // the same set of saved servers.
              SavedSshServers saved(std::move(servers), local_user_name());
              Json hosts = Json::array();
              for (const auto& h : config.hosts) hosts.push_back(listed_host(config, h, saved));
              return Json{{"path", file}, {"hosts", std::move(hosts)}, {"warnings", config.warnings}};
          });
    d.add("ssh_config_import", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& args, CommandContext& ctx) {
              auto path = args.optional<std::string>("path");
              auto aliases = args.required<std::vector<std::string>>("aliases");
              auto folder_id = args.optional<std::string>("folderId");
              auto manager = services_of(ctx)->server_manager;
              // Only the parsed config is kept; the aliases pick which of its hosts are imported,
              // with the optional folder as their destination.
              auto config = read_ssh_config(path).second;
              auto result = import_ssh_config(*manager, config, aliases, folder_id, local_user_name());
              return Json{{"imported", array_of(result.imported)}, {"skipped", result.skipped}};
          });
    d.add("ssh_default_key_file", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs&, CommandContext& ctx) {
              profile_of(ctx);  // the same answer for every profile, but only to an unlocked one
              auto file = default_key_file();
              // Null when there is no default key file.
              return file ? Json(file->string()) : Json(nullptr);
          });
}

void register_server_commands(Dispatcher& d) {
    d.add("create_server", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& args, CommandContext& ctx) {
        auto input = args.required<ServerInput>("server");
        return to_json(services_of(ctx)->server_manager->create_server(input));
    });
    d.add("list_servers", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs&, CommandContext& ctx) {
        return array_of(services_of(ctx)->server_manager->list_servers());
    });
    d.add("get_server", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& args, CommandContext& ctx) {
        auto id = args.required<std::string>("id");
        return to_json(services_of(ctx)->server_manager->get_server(id));
    });
    d.add("update_server", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& args, CommandContext& ctx) {
        auto id = args.required<std::string>("id");
        auto input = args.required<ServerInput>("server");
        return to_json(services_of(ctx)->server_manager->update_server(id, input));
    });
    d.add("set_servers_login", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& args, CommandContext& ctx) {
              LoginMethodChange change;
              change.auth_type = args.required<AuthType>("authType");
              change.key_path = args.optional<std::string>("keyPath");
              auto ids = args.required<std::vector<std::string>>("serverIds");
              // The change goes through the server manager's pool, and the same auth type and key
              // path are applied to every listed id; the answer is one serialised entry per
              // result.
              return array_of(set_servers_login(*services_of(ctx)->server_manager->pool(), ids, change));
          });
    d.add("delete_server", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& args, CommandContext& ctx) {
        auto id = args.required<std::string>("id");
        services_of(ctx)->server_manager->delete_server(id);
        return Json(nullptr);
    });
    // Unlike get_server, this command answers with the stored secrets themselves.
    d.add("get_server_credentials", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& args, CommandContext& ctx) {
              auto id = args.required<std::string>("serverId");
              auto creds = services_of(ctx)->server_manager->get_credentials(id);
              Json out = Json::object();  // a credential that is not stored is left out, not null
              if (creds.password) out["password"] = creds.password->view();
              if (creds.private_key) out["privateKey"] = creds.private_key->view();
              return out;
          });
}

void register_folder_commands(Dispatcher& d) {
    d.add("create_folder", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& args, CommandContext& ctx) {
        auto name = args.required<std::string>("name");
        auto parent_id = args.optional<std::string>("parentId");
        return to_json(services_of(ctx)->folder_manager->create_folder(name, parent_id));
    });
    d.add("list_folders", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs&, CommandContext& ctx) {
        return array_of(services_of(ctx)->folder_manager->list_all_folders());
    });
    d.add("get_folder", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& args, CommandContext& ctx) {
        auto id = args.required<std::string>("id");
        return to_json(services_of(ctx)->folder_manager->get_folder_by_id(id));
    });
    d.add("rename_folder", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& args, CommandContext& ctx) {
        auto id = args.required<std::string>("id");
        auto new_name = args.required<std::string>("newName");
        services_of(ctx)->folder_manager->rename_folder(id, new_name);
        return Json(nullptr);
    });
    d.add("set_folder_marks", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& args, CommandContext& ctx) {
              auto id = args.required<std::string>("id");
              Marks marks{args.optional<std::string>("color"), args.optional<std::string>("label"),
                          args.optional<std::string>("terminalScheme")};
              // An empty string is reset to nullopt, so set_marks gets the same value for an empty
              // field as for one the caller left out.
              for (auto* mark : {&marks.color, &marks.label, &marks.terminal_scheme})
                  if (*mark && (*mark)->empty()) mark->reset();
              services_of(ctx)->folder_manager->set_marks(id, marks);
              return Json(nullptr);
          });
    d.add("move_folder", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& args, CommandContext& ctx) {
        auto id = args.required<std::string>("id");
        auto new_parent_id = args.optional<std::string>("newParentId");
        services_of(ctx)->folder_manager->move_folder(id, new_parent_id);
        return Json(nullptr);
    });
    d.add("delete_folder", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& args, CommandContext& ctx) {
        auto id = args.required<std::string>("id");
        auto move_servers_to = args.optional<std::string>("moveServersTo");
        services_of(ctx)->folder_manager->delete_folder(id, move_servers_to);
        return Json(nullptr);
    });
    d.add("move_server_to_folder", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& args, CommandContext& ctx) {
              auto server_id = args.required<std::string>("serverId");
              auto folder_id = args.optional<std::string>("folderId");
              services_of(ctx)->folder_manager->move_server_to_folder(server_id, folder_id);
              return Json(nullptr);
          });
    d.add("get_servers_in_folder", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& args, CommandContext& ctx) {
              auto folder_id = args.optional<std::string>("folderId");
              auto recursive = args.required<bool>("recursive");
              // The manager's result is wrapped in Json directly rather than passed through
              // to_json.
              return Json(services_of(ctx)->folder_manager->get_servers_in_folder(folder_id, recursive));
          });
}

void register_exchange_commands(Dispatcher& d) {
    d.add("export_servers", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& args, CommandContext& ctx) {
        auto ids = args.required<std::vector<std::string>>("serverIds");
        // Taken once, at the first id, so an empty list needs no profile and a long one cannot mix two.
        std::shared_ptr<const WorkspaceServices> s;
        std::vector<Server> servers;
        for (const auto& id : ids) {
            if (!s) s = services_of(ctx);
            // The ids are fetched in the order given, and the first one get_server cannot give
            // ends the export with nothing returned.
            servers.push_back(s->server_manager->get_server(id));
        }
        return Json(server_list_document(servers));
    });
    d.add("import_servers", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& args, CommandContext& ctx) {
        auto json_data = args.required<std::string>("jsonData");
        auto target_folder_id = args.optional<std::string>("targetFolderId");
        auto inputs = parse_server_list(json_data, target_folder_id);
        // An empty parsed list answers [] before services_of is called, so importing nothing does
        // not need the profile's services.
        if (inputs.empty()) return Json::array();
        return array_of(create_servers(*services_of(ctx)->server_manager, inputs));
    });
    d.add("export_full_backup", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& args, CommandContext& ctx) {
              auto destination = args.optional_path("destination");
              auto p = profile_of(ctx);
              // The editor preferences come from the profile's database, and folders and servers
              // from its services. The vault record files and the worker jobs file are added as
              // extra files in the same backup.
              const WorkspaceServices& s = services_of(*p);
              BackupFiles more = vault::records_backup_files(*ctx.state().active_profile);
              more.emplace_back(worker::kJobsBackupFile, worker::jobs_backup_text(*s.worker_jobs));
              return Json(export_full_backup(load_editor_preferences(*p->database->pool), *s.folder_manager,
                                             *s.server_manager, more, destination));
          });
    d.add("full_backup_conflicts", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& args, CommandContext& ctx) {
              auto backup = read_full_backup(args.path("folderPath"));
              Json out = Json::array();
              // Conflicts are reported with identifying fields only; no credentials appear in this
              // answer.
              for (const auto& server : full_backup_conflicts(backup, *services_of(ctx)->server_manager))
                  out.push_back({{"id", server.id},
                                 {"name", server.name},
                                 {"host", server.host},
                                 {"port", server.port},
                                 {"username", server.username},
                                 {"protocol", server.protocol}});
              return out;
          });
    d.add("import_full_backup", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& args, CommandContext& ctx) {
              auto folder_path = args.path("folderPath");
              // If conflictChoices is left out, the default ConflictChoices is used.
              auto choices = args.optional<ConflictChoices>("conflictChoices").value_or(ConflictChoices{});
              // All three parts are read from the folder before anything is restored, so if any
              // read fails the command stops before changing the profile.
              auto backup = read_full_backup(folder_path);
              auto records = vault::read_records_backup(folder_path);
              auto jobs = worker::read_jobs_backup(folder_path);
              auto s = services_of(ctx);
              // Servers are restored first because the jobs restore takes the RestoredIds that
              // this step returns.
              const RestoredIds ids = restore_full_backup(backup, *s->server_manager, choices);
              vault::restore_records_backup(*ctx.state().active_profile, records);
              worker::restore_jobs_backup(*s->worker_jobs, std::move(jobs), ids, *s->server_manager,
                                          *s->folder_manager);
              // The backup's settings text is returned to the caller; this command does not apply
              // it.
              return Json(backup.settings_text);
          });
    d.add("export_servers_backup", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs&, CommandContext& ctx) {
              return to_json(services_of(ctx)->server_manager->export_servers());
          });
    d.add("import_servers_backup", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& args, CommandContext& ctx) {
              auto backup = args.required<BackupFile>("backupData");
              return to_json(services_of(ctx)->server_manager->import_servers(backup));
          });
}

}  // namespace

void register_inventory_commands(Dispatcher& d) {
    // Each grouped registrar adds its own commands to the same dispatcher.
    register_server_commands(d);
    register_ssh_setup_commands(d);
    register_tool_import_commands(d);
    register_folder_commands(d);
    register_exchange_commands(d);
}

}  // namespace k5
