/*
 * Declares one registration function per command subsystem, each adding its commands to the
 * dispatcher, beside register_all_commands.
 */
#pragma once
#include "core/dispatcher.hpp"

namespace k5 {

// One registration function per subsystem; each adds the commands whose bodies it has.
void register_profile_commands(Dispatcher& d);
void register_arkseal_commands(Dispatcher& d);
void register_tools_commands(Dispatcher& d);
void register_local_commands(Dispatcher& d);
void register_external_editor_commands(Dispatcher& d);
void register_inventory_commands(Dispatcher& d);
void register_ssh_commands(Dispatcher& d);
void register_sftp_commands(Dispatcher& d);
void register_transfer_commands(Dispatcher& d);
void register_vault_commands(Dispatcher& d);
void register_ftp_commands(Dispatcher& d);
void register_port_forward_commands(Dispatcher& d);
void register_insights_commands(Dispatcher& d);
void register_worker_commands(Dispatcher& d);
void register_folder_sync_commands(Dispatcher& d);
void register_sync_commands(Dispatcher& d);
void register_session_log_commands(Dispatcher& d);
void register_console_commands(Dispatcher& d);
void register_command_history_commands(Dispatcher& d);

// Declared beside the per-subsystem functions. Its body is not among these files.
void register_all_commands(Dispatcher& d);

}  // namespace k5
