import type { DragEvent } from "react";
import { FolderRow, ServerRow, rootFolders, rootServers, type TreeRowsContext } from "../ServerTreeRows";

interface TreeListProps {
  tree: TreeRowsContext;
  searching: boolean;
  onDragOverRoot: () => void;
  onDropOnRoot: (event: DragEvent) => void;
}

// The rows from the root down; a drop beside every folder goes to the root.
export function TreeList({ tree, searching, onDragOverRoot, onDropOnRoot }: TreeListProps) {
  const topFolders = rootFolders(tree);
  const topServers = rootServers(tree);
  return (
    <div
      role="tree"
      aria-label="Servers"
      className="min-h-0 flex-1 overflow-y-auto px-2 pb-3"
      onDragOver={(event) => {
        event.preventDefault();
        event.dataTransfer.dropEffect = "move";
        onDragOverRoot();
      }}
      onDrop={(event) => {
        event.preventDefault();
        onDropOnRoot(event);
      }}
    >
      {topFolders.length + topServers.length === 0 ? (
        <div className="px-4 py-8 text-center text-sm text-tertiary">
          <p className="font-medium text-secondary">{searching ? "No servers found" : "No servers yet"}</p>
          <p className="mt-1 text-xs">
            {searching ? "Try a different search" : 'Click "Server" to add your first server'}
          </p>
        </div>
      ) : (
        <>
          {topFolders.map((f) => (
            <FolderRow key={f.id} tree={tree} folder={f} depth={0} trail={new Set()} />
          ))}
          {topServers.map((s) => (
            <ServerRow key={s.id} tree={tree} server={s} depth={0} />
          ))}
        </>
      )}
    </div>
  );
}
