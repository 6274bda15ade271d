import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { Refusal, scriptCore } from "../../store/scriptedCore";
import { useRevealedCredentials } from "./useRevealedCredentials";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Secrets = ReturnType<typeof useRevealedCredentials>;
let secrets: Secrets;
const report = (value: Secrets) => (secrets = value);
function Probe() {
  report(useRevealedCredentials("srv"));
  return null;
}

const host = document.createElement("div");
const root = createRoot(host);
const state = () => ({
  confirming: secrets.confirming,
  credentials: secrets.credentials,
  loading: secrets.loading,
  error: secrets.error,
});
afterEach(async () => {
  await act(async () => root.render(null));
  delete window.__K5_BRIDGE__;
});

describe("revealing a server's stored secrets", () => {
  it.each([
    [
      { password: "pw", privateKey: null },
      { credentials: { password: "pw", privateKey: null }, error: "" },
    ],
    [
      new Refusal("Authentication error: Profile is locked"),
      { credentials: null, error: "Authentication error: Profile is locked" },
    ],
  ])("asks, confirms and shows what the core answers (%j)", async (answer, shown) => {
    const calls = scriptCore({ get_server_credentials: answer });
    await act(async () => root.render(<Probe />));
    act(() => secrets.ask());
    expect(state()).toEqual({ confirming: true, credentials: null, loading: false, error: "" });
    await act(() => secrets.reveal());
    expect(calls).toEqual([["get_server_credentials", { serverId: "srv" }]]);
    expect(state()).toEqual({ confirming: false, loading: false, ...shown });
    act(() => secrets.hide());
    expect(state()).toEqual({ confirming: false, credentials: null, loading: false, error: "" });
  });
});
