import { describe, expect, it } from "vitest";
import { DASHBOARD_LIMIT, recentItems, type VaultItem } from "./kinds";

function item(n: number, updatedAt: string, fields: Record<string, unknown> = {}): VaultItem {
  return { id: `i${n}`, projectId: "p", createdAt: "2026-01-01 00:00:00", updatedAt, ...fields };
}

const day = (d: number) => `2026-03-${String(d).padStart(2, "0")} 10:00:00`;

describe("dashboard cards", () => {
  it("shows at most ten, newest change first", () => {
    const items = Array.from({ length: 12 }, (_, n) => item(n, day(n + 1)));
    const shown = recentItems(items, ["name"], "");
    expect(shown).toHaveLength(DASHBOARD_LIMIT);
    expect(shown.map((i) => i.id)).toEqual(["i11", "i10", "i9", "i8", "i7", "i6", "i5", "i4", "i3", "i2"]);
  });

  it("keeps the listed order among equal times", () => {
    const items = [item(1, day(2)), item(2, day(5)), item(3, day(2)), item(4, day(5))];
    expect(recentItems(items, ["name"], "").map((i) => i.id)).toEqual(["i2", "i4", "i1", "i3"]);
  });

  it("falls back to the creation time", () => {
    const items = [item(1, "", { createdAt: day(1) }), item(2, "", { createdAt: day(9) })];
    expect(recentItems(items, ["name"], "").map((i) => i.id)).toEqual(["i2", "i1"]);
  });

  it.each([
    ["name, any case", "WEB", ["i1"]],
    ["a second field", "root", ["i2"]],
    ["no field", "zzz", []],
    ["a field that is not searched", "secret", []],
  ])("filters on %s", (_case, filter, ids) => {
    const items = [
      item(1, day(1), { name: "web-1", username: "admin", password: "secret" }),
      item(2, day(2), { name: "db", username: "root", password: "secret" }),
    ];
    expect(recentItems(items, ["name", "username"], filter).map((i) => i.id)).toEqual(ids);
  });
});
