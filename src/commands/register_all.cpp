/*
 * Fills one dispatcher with every command group of the app, one registration call per group,
 * starting with the profile commands.
 */
#include "commands/commands.hpp"

namespace k5 {

// Groups are registered in the order of these calls.
void register_all_commands(Dispatcher& d) {
    register_profile_commands(d);
    register_arkseal_commands(d);
    register_tools_commands(d);
    register_local_commands(d);
    register_external_editor_commands(d);
    register_inventory_commands(d);
    register_ssh_commands(d);
    register_sftp_commands(d);
    register_transfer_commands(d);
    register_vault_commands(d);
    register_ftp_commands(d);
    register_port_forward_commands(d);
    register_insights_commands(d);
    register_worker_commands(d);
    register_folder_sync_commands(d);
    register_sync_commands(d);
    register_session_log_commands(d);
    register_console_commands(d);
    register_command_history_commands(d);
}

}  // namespace k5
