import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { vaultItemsChanged } from "../../store/vault";
import { useProjectList } from "./useProjectList";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Each list answers from this table; a missing one fails to load.
let answers: Record<string, string[] | undefined> = {};
const fetchers = new Map<string, () => Promise<string[] | null>>();
const fetcher = (key: string) => {
  if (!fetchers.has(key)) fetchers.set(key, async () => answers[key] ?? null);
  return fetchers.get(key)!;
};

let shown: string[] | null | undefined;
interface ProbeProps {
  listKey: string;
  fetch: () => Promise<string[] | null>;
  report: (list: string[] | null) => void;
}
function Probe({ listKey, fetch, report }: ProbeProps) {
  report(useProjectList(listKey, "p1", fetch));
  return null;
}

const host = document.createElement("div");
const root = createRoot(host);
afterEach(() => act(() => root.render(null)));

async function show(listKey: string) {
  await act(async () =>
    root.render(<Probe listKey={listKey} fetch={fetcher(listKey)} report={(list) => (shown = list)} />),
  );
}

describe("useProjectList", () => {
  it("loads, and reloads on a change saved to its project", async () => {
    answers = { notes: ["a"] };
    await show("notes");
    expect(shown).toEqual(["a"]);
    answers = { notes: ["a", "b"] };
    await act(async () => vaultItemsChanged("p1"));
    expect(shown).toEqual(["a", "b"]);
    answers = { notes: ["a", "b", "c"] };
    await act(async () => vaultItemsChanged("p2"));
    expect(shown).toEqual(["a", "b"]);
  });

  it("keeps what it shows when a reload fails, and is empty when the first load fails", async () => {
    answers = { notes: ["a"] };
    await show("notes");
    answers = {};
    await act(async () => vaultItemsChanged("p1"));
    expect(shown).toEqual(["a"]);
    await show("ssh");
    expect(shown).toEqual([]);
  });

  it("shows nothing of the last list while another loads", async () => {
    answers = { notes: ["a"] };
    await show("notes");
    let finish!: (list: string[]) => void;
    fetchers.set("keys", () => new Promise((resolve) => (finish = resolve)));
    await show("keys");
    expect(shown).toBeNull();
    await act(async () => finish(["k"]));
    expect(shown).toEqual(["k"]);
  });
});
