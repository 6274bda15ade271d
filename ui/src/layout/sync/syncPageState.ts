import type { ProfileSyncOutcome, ProfileSyncStatus } from "../../lib/contract/records";

// The Sync page's state: the last status read, the key shown once after enabling, the last error and the
// outcome of "Sync now" (its run count lets a test wait for the answer).
export interface SyncPageState {
  status: ProfileSyncStatus | null;
  shownKey: string | null;
  error: string;
  outcome: { runs: number; text: string };
}

export type SyncPageAction =
  | { type: "status"; status: ProfileSyncStatus }
  | { type: "failed"; error: string }
  | { type: "enabled"; key: string }
  | { type: "keyKept" }
  | { type: "synced"; outcome: Pick<ProfileSyncOutcome, "received" | "sent"> }
  | { type: "syncFailed"; error: string };

export const initialSyncPageState: SyncPageState = {
  status: null,
  shownKey: null,
  error: "",
  outcome: { runs: 0, text: "" },
};

export function syncPageReducer(state: SyncPageState, action: SyncPageAction): SyncPageState {
  switch (action.type) {
    case "status":
      return { ...state, status: action.status };
    case "failed":
      return { ...state, error: action.error };
    case "enabled":
      return { ...state, shownKey: action.key };
    case "keyKept":
      return { ...state, shownKey: null };
    case "synced": {
      const text = `Synced: ${action.outcome.received} received, ${action.outcome.sent} sent`;
      return { ...state, error: "", outcome: { runs: state.outcome.runs + 1, text } };
    }
    case "syncFailed":
      return { ...state, error: action.error, outcome: { runs: state.outcome.runs + 1, text: "" } };
  }
}
