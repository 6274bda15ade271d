import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { panesFollowing, useTransferReload } from "./transferReload";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("the panes a transfer changes", () => {
  const shown = { remote: "/srv/www", local: "/home/me/Downloads" };
  it.each([
    ["download", "/home/me/Downloads/a.txt", { remote: false, local: true }],
    ["upload", "/srv/www/a.txt", { remote: true, local: false }],
    // A folder transfer, with the pane inside what it writes.
    ["upload", "/srv", { remote: true, local: false }],
    ["download", "/home/me/Downloads/site/a.txt", { remote: false, local: false }],
    ["upload", "/srv/wwwx/a.txt", { remote: false, local: false }],
    ["download", "/srv/www/a.txt", { remote: false, local: false }],
  ] as const)("%s to %s", (direction, destPath, panes) =>
    expect(panesFollowing([{ direction, destPath }], shown)).toEqual(panes),
  );

  it("follows nothing without transfers or before a pane has a folder", () => {
    expect(panesFollowing([], shown)).toEqual({ remote: false, local: false });
    expect(panesFollowing([{ direction: "download", destPath: "/a" }], { remote: "/", local: "" })).toEqual({
      remote: false,
      local: false,
    });
    expect(panesFollowing([{ direction: "upload", destPath: "/a" }], { remote: "/", local: "" }).remote).toBe(true);
  });
});

describe("reloading a followed pane", () => {
  const host = document.createElement("div");
  const root = createRoot(host);
  const reload = vi.fn();
  function Probe(props: { follow: boolean; folder: string; listing: boolean }) {
    useTransferReload(props.follow, props.folder, props.listing, reload, 1000);
    return null;
  }
  const show = (follow: boolean, folder: string, listing = false) =>
    act(() => root.render(<Probe follow={follow} folder={folder} listing={listing} />));
  const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

  beforeEach(() => {
    vi.useFakeTimers();
    reload.mockClear();
  });
  afterEach(() => {
    act(() => root.render(null));
    vi.useRealTimers();
  });

  it("lists the folder each interval while it follows, never while a listing runs", () => {
    show(true, "/a");
    wait(1000);
    expect(reload.mock.calls).toEqual([["/a"]]);
    show(true, "/a", true);
    wait(2000);
    expect(reload).toHaveBeenCalledTimes(1);
    show(false, "/a");
    wait(3000);
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("starts the interval over when the folder changes", () => {
    show(true, "/a");
    wait(700);
    show(true, "/b");
    wait(700);
    expect(reload).not.toHaveBeenCalled();
    wait(300);
    expect(reload.mock.calls).toEqual([["/b"]]);
  });
});
