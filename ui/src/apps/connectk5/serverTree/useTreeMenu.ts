import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent,
} from "react";
import { clampMenu } from "../../../lib/serverTree";
import type { InventoryItem } from "../../../store/inventory";
import { menuKeyTarget } from "./treeMenuKeys";

export interface TreeMenuAt {
  x: number;
  y: number;
  row: InventoryItem;
}

// The tree's context menu: opened by a right click or from the keyboard under the row, walked with the arrows.
export function useTreeMenu() {
  const [menu, setMenu] = useState<TreeMenuAt | null>(null);
  const menuElement = useRef<HTMLDivElement>(null);

  const openMenu = (event: MouseEvent, row: InventoryItem) => {
    event.preventDefault();
    event.stopPropagation();
    const at = clampMenu(event.clientX, event.clientY, window.innerWidth, window.innerHeight);
    setMenu({ ...at, row });
  };
  // The context-menu key (or Shift+F10): the row's menu, under the row.
  const openUnder = (row: InventoryItem, element: HTMLElement) => {
    const box = element.getBoundingClientRect();
    setMenu({ ...clampMenu(box.left + 24, box.bottom, window.innerWidth, window.innerHeight), row });
  };
  const onMenuKey = (event: ReactKeyboardEvent) => {
    const items = [...(menuElement.current?.querySelectorAll<HTMLElement>("[role=menuitem]") ?? [])];
    const next = menuKeyTarget(event.key, items.indexOf(document.activeElement as HTMLElement), items.length);
    if (next === null) return;
    event.preventDefault();
    items[next]?.focus();
  };

  // An opened menu takes the focus on its first entry, so the keyboard can go on in it.
  useEffect(() => {
    if (menu) menuElement.current?.querySelector<HTMLElement>("[role=menuitem]")?.focus();
  }, [menu]);
  const close = useCallback(() => setMenu(null), []);
  return { menu, menuElement, openMenu, openUnder, onMenuKey, close };
}

// Escape closes the menu and puts the focus back on its row.
export function useMenuEscape(menu: TreeMenuAt | null, close: () => void, focusElement: (id: string) => void) {
  useEffect(() => {
    if (!menu) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      close();
      focusElement(menu.row.item.id);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [menu, close, focusElement]);
}
