import { useState } from "react";
import { Columns2, LayoutDashboard, Radio, Rows2 } from "lucide-react";
import { paneStore } from "../../../store/panes";
import type { Workspace } from "../../../store/types";
import { LayoutsDialog } from "./LayoutsDialog";

// The workspace's split and broadcast switches, beside its tabs.
export function PaneToolbar({ workspace }: { workspace: Workspace }) {
  const [layouts, setLayouts] = useState(false);
  const button = "flex h-7 w-7 items-center justify-center rounded-md text-secondary hover:bg-hover hover:text-primary";
  return (
    <div className="flex items-center gap-0.5">
      <button
        type="button"
        className={button}
        title="Split Right"
        aria-label="Split Right"
        onClick={() => paneStore.split(workspace.id, "row")}
      >
        <Columns2 size={15} />
      </button>
      <button
        type="button"
        className={button}
        title="Split Down"
        aria-label="Split Down"
        onClick={() => paneStore.split(workspace.id, "column")}
      >
        <Rows2 size={15} />
      </button>
      <button
        type="button"
        aria-pressed={workspace.broadcast === true}
        title="Broadcast input to every terminal shown"
        aria-label="Broadcast Input"
        onClick={() => paneStore.setBroadcast(workspace.id, !workspace.broadcast)}
        className={`${button} ${workspace.broadcast ? "bg-amber-500/20 text-amber-600" : ""}`}
      >
        <Radio size={15} />
      </button>
      <button
        type="button"
        className={button}
        title="Saved Layouts"
        aria-label="Saved Layouts"
        onClick={() => setLayouts(true)}
      >
        <LayoutDashboard size={15} />
      </button>
      {layouts && <LayoutsDialog workspaceId={workspace.id} onClose={() => setLayouts(false)} />}
    </div>
  );
}
