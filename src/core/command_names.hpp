#pragma once
#include <array>
#include <string_view>

namespace k5 {

// Every command name the page may call, in the order the dispatcher compares them.
inline constexpr std::array<std::string_view, 123> kCommandNames = {
    "check_setup_needed", "check_legacy_db_exists", "get_profiles", "create_profile", "load_profile",
    "delete_profile", "authenticate", "logout", "reset_database",
    "create_server", "list_servers", "get_server", "update_server", "delete_server",
    "create_folder", "list_folders", "get_folder", "rename_folder", "move_folder", "delete_folder",
    "move_server_to_folder", "get_servers_in_folder",
    "export_servers", "import_servers",
    "ssh_connect", "ssh_send_input", "ssh_resize_terminal", "ssh_disconnect",
    "sftp_list_directory", "sftp_download_file", "sftp_upload_dir", "sftp_download_dir", "sftp_upload_file",
    "sftp_create_folder", "sftp_delete", "sftp_rename",
    "get_local_directory", "get_home_directory", "read_remote_file", "write_local_file", "write_remote_file",
    "delete_local_file", "delete_local_files", "create_local_folder", "rename_local_file",
    "local_shell_start", "local_shell_input", "local_shell_resize", "local_shell_stop",
    "open_in_external_editor", "sync_external_file", "close_external_file", "get_external_file",
    "list_external_files", "check_editor_installed", "get_editor_preferences", "save_editor_preferences",
    "cleanup_old_temp_files", "cleanup_all_temp_files", "get_unsaved_external_files",
    "export_full_backup", "import_full_backup", "export_servers_backup", "import_servers_backup",
    "insights_check_os_support", "insights_get_system_info", "insights_get_current_metrics",
    "insights_list_services", "insights_execute_service_action", "insights_list_network_connections",
    "password_generate", "ssh_keygen_generate",
    "port_forward_list", "port_forward_create", "port_forward_start", "port_forward_stop", "port_forward_delete",
    "port_forward_update",
    "ftp_connect", "ftp_list_directory", "ftp_download_file", "ftp_upload_file", "ftp_delete_file",
    "ftp_delete_directory", "ftp_create_directory", "ftp_rename", "ftp_disconnect",
    "read_local_file_bytes", "open_url", "get_server_credentials", "encrypt_command", "decrypt_command",
    "create_vault_project", "update_vault_project", "list_vault_projects", "get_vault_project",
    "delete_vault_project", "verify_master_password",
    "create_vault_note", "update_vault_note", "list_vault_notes", "get_vault_note", "delete_vault_note",
    "create_vault_credential", "update_vault_credential", "list_vault_credentials", "get_vault_credential",
    "delete_vault_credential",
    "create_vault_ssh_record", "update_vault_ssh_record", "list_vault_ssh_records", "get_vault_ssh_record",
    "delete_vault_ssh_record",
    "create_vault_api_key", "update_vault_api_key", "list_vault_api_keys", "get_vault_api_key",
    "delete_vault_api_key",
    "create_vault_command", "update_vault_command", "list_vault_commands", "get_vault_command",
    "delete_vault_command",
};

}  // namespace k5
