import { describe, expect, it } from "vitest";
import type { StatusSample } from "../../../lib/contract/records";
import { choiceOf, stripWanted, withServerChoice } from "../../../lib/statusStripChoice";
import { compactBytes, cpuShare, hiddenReason, networkRates, percentText, stripFields } from "./statusStrip";

const sample = (fields: Partial<StatusSample> = {}): StatusSample => ({
  uptime_seconds: 1000,
  load_1: 0.5,
  load_5: 0.25,
  load_15: 1,
  cpu_busy_ticks: 100,
  cpu_total_ticks: 1000,
  memory_used: 3 * 1024 ** 3,
  memory_total: 8 * 1024 ** 3,
  memory_percent: 37.5,
  disk_used: 20 * 1024 ** 3,
  disk_total: 80 * 1024 ** 3,
  disk_percent: 25,
  network_received: 10_000,
  network_sent: 5_000,
  ...fields,
});

describe("status strip texts", () => {
  it.each([
    [0, "0 B"],
    [512, "512 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [10 * 1024, "10 KB"],
    [34.4 * 1024 ** 2, "34 MB"],
    [7.6 * 1024 ** 3, "7.6 GB"],
    [3 * 1024 ** 5, "3.0 PB"],
    [5 * 1024 ** 6, "5120 PB"],
    [-5, "0 B"],
  ])("%d bytes are %s", (bytes, text) => expect(compactBytes(bytes)).toBe(text));

  it.each([
    [0, "0%"],
    [37.5, "38%"],
    [99.6, "100%"],
    [140, "100%"],
    [-3, "0%"],
  ])("%d percent is %s", (percent, text) => expect(percentText(percent)).toBe(text));

  it("a first sample shows memory, disk and load, and waits for CPU and network", () => {
    const fields = stripFields(null, sample());
    expect(fields.map((f) => [f.label, f.value])).toEqual([
      ["CPU", "…"],
      ["Mem", "38%"],
      ["Disk /", "25%"],
      ["Net", "…"],
      ["Load", "0.50 0.25 1.00"],
    ]);
    expect(fields.map((f) => f.detail)).toEqual([
      "Processor use: measuring",
      "Memory: 3.0 GB of 8.0 GB used",
      "Disk of /: 20 GB of 80 GB used",
      "Network: measuring",
      "Load average over 1, 5 and 15 minutes",
    ]);
  });

  it("a pair gives the processor's share and the rates per second of the host's clock", () => {
    const later = sample({
      uptime_seconds: 1004,
      cpu_busy_ticks: 150,
      cpu_total_ticks: 1400,
      network_received: 10_000 + 4 * 2048,
      network_sent: 5_000 + 4 * 300,
    });
    const fields = stripFields(sample(), later);
    expect(fields.find((f) => f.key === "cpu")).toMatchObject({ value: "13%", detail: "Processor use: 12.5%" });
    expect(fields.find((f) => f.key === "network")?.value).toBe("↓ 2.0 KB/s ↑ 300 B/s");
  });

  it("the host's failure is the marker's reason, without the kind's prefix", () => {
    expect(
      hiddenReason("SSH error: Status unavailable: the uptime could not be read: cat: /proc/uptime: No such file"),
    ).toBe(
      "Status strip hidden: Status unavailable: the uptime could not be read: cat: /proc/uptime: No such file. Click to try again.",
    );
    expect(hiddenReason("Not found: SSH session not found: s1")).toBe(
      "Status strip hidden: Not found: SSH session not found: s1. Click to try again.",
    );
  });
});

describe("pairs of samples", () => {
  it.each([
    ["4 s apart", { uptime_seconds: 1004 }, true],
    ["15 s apart", { uptime_seconds: 1015 }, true],
    ["too far apart (the terminal was hidden)", { uptime_seconds: 1016 }, false],
    ["the same moment", { uptime_seconds: 1000 }, false],
    ["the host rebooted", { uptime_seconds: 30 }, false],
  ])("%s: paired %s", (_name, later, paired) => {
    const next = sample({ ...later, cpu_busy_ticks: 200, cpu_total_ticks: 1100 });
    expect(cpuShare(sample(), next) !== null).toBe(paired);
    expect(networkRates(sample(), next) !== null).toBe(paired);
  });

  it("no tick passed: no share; counters that went back count 0", () => {
    const later = sample({ uptime_seconds: 1002, network_received: 4_000, network_sent: 7_000 });
    expect(cpuShare(sample(), later)).toBeNull();
    expect(networkRates(sample(), later)).toEqual({ in: 0, out: 1000 });
    expect(cpuShare(null, later)).toBeNull();
  });
});

describe("which terminals show the strip", () => {
  it.each([
    ["off by default", {}, "a", false],
    ["the default on", { statusStrip: true }, "a", true],
    ["a server's own on", { statusStrip: false, statusStripServers: { a: true } }, "a", true],
    ["a server's own off", { statusStrip: true, statusStripServers: { a: false } }, "a", false],
    ["another server's choice", { statusStrip: true, statusStripServers: { b: false } }, "a", true],
    ["no server known", { statusStrip: true, statusStripServers: { a: false } }, undefined, true],
    ["stored values of another shape", { statusStrip: "yes", statusStripServers: { a: "no" } }, "a", false],
    ["a list instead of a map", { statusStrip: true, statusStripServers: [false] }, "0", true],
  ])("%s", (_name, preferences, server, wanted) => expect(stripWanted(preferences, server)).toBe(wanted));

  it("a server's choice is set, read back and dropped; values of another shape go", () => {
    const start = { a: true, junk: "x" };
    const off = withServerChoice(start, "b", "off");
    expect(off).toEqual({ a: true, b: false });
    expect([choiceOf(off, "a"), choiceOf(off, "b"), choiceOf(off, "c")]).toEqual(["on", "off", "default"]);
    expect(withServerChoice(off, "a", "default")).toEqual({ b: false });
    expect(withServerChoice(null, "a", "on")).toEqual({ a: true });
    expect(start).toEqual({ a: true, junk: "x" });
  });
});
