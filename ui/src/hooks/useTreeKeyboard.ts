import { useCallback, useRef, useState, type FocusEvent, type KeyboardEvent } from "react";
import {
  searchKeyAction,
  tabStop,
  treeKeyAction,
  type TreeItem,
  type TreeKeyAction,
  type TreeRow,
} from "../lib/treeKeyboard";

export interface TreeKeyboardActions {
  activate(row: TreeItem): void;
  expand(id: string, open: boolean): void;
  rename(id: string): void;
  // The row's menu, opened under the row element.
  menu(row: TreeItem, element: HTMLElement): void;
}

// Roving focus over a tree's rows: one row is in the tab order, the arrows move it.
export function useTreeKeyboard(rows: TreeRow[], searching: boolean, disabled: boolean, actions: TreeKeyboardActions) {
  const [focusId, setFocusId] = useState<string | null>(null);
  const elements = useRef(new Map<string, HTMLElement>());

  const focusRow = (id: string) => {
    setFocusId(id);
    elements.current.get(id)?.focus();
  };

  const perform = (action: TreeKeyAction, element: HTMLElement) => {
    switch (action.kind) {
      case "focus":
        return focusRow(action.id);
      case "expand":
        return actions.expand(action.id, action.open);
      case "activate":
        return actions.activate(action.row);
      case "rename":
        return actions.rename(action.id);
      case "menu":
        return actions.menu(action.row, element);
    }
  };

  const take = (event: KeyboardEvent<HTMLElement>, action: TreeKeyAction | null, stop: boolean) => {
    if (!action) return;
    event.preventDefault();
    if (stop) event.stopPropagation();
    perform(action, event.currentTarget);
  };

  const stop = tabStop(rows, focusId);
  const rowProps = (id: string) => ({
    tabIndex: id === stop ? 0 : -1,
    ref: (element: HTMLDivElement | null) => {
      if (element) elements.current.set(id, element);
      else elements.current.delete(id);
    },
    onFocus: (event: FocusEvent) => event.target === event.currentTarget && setFocusId(id),
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => {
      if (disabled || event.target !== event.currentTarget) return;
      take(event, treeKeyAction(rows, id, event, searching), true);
    },
  });

  const onSearchKey = (event: KeyboardEvent<HTMLElement>) => take(event, searchKeyAction(rows, event), false);

  // Back to a row, as after its menu closes.
  const focusElement = useCallback((id: string) => elements.current.get(id)?.focus(), []);

  return { rowProps, onSearchKey, focusElement };
}
