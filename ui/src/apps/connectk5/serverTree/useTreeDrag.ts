import { useState, type DragEvent } from "react";
import { dropTarget, type DragItem } from "../../../lib/serverTree";
import { moveItem } from "../../../store/inventory";
import type { Folder } from "../../../store/types";
import { setDragImage } from "../ServerTreeRows";

const DRAG_TYPE = "application/x-k5-tree";

// A drop whose drag began elsewhere in the page carries the item in its data.
export function readDragItem(event: Pick<DragEvent, "dataTransfer">): DragItem | null {
  try {
    const parsed = JSON.parse(event.dataTransfer.getData(DRAG_TYPE)) as DragItem;
    return (parsed.type === "folder" || parsed.type === "server") && typeof parsed.id === "string" ? parsed : null;
  } catch {
    return null;
  }
}

// Dragging folders and servers into folders (or to the root): what is dragged, which folder it is over.
export function useTreeDrag(folders: Folder[]) {
  const [drag, setDrag] = useState<DragItem | null>(null);
  const [dropOver, setDropOver] = useState<string | null>(null);
  const moveTo = (item: DragItem, onFolderId: string | null) => {
    const target = dropTarget(folders, item, onFolderId);
    setDrag(null);
    setDropOver(null);
    if (target === "refused") return;
    void moveItem(item, target.folderId);
  };
  const dropOn = (event: DragEvent, folderId: string | null) => {
    const item = drag ?? readDragItem(event);
    if (item) moveTo(item, folderId);
  };
  const startDrag = (event: DragEvent, item: DragItem, name: string) => {
    event.dataTransfer.effectAllowed = "move";
    event.dataTransfer.setData(DRAG_TYPE, JSON.stringify(item));
    setDragImage(event, name);
    setDrag(item);
  };
  const endDrag = () => {
    setDrag(null);
    setDropOver(null);
  };
  const leaveFolder = (id: string) => setDropOver((at) => (at === id ? null : at));
  return { drag, dropOver, setDropOver, dropOn, startDrag, endDrag, leaveFolder };
}
