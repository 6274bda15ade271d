import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Service, SystemInfo } from "../../../lib/contract/records";
import { useAppStore } from "../../../store/appStore";
import { SystemInfoCards } from "./OverviewTab";
import { NetworkTab } from "./NetworkTab";
import { ServicesTab } from "./ServicesTab";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const HOSTILE = '<img src=x onerror="window.__hostile=1">';
const host = document.createElement("div");
document.body.appendChild(host);
const root = createRoot(host);
let calls: { name: string; args: Record<string, unknown> }[] = [];
let answer: (name: string) => Promise<unknown> = () => Promise.resolve(null);

beforeEach(() => {
  calls = [];
  useAppStore.setState({ toasts: [] });
  window.__K5_BRIDGE__ = {
    invoke: (name, args = {}) => {
      calls.push({ name, args });
      return answer(name);
    },
    listen: () => () => {},
  };
});
afterEach(async () => {
  await act(async () => root.render(null));
  vi.useRealTimers();
});

const info: SystemInfo = {
  os_version: HOSTILE,
  cpu_model: HOSTILE,
  cpu_count: 2,
  total_memory: "1 GB",
  total_swap: "0 B",
  kernel_name: "Linux",
  kernel_release: HOSTILE,
  kernel_version: HOSTILE,
  architecture: "x86_64",
  hostname: HOSTILE,
  uptime: "1 day",
  boot_time: "today",
  logged_in_user: "ops",
  user_group: HOSTILE,
  network_interfaces: [{ name: HOSTILE, ip_address: "10.0.0.1", cidr: HOSTILE }],
};
const services: Service[] = [
  { name: "cron.service", load_state: "loaded", active_state: "active", sub_state: "running", description: HOSTILE },
];

describe("remote texts", () => {
  it("system facts and services are text, never markup", async () => {
    await act(async () =>
      root.render(
        <>
          <SystemInfoCards info={info} accent="#fff" />
          <ServicesTab sessionId="s" services={services} setServices={() => {}} accent="#fff" />
        </>,
      ),
    );
    expect(host.querySelector("img")).toBeNull();
    expect(host.textContent).toContain(HOSTILE);
    expect(host.textContent?.split(HOSTILE).length).toBeGreaterThan(8);
  });
});

describe("service actions", () => {
  const clickTitle = async (title: string) => {
    await act(async () => (host.querySelector(`button[title="${title}"]`) as HTMLButtonElement).click());
  };

  it("a first load that fails is reported, not shown as an empty host", async () => {
    answer = () => Promise.reject("SSH error: channel closed");
    await act(async () =>
      root.render(
        <>
          <ServicesTab sessionId="s" services={[]} setServices={() => {}} accent="#fff" />
          <NetworkTab sessionId="s" connections={[]} setConnections={() => {}} />
        </>,
      ),
    );
    expect(calls.map((c) => c.name).sort()).toEqual(["insights_list_network_connections", "insights_list_services"]);
    expect(
      useAppStore
        .getState()
        .toasts.map((t) => [t.type, t.message])
        .sort(),
    ).toEqual([
      ["error", "Failed to load connections: SSH error: channel closed"],
      ["error", "Failed to load services: SSH error: channel closed"],
    ]);
  });

  it("a host without a service manager says so in the table instead of listing no services", async () => {
    answer = () => Promise.reject("Not found: Service manager unavailable: systemd is not running on this host");
    await act(async () =>
      root.render(<ServicesTab sessionId="s" services={[]} setServices={() => {}} accent="#fff" />),
    );
    expect(host.querySelector("[data-services-empty]")?.textContent).toBe(
      "Service manager unavailable: systemd is not running on this host",
    );
    expect(useAppStore.getState().toasts).toEqual([]);
  });

  it("a failed action is reported and the list is not reloaded", async () => {
    vi.useFakeTimers();
    answer = (name) =>
      name === "insights_execute_service_action"
        ? Promise.reject("SSH error: Service action failed (exit status 1)")
        : Promise.resolve([]);
    await act(async () =>
      root.render(<ServicesTab sessionId="s" services={services} setServices={() => {}} accent="#fff" />),
    );
    await clickTitle("Restart");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2000);
    });
    expect(calls.map((c) => c.name)).toEqual(["insights_execute_service_action"]);
    expect(calls[0].args).toEqual({ sessionId: "s", action: "restart", serviceName: "cron.service" });
    expect(useAppStore.getState().toasts.map((t) => [t.type, t.message])).toEqual([
      ["error", "Failed to restart service: SSH error: Service action failed (exit status 1)"],
    ]);
  });

  it("stop asks first, and a done action reloads the list a second later", async () => {
    vi.useFakeTimers();
    answer = (name) => Promise.resolve(name === "insights_list_services" ? services : null);
    await act(async () =>
      root.render(<ServicesTab sessionId="s" services={services} setServices={() => {}} accent="#fff" />),
    );
    await clickTitle("Stop");
    expect(calls).toEqual([]);
    expect(host.ownerDocument.body.textContent).toContain("Are you sure you want to stop the service cron.service?");
    const confirm = [...document.querySelectorAll("button")].find((b) => b.textContent === "Confirm")!;
    await act(async () => confirm.click());
    expect(calls.map((c) => c.name)).toEqual(["insights_execute_service_action"]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(999);
    });
    expect(calls).toHaveLength(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(calls.map((c) => c.name)).toEqual(["insights_execute_service_action", "insights_list_services"]);
  });
});
