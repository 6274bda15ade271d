import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { readKey, STORAGE_KEYS } from "../lib/storage";
import { useAppStore } from "./appStore";
import { Refusal, scriptCore, settle, toastsShown, workspaceOf } from "./scriptedCore";
import { logout } from "./session";
import type { Workspace } from "./types";
import { workspaceStore } from "./workspaces";

const state = () => useAppStore.getState();
const workspace = workspaceOf;

beforeEach(() => {
  localStorage.clear();
  state().logout();
  state().setAuthenticated(true, "Ops");
  workspaceStore.addWorkspace(
    workspace("w1", [
      { id: "t1", sessionId: "ssh-1", title: "web", type: "terminal" },
      { id: "t2", sessionId: "local-1", title: "Local Terminal 1", type: "local-terminal" },
    ]),
  );
  workspaceStore.addWorkspace(
    workspace("w2", [{ id: "t3", sessionId: "local-2", title: "Local Terminal 2", type: "local-terminal" }]),
  );
});
afterEach(() => {
  delete window.__K5_BRIDGE__;
});

describe("logging out", () => {
  it("writes the snapshot, ends the profile, then the local shells, and forgets the profile", async () => {
    const calls = scriptCore({});
    await logout();
    await settle();
    expect(calls).toEqual([
      ["logout", {}],
      ["local_shell_stop", { sessionId: "local-1" }],
      ["local_shell_stop", { sessionId: "local-2" }],
    ]);
    const snapshot = JSON.parse(readKey(STORAGE_KEYS.workspaces) ?? "{}");
    expect(snapshot.workspaces.map((ws: Workspace) => ws.id)).toEqual(["w1", "w2"]);
    expect([state().isAuthenticated, state().workspaces]).toEqual([false, []]);
    expect(toastsShown()).toEqual([["success", "Logged out successfully"]]);
  });

  it("a refusal keeps the profile, its workspaces and its shells", async () => {
    const calls = scriptCore({ logout: new Refusal("Database error: disk I/O error") });
    await logout();
    await settle();
    expect(calls).toEqual([["logout", {}]]);
    expect([state().isAuthenticated, state().workspaces.length]).toEqual([true, 2]);
    expect(toastsShown()).toEqual([["error", "Failed to logout"]]);
  });

  it("a shell that is gone already does not hold the logout up", async () => {
    scriptCore({ local_shell_stop: new Refusal("Local shell not found") });
    await logout();
    await settle();
    expect(state().isAuthenticated).toBe(false);
    expect(toastsShown()).toEqual([["success", "Logged out successfully"]]);
  });
});
