import { FolderMarksDialog } from "./FolderMarksDialog";
import { useState } from "react";
import { isSameOrBelow } from "../../lib/serverTree";
import { useAppStore } from "../../store/appStore";
import { LoginMethodDialog } from "./LoginMethodDialog";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { removeItem } from "../../store/inventory";
import type { Folder, Server } from "../../store/types";
import { ServerInfoDialog } from "./ServerInfoDialog";
import { TreeList } from "./serverTree/TreeList";
import { TreeRowMenu, type TreeRowMenuActions } from "./serverTree/TreeRowMenu";
import { TreeToolbar } from "./serverTree/TreeToolbar";
import { useServerTree } from "./serverTree/useServerTree";

export interface ServerTreeProps {
  onConnectServer: (server: Server) => void;
  onAddServer: (folderId?: string | null) => void;
  onEditServer: (server: Server) => void;
  onAddFolder: () => void;
  searchTriggered: boolean;
  onSearchFocused: () => void;
}

export function ServerTree(props: ServerTreeProps) {
  const { onConnectServer, onAddServer, onEditServer } = props;
  const { tree, query, setQuery, searching, searchBox, keyboard, drag, menu, setRenaming, newSubfolder } =
    useServerTree(props);
  const [marking, setMarking] = useState<Folder | null>(null);
  const [loginFor, setLoginFor] = useState<Folder | null>(null);
  const [info, setInfo] = useState<Server | null>(null);
  const [confirmDelete, setConfirmDelete] = useState<Server | null>(null);
  const act: TreeRowMenuActions = {
    newSubfolder: (folder) => void newSubfolder(folder),
    addServer: onAddServer,
    mark: setMarking,
    loginMethod: setLoginFor,
    connect: onConnectServer,
    info: setInfo,
    edit: onEditServer,
    rename: setRenaming,
    confirmDelete: setConfirmDelete,
  };
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <TreeToolbar
        searchBox={searchBox}
        query={query}
        onQuery={setQuery}
        onSearchKey={keyboard.onSearchKey}
        onAddServer={() => onAddServer()}
        onAddFolder={props.onAddFolder}
      />
      <TreeList
        tree={tree}
        searching={searching}
        onDragOverRoot={() => drag.setDropOver(null)}
        onDropOnRoot={(event) => drag.dropOn(event, null)}
      />
      {menu.menu && (
        <TreeRowMenu
          menu={menu.menu}
          menuElement={menu.menuElement}
          onMenuKey={menu.onMenuKey}
          onClose={menu.close}
          act={act}
        />
      )}
      {info && <ServerInfoDialog server={info} onClose={() => setInfo(null)} />}
      {marking && <FolderMarksDialog folder={marking} onClose={() => setMarking(null)} />}
      {loginFor && <FolderLoginMethod folder={loginFor} onClose={() => setLoginFor(null)} />}
      {confirmDelete && (
        <ConfirmDialog
          title="Delete Server"
          message={`Delete the server "${confirmDelete.name}" and its stored credentials? This cannot be undone.`}
          confirmText="Delete"
          variant="danger"
          onConfirm={() => void removeItem({ type: "server", item: confirmDelete })}
          onCancel={() => setConfirmDelete(null)}
        />
      )}
    </div>
  );
}

// The servers of a folder and of its subfolders, as the tree shows them.
function FolderLoginMethod({ folder, onClose }: { folder: Folder; onClose: () => void }) {
  const folders = useAppStore((s) => s.folders);
  const servers = useAppStore((s) => s.servers).filter(
    (s) => s.folderId && isSameOrBelow(folders, s.folderId, folder.id),
  );
  return <LoginMethodDialog title={`Login Method for ${folder.name}`} servers={servers} onClose={onClose} />;
}
