// End-to-end encrypted sync of the open profile with the user's own back-end.
import { invoke } from "../bridge";
import type { SyncBackendInput } from "../contract/records";

export const profileSync = {
  status: () => invoke("sync_status", {}),
  testConnection: (backend: SyncBackendInput) => invoke("sync_test_connection", { backend }),
  enable: (backend: SyncBackendInput) => invoke("sync_enable", { backend }),
  join: (backend: SyncBackendInput, key: string) => invoke("sync_join", { backend, key }),
  disable: () => invoke("sync_disable", {}),
  syncNow: () => invoke("sync_now", {}),
  history: (kind: string, id: string) => invoke("sync_history", { kind, id }),
  restore: (kind: string, id: string, index: number) => invoke("sync_restore_version", { kind, id, index }),
};
