import { describe, expect, it } from "vitest";
import { liveWork, liveWorkText, type LiveWork } from "./closeGuard";
import type { TransferRecord, VaultWorkspace, Workspace, WorkspaceTab } from "./types";

const tab = (id: string, sessionId: string, isModified = false): WorkspaceTab => ({
  id,
  sessionId,
  title: id,
  type: "terminal",
  isModified,
});
const workspace = (tabs: WorkspaceTab[]) => ({ tabs }) as Workspace;
const transfer = (status: TransferRecord["status"]) => ({ status }) as TransferRecord;
const vault = (modified: boolean[]) => ({ tabs: modified.map((isModified) => ({ isModified })) }) as VaultWorkspace;

describe("what closing the window would end", () => {
  it("counts each session once, however many tabs share it, and no tab without one", () => {
    const work = liveWork(
      [workspace([tab("a", "s1"), tab("b", "s1", true), tab("c", "")]), workspace([tab("d", "s2")])],
      [transfer("active"), transfer("pending"), transfer("complete"), transfer("error"), transfer("cancelled")],
      [vault([true, false]), vault([true])],
    );
    expect(work).toEqual({ sessions: 2, transfers: 2, unsaved: 3 });
  });

  it.each([
    [{ sessions: 0, transfers: 0, unsaved: 0 }, ""],
    [{ sessions: 1, transfers: 0, unsaved: 0 }, "1 open session"],
    [{ sessions: 0, transfers: 3, unsaved: 0 }, "3 running transfers"],
    [{ sessions: 2, transfers: 0, unsaved: 1 }, "2 open sessions and 1 unsaved editor"],
    [{ sessions: 2, transfers: 1, unsaved: 2 }, "2 open sessions, 1 running transfer and 2 unsaved editors"],
  ] as [LiveWork, string][])("%j reads %j", (work, text) => expect(liveWorkText(work)).toBe(text));
});
