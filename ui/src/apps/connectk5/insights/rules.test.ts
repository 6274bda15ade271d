import { describe, expect, it } from "vitest";
import type { CurrentMetrics, Service } from "../../../lib/contract/records";
import {
  appendMetrics,
  connectionStateColor,
  emptySeries,
  filterConnections,
  filterServices,
  formatInsightBytes,
  formatInsightRate,
  isConnectionLoss,
  isPermissionError,
  osDisplayName,
  readCachedInfo,
  serviceActions,
  serviceStateColor,
  TERTIARY,
} from "./rules";

const metrics = (n: number): CurrentMetrics => ({
  cpu_percent: n,
  memory_percent: n + 1,
  memory_used: 0,
  memory_total: 0,
  swap_percent: n + 2,
  swap_used: 0,
  swap_total: 0,
  network_in_rate: n + 3,
  network_out_rate: n + 4,
});

describe("metrics series", () => {
  it("70 answers leave the 60 newest in every series, oldest dropped first", () => {
    let series = emptySeries();
    for (let i = 0; i < 70; i++) series = appendMetrics(series, metrics(i), 1000 * i);
    for (const [name, offset] of [
      ["cpu", 0],
      ["memory", 1],
      ["swap", 2],
      ["networkIn", 3],
      ["networkOut", 4],
    ] as const) {
      expect(series[name]).toHaveLength(60);
      expect(series[name][0]).toEqual({ timestamp: 10000, value: 10 + offset });
      expect(series[name][59]).toEqual({ timestamp: 69000, value: 69 + offset });
    }
  });
});

describe("names and texts", () => {
  it.each([
    [{ type: "Debian" }, "Debian"],
    [{ type: "RedHat" }, "Red Hat"],
    [{ type: "Arch" }, "Arch Linux"],
    [{ type: "Other", value: "Gentoo <b>2.17</b>" }, "Gentoo <b>2.17</b>"],
    [{ type: "Unsupported" }, "Unsupported"],
  ] as const)("%j is shown as %s", (os, name) => expect(osDisplayName(os)).toBe(name));

  it.each([
    [0, "0 Bytes"],
    [1023, "1023 Bytes"],
    [1024, "1 KB"],
    [1536, "1.5 KB"],
    [1234567, "1.18 MB"],
    [5 * 1024 ** 4, "5 TB"],
    [3 * 1024 ** 5, "3072 TB"],
  ])("%i bytes read %s", (n, text) => expect(formatInsightBytes(n)).toBe(text));

  it("rates add /s", () => expect(formatInsightRate(2048)).toBe("2 KB/s"));
});

describe("failure texts", () => {
  it.each([
    ["SSH session closed", true],
    ["connection reset", true],
    ["read timeout", true],
    ["Connection reset", false],
    ["ssh gone", false],
    ["Timeout", false],
    ["parse error", false],
  ])("%j is a connection loss: %s", (text, loss) => expect(isConnectionLoss(text)).toBe(loss));

  it.each([
    ["Access DENIED", true],
    ["Permission problem", true],
    ["no such file", false],
  ])("%j asks for permissions: %s", (text, yes) => expect(isPermissionError(text)).toBe(yes));
});

describe("state colours", () => {
  it.each([
    ["active", "#10b981"],
    ["inactive", TERTIARY],
    ["failed", "#ef4444"],
    ["reloading", "#f59e0b"],
    ["Active", "#f59e0b"],
  ])("service %s is %s", (state, color) => expect(serviceStateColor(state)).toBe(color));

  it.each([
    ["ESTAB", TERTIARY],
    ["ESTABLISHED", "#10b981"],
    ["LISTEN", "#3b82f6"],
    ["CLOSE_WAIT", "#ef4444"],
    ["TIME_WAIT", "#f59e0b"],
    ["UNCONN", TERTIARY],
  ])("connection %s is %s", (state, color) => expect(connectionStateColor(state)).toBe(color));
});

describe("filters and actions", () => {
  const services: Service[] = [
    {
      name: "ssh.service",
      load_state: "loaded",
      active_state: "active",
      sub_state: "running",
      description: "OpenBSD Secure Shell server",
    },
    {
      name: "cron.service",
      load_state: "loaded",
      active_state: "inactive",
      sub_state: "dead",
      description: "regular background program processing daemon",
    },
    { name: "odd.service", load_state: "loaded", active_state: "reloading", sub_state: "x", description: "odd" },
  ];
  it.each([
    ["", "all", ["ssh.service", "cron.service", "odd.service"]],
    ["SECURE", "all", ["ssh.service"]],
    ["BACKGROUND", "inactive", ["cron.service"]],
    ["", "active", ["ssh.service"]],
    ["", "failed", []],
    ["ssh", "inactive", []],
  ] as const)("search %j under %s", (search, filter, names) => {
    expect(filterServices(services, search, filter).map((s) => s.name)).toEqual(names);
  });

  it("connections match on any column without regard to case", () => {
    const conns = [
      { protocol: "tcp", local_address: "0.0.0.0:22", remote_address: "*:*", state: "LISTEN", process: "sshd" },
      { protocol: "udp", local_address: "127.0.0.1:53", remote_address: "*:*", state: "UNCONN", process: "" },
    ];
    expect(filterConnections(conns, "SSHD")).toHaveLength(1);
    expect(filterConnections(conns, "listen")).toHaveLength(1);
    expect(filterConnections(conns, ":")).toHaveLength(2);
  });

  it.each([
    ["active", ["stop", "restart", "enable", "disable"]],
    ["inactive", ["start", "restart", "enable", "disable"]],
    ["reloading", ["start", "restart", "enable", "disable"]],
  ])("%s offers %j", (state, actions) => expect(serviceActions(state)).toEqual(actions));
});

describe("system-info cache", () => {
  it.each([
    ["fresh", { info: '{"hostname":"h"}', time: "1000" }, 120999, { hostname: "h" }],
    ["too old", { info: '{"hostname":"h"}', time: "1000" }, 121000, null],
    ["no time", { info: '{"hostname":"h"}' }, 1000, null],
    ["broken", { info: "{", time: "1000" }, 1000, null],
  ] as const)("%s", (_, stored, now, expected) => {
    sessionStorage.clear();
    if ("info" in stored) sessionStorage.setItem("system_info_s1", stored.info);
    if ("time" in stored) sessionStorage.setItem("system_info_s1_time", stored.time);
    expect(readCachedInfo(sessionStorage, "s1", now)).toEqual(expected);
  });
});
