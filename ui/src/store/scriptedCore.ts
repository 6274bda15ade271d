import { useAppStore } from "./appStore";
import type { Folder, Server, Workspace, WorkspaceTab } from "./types";

// The core as the actions' tests see it: each command answers from a script (a value or a function of the
// arguments giving one; a `Refusal` rejects with its text, as the core does), and every call is recorded.

export class Refusal {
  constructor(readonly text: string) {}
}

export type Script = Record<string, unknown>;
export type Call = [string, Record<string, unknown>];

export function scriptCore(script: Script): Call[] {
  const calls: Call[] = [];
  window.__K5_BRIDGE__ = {
    invoke: async (name, args = {}) => {
      calls.push([name, args]);
      const scripted = script[name];
      const answer = typeof scripted === "function" ? scripted(args) : scripted;
      if (answer instanceof Refusal) throw answer.text;
      return answer ?? null;
    },
    listen: () => () => {},
  };
  return calls;
}

// The toasts shown so far, as [type, text].
export const toastsShown = () => useAppStore.getState().toasts.map((t) => [t.type, t.message]);

// Lets the work an action left running (a reload) finish.
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// Records as the store holds them, for a test to vary.
export const savedServer = (id: string, fields: Partial<Server> = {}): Server => ({
  id,
  name: id,
  host: `${id}.example`,
  port: 22,
  username: "ops",
  authType: "password",
  protocol: "ssh",
  usePassiveMode: null,
  folderId: null,
  createdAt: "",
  updatedAt: "",
  keyPath: null,
  agentForwarding: false,
  keepAliveInterval: 30,
  jumpServerId: null,
  keyPassphraseRemembered: false,
  x11Forwarding: "off",
  color: null,
  label: null,
  terminalScheme: null,
  serial: null,
  ...fields,
});

export const savedFolder = (id: string, fields: Partial<Folder> = {}): Folder => ({
  id,
  name: id,
  parentId: null,
  createdAt: "",
  updatedAt: "",
  color: null,
  label: null,
  terminalScheme: null,
  ...fields,
});

export const workspaceOf = (id: string, tabs: WorkspaceTab[] = [], fields: Partial<Workspace> = {}): Workspace => ({
  id,
  serverId: `server-${id}`,
  serverName: id,
  tabs,
  activeTabId: tabs[0]?.id ?? null,
  splitMode: "none",
  ...fields,
});
