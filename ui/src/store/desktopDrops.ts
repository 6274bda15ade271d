import { transferQueue } from "../lib/api/remote";
import type { Unlisten } from "../lib/bridge";
import type { DesktopDrop } from "../lib/contract/events";
import { errorText } from "../lib/errors";
import { plural } from "../lib/format";
import { useAppStore } from "./appStore";

// Where a drop from the desktop goes: the element under it that says so, with data-drop-kind ("sftp" or
// "ftp"), data-drop-server and data-drop-path (the folder). The files go as queue entries; their bytes never
// reach the page.

const baseName = (path: string) => path.replace(/\/+$/, "").split("/").pop() || path;
const inside = (dir: string, name: string) => (dir.endsWith("/") ? `${dir}${name}` : `${dir}/${name}`);

export async function placeDrop(drop: DesktopDrop): Promise<void> {
  const { addToast } = useAppStore.getState();
  const target = document.elementFromPoint(drop.x, drop.y)?.closest<HTMLElement>("[data-drop-kind]");
  const kind = target?.dataset.dropKind;
  const serverId = target?.dataset.dropServer;
  const dir = target?.dataset.dropPath;
  if ((kind !== "sftp" && kind !== "ftp") || !serverId || !dir) {
    addToast("info", "Drop files onto a remote folder, or onto Transfer-K5's upload area");
    return;
  }
  let queued = 0;
  for (const item of drop.items) {
    try {
      await transferQueue.add(
        { kind: "local", path: item.path },
        { kind, serverId, path: inside(dir, baseName(item.path)) },
        item.folder,
        "drop",
      );
      queued += 1;
    } catch (error) {
      addToast("error", `Failed to queue ${baseName(item.path)}: ${errorText(error)}`);
    }
  }
  if (queued > 0) addToast("success", `Queued ${plural(queued, "upload")} to ${dir}`);
}

export function listenForDrops(): Unlisten {
  return transferQueue.onDesktopDrop((drop) => void placeDrop(drop));
}
