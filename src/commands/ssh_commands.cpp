#include <cstdint>
#include <string>
#include <vector>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/log.hpp"
#include "inventory/server_manager.hpp"
#include "inventory/session_log_settings.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

namespace {
std::shared_ptr<SSHManager> ssh_manager_of(CommandContext& ctx) { return services_of(ctx)->ssh_manager; }

Json answer_host_key(const CommandArgs& a, CommandContext& ctx) {
    auto question_id = a.required<std::string>("questionId");
    bool trust = a.required<bool>("trust");
    if (!ssh_manager_of(ctx)->answer_host_key(question_id, trust))
        throw AppError::not_found("Host key question not found (answered already or timed out): " +
                                  echoed(question_id));
    return Json(nullptr);
}

// A host that is not in the inventory, connected from what the page sends.
Json quick_connect(const CommandArgs& a, CommandContext& ctx) {
    UnsavedHost target;
    target.host = a.required<std::string>("host");
    target.port = a.optional<std::uint16_t>("port").value_or(22);
    target.username = a.required<std::string>("username");
    target.password = a.optional<SecretText>("password");
    target.key_file = a.optional<std::string>("keyFile");
    target.jump_server_id = a.optional<std::string>("jumpServerId");
    target.agent_forwarding = a.optional<bool>("agentForwarding").value_or(false);
    target.x11_forwarding = a.optional<X11Mode>("x11Forwarding").value_or(X11Mode::Off);
    // A terminal that reconnects comes back in its folder, and its log goes on in the same file.
    auto directory = a.optional<std::string>("directory");
    auto continue_log_of = a.optional<std::string>("continueLogOf");
    auto manager = ssh_manager_of(ctx);
    SshLogin login = manager->unsaved_login(target);
    if (continue_log_of) manager->continue_from(login, *continue_log_of);
    return Json(manager->connect_login(login, ctx.events, directory));
}

// Where a session's log goes, and the settings that say whether (and where) it is written.
void add_session_log_commands(Dispatcher& d) {
    d.add("ssh_session_log_path", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto path = ssh_manager_of(ctx)->log_path(a.required<std::string>("sessionId"));
              return path ? Json(path->string()) : Json(nullptr);
          });
    d.add("get_session_log_settings", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto server_id = a.optional<std::string>("serverId").value_or("");
              auto setting = load_session_log_setting(*profile_of(ctx)->database->pool, server_id);
              return setting ? to_json(*setting) : Json(nullptr);
          });
    d.add("save_session_log_settings", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto server_id = a.optional<std::string>("serverId").value_or("");
              auto setting = a.optional<SessionLogSetting>("settings");
              save_session_log_setting(*profile_of(ctx)->database->pool, server_id, setting);
              return Json(nullptr);
          });
}

// What a terminal sends and shows, and its ZMODEM transfers.
void add_terminal_commands(Dispatcher& d) {
    d.add(
        "ssh_send_input", CommandMode::Task, StateAccess::Unlocked,
        [](const CommandArgs& a, CommandContext& ctx) {
            auto id = a.required<std::string>("sessionId");
            auto data = a.required<std::vector<std::uint8_t>>("data");
            ssh_manager_of(ctx)->send_input(id, std::move(data));
            return Json(nullptr);
        },
        CallOrder{"sessionId"});
    d.add(
        "ssh_resize_terminal", CommandMode::Task, StateAccess::Unlocked,
        [](const CommandArgs& a, CommandContext& ctx) {
            auto id = a.required<std::string>("sessionId");
            auto cols = a.required<std::uint32_t>("cols");
            auto rows = a.required<std::uint32_t>("rows");
            ssh_manager_of(ctx)->resize_terminal(id, cols, rows);
            return Json(nullptr);
        },
        CallOrder{"sessionId"});
    d.add(
        "ssh_terminal_visible", CommandMode::Task, StateAccess::Unlocked,
        [](const CommandArgs& a, CommandContext& ctx) {
            auto id = a.required<std::string>("sessionId");
            ssh_manager_of(ctx)->set_terminal_visible(id, a.required<bool>("visible"));
            return Json(nullptr);
        },
        CallOrder{"sessionId"});
    // A terminal's ZMODEM transfer: where the file goes or which one is sent (none declines), and its cancel.
    d.add(
        "ssh_zmodem_answer", CommandMode::Task, StateAccess::Unlocked,
        [](const CommandArgs& a, CommandContext& ctx) {
            auto id = a.required<std::string>("sessionId");
            auto path = a.optional<std::string>("path");
            ssh_manager_of(ctx)->answer_zmodem(id, path ? std::optional<std::filesystem::path>(*path) : std::nullopt);
            return Json(nullptr);
        },
        CallOrder{"sessionId"});
    d.add(
        "ssh_zmodem_cancel", CommandMode::Task, StateAccess::Unlocked,
        [](const CommandArgs& a, CommandContext& ctx) {
            ssh_manager_of(ctx)->cancel_zmodem(a.required<std::string>("sessionId"));
            return Json(nullptr);
        },
        CallOrder{"sessionId"});
}

}  // namespace

void register_ssh_commands(Dispatcher& d) {
    d.add("ssh_connect", CommandMode::Task, StateAccess::Unlocked, Lane::Connect,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto server_id = a.required<std::string>("serverId");
              auto directory = a.optional<std::string>("directory");
              auto continue_log_of = a.optional<std::string>("continueLogOf");
              // A session for a file pane or insights is not a terminal the user reads: never logged.
              auto logging =
                  a.optional<bool>("logged").value_or(true) ? SSHManager::Logging::AsSet : SSHManager::Logging::Off;
              log_out("🔌 [ssh_connect] Command called with server_id: " + echoed(server_id));
              // It reads the server's credentials, so a locked profile is refused like every data command.
              auto manager = ssh_manager_of(ctx);  // the profile itself is not held while connecting
              try {
                  std::string id = manager->connect(server_id, ctx.events, directory, continue_log_of, logging);
                  log_out("✅ [ssh_connect] Connection successful, session_id: " + id);
                  return Json(id);
              } catch (const AppError& e) {
                  log_out("❌ [ssh_connect] Connection failed: " + e.debug());
                  throw;
              }
          });
    d.add("ssh_quick_connect", CommandMode::Task, StateAccess::Unlocked, Lane::Connect, quick_connect);
    add_session_log_commands(d);
    add_terminal_commands(d);
    d.add("ssh_key_passphrase", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto server_id = a.required<std::string>("serverId");
              auto passphrase = a.required<SecretText>("passphrase");
              bool remember = a.optional<bool>("remember").value_or(false);
              auto services = services_of(ctx);
              services->ssh_manager->give_key_passphrase(server_id, passphrase);
              if (remember) services->server_manager->remember_key_passphrase(server_id, std::move(passphrase));
              return Json(nullptr);
          });
    // A task, not the connect lane: the connect that asked waits there for this answer.
    d.add("ssh_auth_answer", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        auto prompt_id = a.required<std::string>("promptId");
        auto answers = a.optional<std::vector<SecretText>>("answers");
        bool remember = a.optional<bool>("remember").value_or(false);
        if (!ssh_manager_of(ctx)->answer_auth_prompt(prompt_id, std::move(answers), remember))
            throw AppError::not_found("Login question not found (answered already or timed out): " + echoed(prompt_id));
        return Json(nullptr);
    });
    // Not on the connect lane: the connect that asked waits there for this answer.
    d.add("ssh_host_key_answer", CommandMode::Task, StateAccess::Unlocked, answer_host_key);
    d.add("ssh_disconnect", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        auto id = a.required<std::string>("sessionId");
        auto services = services_of(ctx);
        // Its transfers are told to stop first, so they end as cancelled and clean up rather than fail.
        services->transfers->cancel_session(id);
        services->ssh_manager->disconnect(id);
        return Json(nullptr);
    });
}

}  // namespace k5
