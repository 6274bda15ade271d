// End-to-end encrypted sync of the open profile with the user's own back-end.
import { invoke, listen, type EventHandler } from "../bridge";
import type { ProfileSyncMerged } from "../contract/events";
import type { SyncBackendInput } from "../contract/records";

export const profileSync = {
  status: () => invoke("sync_status", {}),
  testConnection: (backend: SyncBackendInput) => invoke("sync_test_connection", { backend }),
  enable: (backend: SyncBackendInput) => invoke("sync_enable", { backend }),
  join: (backend: SyncBackendInput, key: string) => invoke("sync_join", { backend, key }),
  disable: () => invoke("sync_disable", {}),
  syncNow: () => invoke("sync_now", {}),
  history: (kind: string, id: string) => invoke("sync_history", { kind, id }),
  records: (kind: string) => invoke("sync_records", { kind }),
  restore: (kind: string, id: string, index: number) => invoke("sync_restore_version", { kind, id, index }),
  onMerged: (handler: EventHandler<ProfileSyncMerged>) => listen("profile-sync-merged", handler),
};
