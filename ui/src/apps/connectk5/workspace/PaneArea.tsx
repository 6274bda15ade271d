import { MarkBadge } from "../../../components/MarksFields";
import { useServerMarks } from "../../../hooks/useServerMarks";
import { effectiveMarks } from "../../../lib/serverMarks";
import { useEffect, useRef, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent } from "react";
import { Columns2, FolderOpen, Maximize2, Minimize2, Radio, Rows2, Terminal as TerminalIcon, X } from "lucide-react";
import { paneRects, panes, type FocusDirection, type PaneLayout, type PaneSplit } from "../../../lib/paneLayout";
import { useAppStore } from "../../../store/appStore";
import { broadcastGroup, layoutOf, paneStore, serverOfTab } from "../../../store/panes";
import type { Workspace } from "../../../store/types";
import { LOCAL_SERVER_ID } from "../../../store/workspaces";
import { openLocalTerminalTab, openServerTerminal, openTab } from "../../../store/openers";
import { secondaryButton } from "../../../components/ui";
import { TabContent } from "./TabContent";
import { isConsoleProtocol } from "../../../lib/sessionKind";

const HEADER = 26;
const pct = (n: number) => `${(n * 100).toFixed(4)}%`;

interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

function box(r: Rect, top = 0) {
  return {
    left: pct(r.x),
    top: top ? `calc(${pct(r.y)} + ${top}px)` : pct(r.y),
    width: pct(r.w),
    height: top ? `calc(${pct(r.h)} - ${top}px)` : pct(r.h),
  };
}

// Every split with the area it divides.
function splitsOf(layout: PaneLayout, rect: Rect = { x: 0, y: 0, w: 1, h: 1 }): { split: PaneSplit; rect: Rect }[] {
  if (layout.kind === "pane") return [];
  const { ratio } = layout;
  const row = layout.direction === "row";
  const a = row ? { ...rect, w: rect.w * ratio } : { ...rect, h: rect.h * ratio };
  const b = row
    ? { ...rect, x: rect.x + rect.w * ratio, w: rect.w * (1 - ratio) }
    : { ...rect, y: rect.y + rect.h * ratio, h: rect.h * (1 - ratio) };
  return [{ split: layout, rect }, ...splitsOf(layout.first, a), ...splitsOf(layout.second, b)];
}

const ARROWS: Record<string, FocusDirection> = {
  ArrowLeft: "left",
  ArrowRight: "right",
  ArrowUp: "up",
  ArrowDown: "down",
};

// A divider: dragged with the mouse, moved with the arrow keys (5% a press).
function Divider({ workspaceId, split, rect }: { workspaceId: string; split: PaneSplit; rect: Rect }) {
  const row = split.direction === "row";
  const area = useRef<HTMLElement | null>(null);
  const at = row ? { x: rect.x + rect.w * split.ratio, y: rect.y } : { x: rect.x, y: rect.y + rect.h * split.ratio };
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    const parent = event.currentTarget.parentElement;
    if (!parent) return;
    area.current = parent;
    event.currentTarget.setPointerCapture(event.pointerId);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const parent = area.current;
    if (!parent || !event.currentTarget.hasPointerCapture(event.pointerId)) return;
    const bounds = parent.getBoundingClientRect();
    const ratio = row
      ? ((event.clientX - bounds.left) / bounds.width - rect.x) / rect.w
      : ((event.clientY - bounds.top) / bounds.height - rect.y) / rect.h;
    paneStore.resize(workspaceId, split.id, ratio);
  };
  const onKeyDown = (event: ReactKeyboardEvent) => {
    const step = { ArrowLeft: -0.05, ArrowUp: -0.05, ArrowRight: 0.05, ArrowDown: 0.05 }[event.key];
    if (step === undefined) return;
    event.preventDefault();
    paneStore.resize(workspaceId, split.id, split.ratio + step);
  };
  return (
    <div
      role="separator"
      tabIndex={0}
      aria-orientation={row ? "vertical" : "horizontal"}
      aria-valuenow={Math.round(split.ratio * 100)}
      aria-valuemin={10}
      aria-valuemax={90}
      aria-label="Pane divider"
      data-split-id={split.id}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={() => (area.current = null)}
      onKeyDown={onKeyDown}
      className={`absolute z-20 bg-transparent outline-none hover:bg-accent/40 focus-visible:bg-accent ${
        row ? "cursor-col-resize" : "cursor-row-resize"
      }`}
      style={
        row
          ? { left: `calc(${pct(at.x)} - 3px)`, top: pct(at.y), width: 6, height: pct(rect.h) }
          : { left: pct(at.x), top: `calc(${pct(at.y)} - 3px)`, width: pct(rect.w), height: 6 }
      }
    />
  );
}

function EmptyPane({ workspace }: { workspace: Workspace }) {
  const servers = useAppStore((s) => s.servers);
  const isLocal = workspace.serverId === LOCAL_SERVER_ID;
  const others = servers.filter((s) => s.id !== workspace.serverId && (s.protocol ?? "ssh") === "ssh");
  // A telnet server's pane is a terminal only.
  const consoles = servers.filter((s) => s.id !== workspace.serverId && isConsoleProtocol(s.protocol));
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 p-4 text-center">
      <p className="text-sm text-secondary">Open in this pane</p>
      <div className="flex flex-wrap justify-center gap-2">
        {!isLocal && (
          <>
            <button type="button" className={secondaryButton} onClick={() => void openTab(workspace.id, "terminal")}>
              <TerminalIcon size={14} /> Terminal
            </button>
            <button type="button" className={secondaryButton} onClick={() => void openTab(workspace.id, "sftp")}>
              <FolderOpen size={14} /> SFTP Browser
            </button>
          </>
        )}
        <button type="button" className={secondaryButton} onClick={() => void openLocalTerminalTab(workspace)}>
          <TerminalIcon size={14} /> Local Shell
        </button>
      </div>
      {others.length + consoles.length > 0 &&
        (["terminal", "sftp"] as const).map((kind) => (
          <select
            key={kind}
            aria-label={kind === "terminal" ? "Terminal on another server" : "Files on another server"}
            className="mt-1 rounded-md border border-default bg-primary px-2 py-1 text-sm text-primary"
            value=""
            onChange={(event) => {
              const server = [...others, ...consoles].find((s) => s.id === event.target.value);
              if (server) void openServerTerminal(workspace.id, server, kind);
            }}
          >
            <option value="">{kind === "terminal" ? "Terminal on another server…" : "Files on another server…"}</option>
            {(kind === "terminal" ? [...others, ...consoles] : others).map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        ))}
    </div>
  );
}

function PaneHeader({ workspace, paneId, focused }: { workspace: Workspace; paneId: string; focused: boolean }) {
  const { layout, zoomedPaneId } = layoutOf(workspace);
  const pane = panes(layout).find((p) => p.id === paneId);
  const tab = workspace.tabs.find((t) => t.id === pane?.tabId);
  const inGroup = broadcastGroup(workspace).some((t) => t.id === tab?.id);
  const isTerminal = tab?.type === "terminal" || tab?.type === "local-terminal";
  const marks = useServerMarks(serverOfTab(workspace, tab));
  const button = "rounded p-0.5 text-tertiary hover:bg-hover hover:text-primary";
  return (
    <div
      className={`flex h-full items-center gap-1 px-2 text-xs ${focused ? "bg-accent-light text-accent" : "text-secondary"}`}
    >
      <span className="min-w-0 flex-1 truncate whitespace-pre">{tab ? tab.title : "Empty pane"}</span>
      <MarkBadge color={marks.color} label={marks.label} />
      {inGroup && (
        <span data-broadcast-badge className="flex items-center gap-0.5 rounded bg-amber-500/20 px-1 text-amber-600">
          <Radio size={11} /> Broadcast
        </span>
      )}
      {workspace.broadcast && isTerminal && tab && (
        <label className="flex items-center gap-1" title="Receive broadcast input">
          <input
            type="checkbox"
            aria-label={`Broadcast to ${tab.title}`}
            checked={!tab.broadcastExcluded}
            onChange={() => paneStore.toggleExcluded(workspace.id, tab.id)}
          />
        </label>
      )}
      <button
        type="button"
        className={button}
        aria-label="Split Right"
        title="Split Right"
        onClick={() => split("row")}
      >
        <Columns2 size={12} />
      </button>
      <button
        type="button"
        className={button}
        aria-label="Split Down"
        title="Split Down"
        onClick={() => split("column")}
      >
        <Rows2 size={12} />
      </button>
      <button
        type="button"
        className={button}
        aria-label={zoomedPaneId ? "Restore Panes" : "Zoom Pane"}
        title={zoomedPaneId ? "Restore Panes" : "Zoom Pane"}
        onClick={() => {
          paneStore.focus(workspace.id, paneId);
          paneStore.toggleZoom(workspace.id);
        }}
      >
        {zoomedPaneId ? <Minimize2 size={12} /> : <Maximize2 size={12} />}
      </button>
      <button
        type="button"
        className={button}
        aria-label="Close Pane"
        title="Close Pane"
        onClick={() => paneStore.close(workspace.id, paneId)}
      >
        <X size={12} />
      </button>
    </div>
  );

  function split(direction: "row" | "column") {
    paneStore.focus(workspace.id, paneId);
    paneStore.split(workspace.id, direction);
  }
}

// The tab area: every tab stays mounted in one place in the page and is only moved to its pane's rectangle,
// so splitting or moving panes never restarts a terminal.
export function PaneArea({ workspace, isActive }: { workspace: Workspace; isActive: boolean }) {
  const { layout, focusedPaneId, zoomedPaneId } = layoutOf(workspace);
  const split = layout.kind === "split";
  const all = panes(layout);
  const rects = paneRects(layout);
  if (zoomedPaneId) rects.set(zoomedPaneId, { x: 0, y: 0, w: 1, h: 1 });
  const visible = all.filter((p) => !zoomedPaneId || p.id === zoomedPaneId);
  const paneOfTab = new Map(visible.filter((p) => p.tabId).map((p) => [p.tabId as string, p.id]));
  const header = split ? HEADER : 0;
  const servers = useAppStore((s) => s.servers);
  const folders = useAppStore((s) => s.folders);
  const colorOf = (tabId: string | null) => {
    const serverId = serverOfTab(
      workspace,
      workspace.tabs.find((t) => t.id === tabId),
    );
    return effectiveMarks(
      servers.find((s) => s.id === serverId),
      folders,
    ).color;
  };

  // Ctrl+Alt+arrows move the focus between panes (with Shift, the pane itself), Ctrl+Alt+Z zooms; ahead of the terminal, which would send them on.
  useEffect(() => {
    if (!isActive || !split) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (!event.ctrlKey || !event.altKey || event.metaKey) return;
      const direction = ARROWS[event.key];
      if (direction && event.shiftKey) paneStore.move(workspace.id, direction);
      else if (direction) paneStore.focusNext(workspace.id, direction);
      else if (event.key.toLowerCase() === "z") paneStore.toggleZoom(workspace.id);
      else return;
      event.preventDefault();
      event.stopPropagation();
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [isActive, split, workspace.id]);

  return (
    <div className="relative min-h-0 flex-1" data-pane-count={all.length}>
      {visible.map((pane) => {
        const focused = pane.id === focusedPaneId;
        return (
          <div
            key={pane.id}
            data-pane-id={pane.id}
            data-pane-tab={pane.tabId ?? ""}
            data-focused={focused ? "1" : undefined}
            className={`absolute ${split ? `border ${focused ? "border-accent" : "border-default"}` : ""}`}
            style={{
              ...box(rects.get(pane.id)!),
              ...(split && !focused && colorOf(pane.tabId) ? { borderColor: colorOf(pane.tabId)! } : {}),
            }}
            onPointerDownCapture={() => paneStore.focus(workspace.id, pane.id)}
          >
            {split && (
              <div style={{ height: HEADER }}>
                <PaneHeader workspace={workspace} paneId={pane.id} focused={focused} />
              </div>
            )}
            {!pane.tabId && (
              <div className="absolute inset-x-0 bottom-0" style={{ top: header }}>
                <EmptyPane workspace={workspace} />
              </div>
            )}
          </div>
        );
      })}
      {workspace.tabs.map((tab) => {
        const paneId = paneOfTab.get(tab.id);
        const rect = paneId ? rects.get(paneId)! : { x: 0, y: 0, w: 1, h: 1 };
        return (
          <div
            key={tab.id}
            data-tab-body={tab.id}
            className="absolute p-px"
            style={{ ...box(rect, header), display: paneId ? "block" : "none" }}
            onPointerDownCapture={() => paneId && paneStore.focus(workspace.id, paneId)}
          >
            <TabContent
              tab={tab}
              workspace={workspace}
              isActive={tab.id === workspace.activeTabId}
              shown={isActive && !!paneId}
            />
          </div>
        );
      })}
      {split &&
        !zoomedPaneId &&
        splitsOf(layout).map((s) => <Divider key={s.split.id} workspaceId={workspace.id} {...s} />)}
    </div>
  );
}
