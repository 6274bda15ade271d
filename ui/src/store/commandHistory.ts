// The command history as the terminals use it: each server's commands, newest first, read once from the core
// and kept up to date as lines are kept, so a terminal offers what another one of the server just ran. Forgotten
// at logout.
import { commandHistory } from "../lib/api/commandHistory";
import type { CommandHistorySettings } from "../lib/contract/records";
import { useAppStore } from "./appStore";

let settings: CommandHistorySettings | null = null;
const lists = new Map<string, string[]>();
const loading = new Map<string, Promise<void>>();

function forget(): void {
  settings = null;
  lists.clear();
  loading.clear();
}

useAppStore.subscribe((state, before) => {
  if (before.isAuthenticated && !state.isAuthenticated) forget();
});

async function load(serverId: string): Promise<void> {
  const [read, list] = await Promise.all([commandHistory.settings(), commandHistory.list(serverId)]);
  settings = read;
  lists.set(serverId, list);
}

// The server's commands for suggestions: none while the history is off or not read yet (the first call reads it).
export function historyOf(serverId: string): readonly string[] {
  if (!lists.has(serverId) && !loading.has(serverId)) {
    const reading = load(serverId).finally(() => loading.delete(serverId));
    loading.set(
      serverId,
      reading.catch(() => {}),
    );
  }
  return settings?.enabled ? (lists.get(serverId) ?? []) : [];
}

// Keeps a line the terminal showed at Enter as the server's newest command, when the history is on.
export function keepCommand(serverId: string, command: string): void {
  if (!settings?.enabled) return;
  const list = [command, ...(lists.get(serverId) ?? []).filter((c) => c !== command)];
  lists.set(serverId, list.slice(0, settings.perServer));
  commandHistory.add(serverId, command).catch(() => {});
}

export async function readHistorySettings(): Promise<CommandHistorySettings> {
  settings = await commandHistory.settings();
  return settings;
}

// Turning it on or off, or a new limit: the lists are read again as the terminals next need them.
export async function saveHistorySettings(enabled: boolean, perServer: number): Promise<CommandHistorySettings> {
  const saved = await commandHistory.saveSettings(enabled, perServer);
  forget();
  settings = saved;
  return saved;
}

export async function clearHistory(): Promise<void> {
  await commandHistory.clear();
  lists.clear();
}
