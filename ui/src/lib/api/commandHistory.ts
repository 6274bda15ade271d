// Commands typed in saved servers' terminals, kept encrypted in the profile on this machine.
import { invoke } from "../bridge";

export const commandHistory = {
  settings: () => invoke("get_command_history_settings", {}),
  saveSettings: (enabled: boolean, perServer?: number) =>
    invoke("save_command_history_settings", { enabled, perServer: perServer ?? null }),
  list: (serverId: string) => invoke("command_history_list", { serverId }),
  add: (serverId: string, command: string) => invoke("command_history_add", { serverId, command }),
  // Every server's when none is named.
  clear: (serverId?: string) => invoke("command_history_clear", { serverId: serverId ?? null }),
};
