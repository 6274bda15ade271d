import { describe, expect, it } from "vitest";
import type { ProfileSyncStatus } from "../../lib/contract/records";
import { initialSyncPageState, syncPageReducer, type SyncPageAction, type SyncPageState } from "./syncPageState";

const status = { enabled: true, waiting: 2 } as ProfileSyncStatus;
const after = (state: SyncPageState, ...actions: SyncPageAction[]) => actions.reduce(syncPageReducer, state);

describe("the Sync page's transitions", () => {
  it.each<[string, SyncPageAction[], Partial<SyncPageState>]>([
    ["a status read is shown", [{ type: "status", status }], { status, error: "" }],
    [
      "a failed read keeps the last status",
      [
        { type: "status", status },
        { type: "failed", error: "down" },
      ],
      { status, error: "down" },
    ],
    ["enabling shows the key once", [{ type: "enabled", key: "AAAA-BBBB" }], { shownKey: "AAAA-BBBB" }],
    ["the kept key is hidden", [{ type: "enabled", key: "AAAA-BBBB" }, { type: "keyKept" }], { shownKey: null }],
    [
      "a sync words its outcome and clears the error",
      [
        { type: "failed", error: "down" },
        { type: "synced", outcome: { received: 3, sent: 1 } },
      ],
      { error: "", outcome: { runs: 1, text: "Synced: 3 received, 1 sent" } },
    ],
    [
      "a failed sync shows its error and drops the last outcome",
      [
        { type: "synced", outcome: { received: 3, sent: 1 } },
        { type: "syncFailed", error: "Sync error: refused" },
      ],
      { error: "Sync error: refused", outcome: { runs: 2, text: "" } },
    ],
  ])("%s", (_, actions, expected) => {
    expect(after(initialSyncPageState, ...actions)).toMatchObject(expected);
  });

  it("leaves the state it was given untouched", () => {
    const before = structuredClone(initialSyncPageState);
    after(initialSyncPageState, { type: "synced", outcome: { received: 1, sent: 1 } }, { type: "enabled", key: "K" });
    expect(initialSyncPageState).toEqual(before);
  });
});
