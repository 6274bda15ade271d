import { act } from "react";
import { createRoot } from "react-dom/client";
import { DndProvider } from "react-dnd";
import { HTML5Backend } from "react-dnd-html5-backend";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { FileEntry } from "../../../lib/contract/records";
import { FilePane, type PaneSide } from "./FilePane";
import { placeRowMenu } from "./fileRules";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("placeRowMenu", () => {
  it.each([
    ["room enough", 100, 200, 100, 200],
    ["near the right and bottom edges", 1590, 990, 1600 - 260, 1000 - 130],
    ["beyond the top left corner", -5, 3, 10, 10],
  ])("%s", (_case, x, y, ex, ey) => {
    expect(placeRowMenu(x, y, 1600, 1000)).toEqual({ x: ex, y: ey });
  });
});

const entry = (name: string, is_directory: boolean): FileEntry =>
  ({ name, path: `/srv/${name}`, is_directory, size: 10, modified: "" }) as FileEntry;

// jsdom lays nothing out: the file list's scroller reports a few rows' height so that its rows are drawn.
Object.defineProperty(HTMLElement.prototype, "clientHeight", { configurable: true, get: () => 120 });
Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 800 });

const host = document.createElement("div");
document.body.appendChild(host);
const root = createRoot(host);
afterEach(() => act(() => root.render(null)));

async function mount(
  side: PaneSide,
  onEdit = vi.fn(),
  onEditExternally?: (e: FileEntry) => void,
  entries = [entry("docs", true), entry("<b>notes</b>.txt", false)],
) {
  const noop = () => {};
  await act(async () =>
    root.render(
      <DndProvider backend={HTML5Backend}>
        <FilePane
          side={side}
          path="/srv"
          entries={entries}
          loading={false}
          error={null}
          selected={new Set()}
          onSelect={noop}
          busy={null}
          onNavigate={noop}
          onUp={noop}
          onHome={noop}
          onRefresh={noop}
          onTransfer={noop}
          onNewFolder={noop}
          onRename={noop}
          onDelete={noop}
          onEdit={onEdit}
          onEditExternally={onEditExternally}
          onDropFrom={noop}
        />
      </DndProvider>,
    ),
  );
}

function rightClick(name: string, x: number, y: number) {
  const row = [...host.querySelectorAll<HTMLElement>("[data-name]")].find((r) => r.dataset.name === name)!;
  act(() => {
    row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: x, clientY: y }));
  });
}

const menu = () => host.querySelector<HTMLElement>('[role="menu"]');
const items = () => [...host.querySelectorAll('[role="menuitem"]')].map((b) => b.textContent);

describe("file row menu", () => {
  it("opens on files only, inside the window, and calls the chosen action", async () => {
    const onEdit = vi.fn();
    const onEditExternally = vi.fn();
    await mount("remote", onEdit, onEditExternally);
    rightClick("docs", 50, 50);
    expect(menu()).toBeNull();

    rightClick("<b>notes</b>.txt", window.innerWidth - 5, window.innerHeight - 5);
    expect(menu()!.style.left).toBe(`${window.innerWidth - 260}px`);
    expect(menu()!.style.top).toBe(`${window.innerHeight - 130}px`);
    expect(menu()!.getAttribute("aria-label")).toBe("<b>notes</b>.txt");
    expect(host.querySelector("b")).toBeNull();
    expect(items()).toEqual(["Open with Built-in EditorCtrl+Shift+E", "Open with Configured EditorCtrl+E"]);

    act(() => host.querySelectorAll<HTMLElement>('[role="menuitem"]')[1].click());
    expect(onEditExternally).toHaveBeenCalledWith(expect.objectContaining({ path: "/srv/<b>notes</b>.txt" }));
    expect(onEdit).not.toHaveBeenCalled();
    expect(menu()).toBeNull();
  });

  it("offers no configured editor in the local pane and closes on Escape", async () => {
    await mount("local");
    rightClick("<b>notes</b>.txt", 20, 20);
    expect(items()).toEqual(["Open with Built-in EditorCtrl+Shift+E"]);
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });
    expect(menu()).toBeNull();
  });
});

describe("file list", () => {
  it("draws only the rows in view of a big folder, in the chosen order", async () => {
    const many = Array.from({ length: 1_000 }, (_, i) => entry(`file-${String(i).padStart(4, "0")}.log`, false));
    await mount("remote", vi.fn(), undefined, many);
    const names = () => [...host.querySelectorAll<HTMLElement>("[role='option']")].map((r) => r.dataset.name);
    expect(names().length).toBeGreaterThan(3);
    expect(names().length).toBeLessThan(20);
    expect(names()[0]).toBe("file-0000.log");

    act(() => host.querySelector<HTMLButtonElement>("button[title='Sort files']")!.click());
    act(() =>
      [...host.querySelectorAll<HTMLElement>("[role='menuitemradio']")]
        .find((b) => b.textContent === "Name (Z \u2192 A)")!
        .click(),
    );
    expect(names()[0]).toBe("file-0999.log");
    expect(names().length).toBeLessThan(20);
  });
});
