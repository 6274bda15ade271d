import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "../../store/appStore";
import { Refusal, scriptCore, type Call, type Script } from "../../store/scriptedCore";
import { useCompareSync } from "./useCompareSync";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const plan = (actions: number) => ({
  comparison: {},
  plan: {
    actions: Array.from({ length: actions }, (_, i) => ({ op: "copy", path: `f${i}` })),
    left_alone: [],
    copy_bytes: 10,
  },
});
const OUTCOME = { folders_made: 0, copied: 1, deleted: 0, bytes: 10 };

describe("comparing and synchronising two folders", () => {
  const host = document.createElement("div");
  const root = createRoot(host);
  let view: ReturnType<typeof useCompareSync>;
  let calls: Call[];
  function Probe() {
    view = useCompareSync({ web: "web" });
    return null;
  }
  const script = (fields: Script = {}) =>
    (calls = scriptCore({ folder_compare: plan(1), folder_sync_run: OUTCOME, ...fields }));
  const compares = () => calls.filter(([name]) => name === "folder_compare").map(([, args]) => args);
  function fill() {
    act(() => view.set("left", { serverId: null, path: "/src" }));
    act(() => view.set("right", { serverId: "web", path: "~/dst" }));
  }

  beforeEach(async () => {
    useAppStore.setState({ toasts: [] });
    script();
    await act(async () => root.render(<Probe />));
  });
  afterEach(() => {
    act(() => root.render(null));
    delete window.__K5_BRIDGE__;
  });

  it("is ready once both folders are named, and shows the plan compared", async () => {
    expect(view.ready).toBe(false);
    fill();
    expect(view.ready).toBe(true);
    await act(async () => view.compare());
    expect(view).toMatchObject({ busy: null, error: "", canSync: true });
    expect(compares()).toMatchObject([{ left: { path: "/src" }, right: { serverId: "web" }, deletes: false }]);
  });

  it("never deletes both ways, whatever the tick says", async () => {
    fill();
    act(() => view.set("deletes", true));
    expect(view.settings.deletes).toBe(true);
    act(() => view.set("direction", "both"));
    expect(view.settings).toMatchObject({ direction: "both", deletes: false });
  });

  it("compares again when the direction or the tick changes under a plan, not before", async () => {
    fill();
    act(() => view.set("direction", "right_to_left"));
    expect(compares()).toHaveLength(0);
    await act(async () => view.compare());
    await act(async () => view.set("deletes", true));
    expect(compares().map((args) => args.deletes)).toEqual([false, true]);
  });

  it("says why the folders could not be compared", async () => {
    script({ folder_compare: new Refusal("Not a folder: /src") });
    fill();
    await act(async () => view.compare());
    expect(view).toMatchObject({ compared: null, error: "Not a folder: /src", busy: null });
  });

  it("has nothing to synchronise when the folders are in step", async () => {
    script({ folder_compare: plan(0) });
    fill();
    await act(async () => view.compare());
    expect(view.canSync).toBe(false);
  });

  it("compares again after a synchronisation, not after one that failed", async () => {
    fill();
    await act(async () => view.compare());
    await act(async () => view.sync());
    expect(compares()).toHaveLength(2);
    script({ folder_sync_run: new Refusal("Permission denied") });
    await act(async () => view.sync());
    expect(compares()).toHaveLength(0);
    expect(view.compared).toBeNull();
  });
});
