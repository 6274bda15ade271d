import { describe, expect, it } from "vitest";

// The page's layers, bottom up. A folder imports only itself and the folders below it; files at the top of
// src/ (App, main) may import anything. Sub-apps are peers: one app's folder never imports another's, only
// the registry beside them (files directly in apps/) names them all.
const LAYERS: string[][] = [["lib"], ["store"], ["hooks"], ["components"], ["layout"], ["screens", "apps"]];
const rankOf = new Map(LAYERS.flatMap((names, rank) => names.map((name) => [name, rank] as const)));

const IMPORT = /(?:\bfrom\s*|\bimport\s*\(?\s*)["'](\.{1,2}\/[^"']*)["']/g;

// A path under src/ as its folders, after a relative import from `file`: ["apps", "vaultk5", "VaultApp"].
function resolveFrom(file: string, spec: string): string[] {
  const parts = file.split("/").slice(0, -1);
  for (const part of spec.split("/")) {
    if (part === ".." && parts.length > 0 && parts[parts.length - 1] !== "..") parts.pop();
    else if (part !== ".") parts.push(part);
  }
  return parts;
}

// Every import that breaks the order, as "src/<file>: <why>", sorted. `sources`: path under src/ to text.
function checkLayers(sources: Record<string, string>): string[] {
  const faults: string[] = [];
  for (const [file, text] of Object.entries(sources)) {
    const from = file.split("/");
    const name = `src/${file}`;
    if (from.length === 1) continue;
    const fromRank = rankOf.get(from[0]);
    if (fromRank === undefined) {
      faults.push(`${name}: src/${from[0]} is in no layer`);
      continue;
    }
    for (const [, spec] of text.matchAll(IMPORT)) {
      const to = resolveFrom(file, spec);
      // Outside src/: a file read as text (the core's command names).
      if (to[0] === "..") continue;
      if (from[0] === "apps" && to[0] === "apps" && from.length > 2 && to.length > 2 && from[1] !== to[1]) {
        faults.push(`${name}: imports "${spec}", but apps/${to[1]}/ is a peer of apps/${from[1]}/`);
        continue;
      }
      if (to[0] === from[0]) continue;
      const toRank = to.length === 1 ? Infinity : rankOf.get(to[0]);
      if (toRank === undefined || toRank >= fromRank) {
        const target = to.length === 1 ? "the top of src/" : `${to[0]}/`;
        faults.push(`${name}: imports "${spec}", but ${target} is not below ${from[0]}/`);
      }
    }
  }
  return faults.sort();
}

// Each file's text, keyed by its path under src/ (the glob's keys, less their prefix).
const underSrc = (files: Record<string, string>, prefix: string) =>
  Object.fromEntries(Object.entries(files).map(([path, text]) => [path.slice(prefix.length), text]));
const PAGE = underSrc(
  import.meta.glob<string>("./**/*.{ts,tsx}", { query: "?raw", import: "default", eager: true }),
  "./",
);
const FIXTURE = underSrc(
  import.meta.glob<string>("../layers-fixture/src/**/*.{ts,tsx}", { query: "?raw", import: "default", eager: true }),
  "../layers-fixture/src/",
);

describe("page layers", () => {
  it("the page's sources keep the order", () => {
    expect(checkLayers(PAGE)).toEqual([]);
  });

  it("the check names every planted fault of the fixture, and only those", () => {
    expect(checkLayers(FIXTURE)).toEqual([
      `src/apps/vault/VaultApp.tsx: imports "../arkseal/ArksealApp", but apps/arkseal/ is a peer of apps/vault/`,
      `src/components/Sideways.tsx: imports "../layout/Shell", but layout/ is not below components/`,
      `src/extras/stray.ts: src/extras is in no layer`,
      `src/hooks/useLater.ts: imports "../components/Sideways", but components/ is not below hooks/`,
      `src/lib/reachesUp.ts: imports "../store/appStore", but store/ is not below lib/`,
      `src/screens/Login.tsx: imports "../apps/subApps", but apps/ is not below screens/`,
    ]);
  });
});
