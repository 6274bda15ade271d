import { useEffect } from "react";
import { useLatest } from "../../../hooks/useLatest";
import type { TransferRecord } from "../../../store/types";
import type { PaneSide } from "./FilePane";

// How often a pane that a running transfer writes into lists its folder again.
export const TRANSFER_RELOAD_MS = 2000;

const isSameOrBelow = (path: string, folder: string) =>
  path === folder || path.startsWith(folder.endsWith("/") ? folder : `${folder}/`);

// The panes a running transfer changes: only its destination side, and only while that pane shows the folder
// the transfer writes into (or a folder inside what it writes).
export function panesFollowing(
  running: Pick<TransferRecord, "direction" | "destPath">[],
  shown: Record<PaneSide, string>,
): Record<PaneSide, boolean> {
  const follows = (side: PaneSide) =>
    running.some((t) => {
      if ((t.direction === "download" ? "local" : "remote") !== side || !shown[side]) return false;
      const cut = t.destPath.lastIndexOf("/");
      const into = cut <= 0 ? "/" : t.destPath.slice(0, cut);
      return into === shown[side] || isSameOrBelow(shown[side], t.destPath);
    });
  return { remote: follows("remote"), local: follows("local") };
}

// Lists `folder` again every interval while `follow` holds, skipping a tick while a listing is under way;
// the interval starts over when the folder changes.
export function useTransferReload(
  follow: boolean,
  folder: string,
  listing: boolean,
  reload: (folder: string) => unknown,
  every = TRANSFER_RELOAD_MS,
) {
  const busy = useLatest(listing);
  useEffect(() => {
    if (!follow) return;
    const timer = setInterval(() => {
      if (!busy.current) void reload(folder);
    }, every);
    return () => clearInterval(timer);
  }, [follow, folder, reload, busy, every]);
}
