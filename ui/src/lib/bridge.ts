// Typed access to what the desktop host injects before the page runs: the bridge to the core and the
// shell operations, and the read-only operating-system facts.

export type Unlisten = () => void;

export interface K5Bridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
}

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

// Calls a core command; rejects with the error text (a plain string).
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = getBridge();
  if (!bridge) return Promise.reject("The desktop bridge is not available");
  return bridge.invoke(name, args) as Promise<T>;
}

// Listens to a core event; the handler gets the payload itself. Returns the unlisten function.
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  const bridge = getBridge();
  if (!bridge) return () => {};
  return bridge.listen(event, handler as (payload: unknown) => void);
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

export interface WindowResized {
  width: number;
  height: number;
  maximized: boolean;
}

// The shell operations the host grants the page; anything else is refused by the host.
export const shell = {
  window: {
    close: () => invoke<null>("shell:window.close"),
    minimize: () => invoke<null>("shell:window.minimize"),
    maximize: () => invoke<null>("shell:window.maximize"),
    unmaximize: () => invoke<null>("shell:window.unmaximize"),
    toggleMaximize: () => invoke<null>("shell:window.toggle_maximize"),
    isMaximized: () => invoke<boolean>("shell:window.is_maximized"),
    startDragging: () => invoke<null>("shell:window.start_dragging"),
    onResized: (handler: (size: WindowResized) => void) => listen<WindowResized>("window-resized", handler),
  },
  dialog: {
    open: (options: OpenDialogOptions = {}) => invoke<string | string[] | null>("shell:dialog.open", { ...options }),
    save: (options: SaveDialogOptions = {}) => invoke<string | null>("shell:dialog.save", { ...options }),
    confirm: (message: string, options: ConfirmOptions = {}) =>
      invoke<boolean>("shell:dialog.confirm", { message, ...options }),
  },
  fs: {
    // Only a path the user picked in a dialog of this run; a new file is created readable by the owner only.
    writeTextFile: (path: string, contents: string) => invoke<null>("shell:fs.write_text_file", { path, contents }),
  },
  opener: {
    openUrl: (url: string) => invoke<null>("shell:opener.open_url", { url }),
  },
  clipboard: {
    readText: () => invoke<string | null>("shell:clipboard.read_text"),
    writeText: (text: string) => invoke<null>("shell:clipboard.write_text", { text }),
  },
};

export function osFacts(): OsFacts | undefined {
  return window.__K5_OS__;
}
