import type { CommandArgs, CommandName, CommandResult } from "./contract/commands";
import type { EventMap, EventName, SystemWoke, WindowResized } from "./contract/events";

// Typed access to what the desktop host injects before the page runs: the bridge to the core and the
// shell operations, and the read-only operating-system facts.

export type Unlisten = () => void;

// A handler may return a promise: the host then holds back that stream's further output until it settles.
export type EventHandler<P> = (payload: P) => void | Promise<void>;

export interface K5Bridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler<unknown>, options?: ListenOptions): Unlisten;
}

// bytes "typed": the payload's byte arrays arrive as Uint8Array rather than arrays of numbers (cheaper for
// streams that go straight into a terminal).
export interface ListenOptions {
  bytes?: "typed";
}
type TypedBytes<P> = P extends number[] ? Uint8Array : P;

export interface OsFacts {
  readonly eol: string;
  readonly type: string;
  readonly platform: string;
  readonly family: string;
  readonly version: string;
  readonly arch: string;
  readonly exeExtension: string;
}

declare global {
  interface Window {
    __K5_BRIDGE__?: K5Bridge;
    __K5_OS__?: OsFacts;
  }
}

export function getBridge(): K5Bridge | undefined {
  return window.__K5_BRIDGE__;
}

// The host injects the bridge at document start; the wait only matters in a plain browser, where it never comes.
export async function waitForBridge(tries = 10, intervalMs = 200): Promise<K5Bridge | undefined> {
  for (let i = 0; i < tries; i++) {
    const bridge = getBridge();
    if (bridge) return bridge;
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
  return getBridge();
}

function call<T>(name: string, args: object): Promise<T> {
  const bridge = getBridge();
  if (!bridge) return Promise.reject("The desktop bridge is not available");
  return bridge.invoke(name, args as Record<string, unknown>) as Promise<T>;
}

// A command without arguments may be called without them.
type ArgsParam<A> = Record<string, never> extends A ? [args?: A] : [args: A];

// Calls a core command; rejects with the error text (a plain string).
export function invoke<K extends CommandName>(name: K, ...args: ArgsParam<CommandArgs<K>>): Promise<CommandResult<K>> {
  return call<CommandResult<K>>(name, args[0] ?? {});
}

// Listens to a core event; the handler gets the payload itself. Returns the unlisten function.
export function listen<E extends EventName>(event: E, handler: EventHandler<EventMap[E]>): Unlisten;
export function listen<E extends EventName>(
  event: E,
  handler: EventHandler<TypedBytes<EventMap[E]>>,
  options: ListenOptions & { bytes: "typed" },
): Unlisten;
export function listen(event: EventName, handler: EventHandler<never>, options?: ListenOptions): Unlisten {
  const bridge = getBridge();
  if (!bridge) return () => {};
  return bridge.listen(event, handler as EventHandler<unknown>, options);
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  title?: string;
  defaultPath?: string;
}

export interface SaveDialogOptions {
  filters?: DialogFilter[];
  title?: string;
  defaultPath?: string;
}

export interface ConfirmOptions {
  title?: string;
  kind?: "info" | "warning";
}

// The shell operations the host grants the page; anything else is refused by the host.
export const shell = {
  window: {
    close: () => call<null>("shell:window.close", {}),
    minimize: () => call<null>("shell:window.minimize", {}),
    maximize: () => call<null>("shell:window.maximize", {}),
    unmaximize: () => call<null>("shell:window.unmaximize", {}),
    toggleMaximize: () => call<null>("shell:window.toggle_maximize", {}),
    isMaximized: () => call<boolean>("shell:window.is_maximized", {}),
    startDragging: () => call<null>("shell:window.start_dragging", {}),
    guardClose: (guarded: boolean) => call<null>("shell:window.guard_close", { guarded }),
    onResized: (handler: EventHandler<WindowResized>) => listen("window-resized", handler),
  },
  app: {
    // After a suspend, or once the network is back.
    onWoke: (handler: EventHandler<SystemWoke>) => listen("system-woke", handler),
    // The oldest ssh:// address not yet taken (the command line's, then those later starts handed over), each
    // once; null when none waits.
    takeLaunchTarget: () => call<string | null>("shell:app.take_launch_target", {}),
    onLaunchTarget: (handler: EventHandler<Record<string, never>>) => listen("launch-target", handler),
  },
  dialog: {
    open: (options: OpenDialogOptions = {}) => call<string | string[] | null>("shell:dialog.open", { ...options }),
    save: (options: SaveDialogOptions = {}) => call<string | null>("shell:dialog.save", { ...options }),
    confirm: (message: string, options: ConfirmOptions = {}) =>
      call<boolean>("shell:dialog.confirm", { message, ...options }),
  },
  fs: {
    // Only a path the user picked in a dialog of this run; a new file is created readable by the owner only.
    writeTextFile: (path: string, contents: string) => call<null>("shell:fs.write_text_file", { path, contents }),
  },
  opener: {
    openUrl: (url: string) => call<null>("shell:opener.open_url", { url }),
  },
  clipboard: {
    readText: () => call<string | null>("shell:clipboard.read_text", {}),
    writeText: (text: string) => call<null>("shell:clipboard.write_text", { text }),
    // The primary selection: what was last selected, pasted with the middle button.
    readPrimary: () => call<string | null>("shell:clipboard.read_primary", {}),
    writePrimary: (text: string) => call<null>("shell:clipboard.write_primary", { text }),
  },
};

export type { WindowResized };

export function osFacts(): OsFacts | undefined {
  return window.__K5_OS__;
}
