import type { KeyboardEvent, RefObject } from "react";
import { duplicateItem, removeItem } from "../../../store/inventory";
import type { Folder, Server } from "../../../store/types";
import type { TreeMenuAt } from "./useTreeMenu";

// What the menu's entries do beyond the inventory's own actions.
export interface TreeRowMenuActions {
  newSubfolder: (folder: Folder) => void;
  addServer: (folderId: string) => void;
  mark: (folder: Folder) => void;
  loginMethod: (folder: Folder) => void;
  connect: (server: Server) => void;
  info: (server: Server) => void;
  edit: (server: Server) => void;
  rename: (id: string) => void;
  // A server is deleted after a question; a folder at once.
  confirmDelete: (server: Server) => void;
}

interface TreeRowMenuProps {
  menu: TreeMenuAt;
  menuElement: RefObject<HTMLDivElement | null>;
  onMenuKey: (event: KeyboardEvent) => void;
  onClose: () => void;
  act: TreeRowMenuActions;
}

export function TreeRowMenu({ menu, menuElement, onMenuKey, onClose, act }: TreeRowMenuProps) {
  const { row } = menu;
  const menuItem = (label: string, action: () => void, danger = false) => (
    <button
      type="button"
      role="menuitem"
      onClick={() => {
        onClose();
        action();
      }}
      className={`flex w-full items-center px-3 py-1.5 text-left text-sm hover:bg-hover ${danger ? "text-red-500" : "text-primary"}`}
    >
      {label}
    </button>
  );
  return (
    <>
      <div
        className="fixed inset-0 z-40"
        onMouseDown={onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          onClose();
        }}
      />
      <div
        ref={menuElement}
        role="menu"
        onKeyDown={onMenuKey}
        style={{ left: menu.x, top: menu.y }}
        className="fixed z-50 w-44 overflow-hidden rounded-lg border border-default bg-primary py-1 shadow-theme-lg"
      >
        {row.type === "folder" ? (
          <>
            {menuItem("New Subfolder", () => act.newSubfolder(row.item))}
            {menuItem("New Server", () => act.addServer(row.item.id))}
            {menuItem("Colour and Label...", () => act.mark(row.item))}
            {menuItem("Login Method...", () => act.loginMethod(row.item))}
          </>
        ) : (
          <>
            {menuItem("Connect", () => act.connect(row.item))}
            {menuItem("Server Info", () => act.info(row.item))}
            {menuItem("Edit Server", () => act.edit(row.item))}
          </>
        )}
        <div className="my-1 border-t border-default" />
        {menuItem("Rename", () => act.rename(row.item.id))}
        {menuItem("Duplicate", () => void duplicateItem(row))}
        <div className="my-1 border-t border-default" />
        {menuItem("Delete", () => (row.type === "server" ? act.confirmDelete(row.item) : void removeItem(row)), true)}
      </div>
    </>
  );
}
