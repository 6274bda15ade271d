import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "../../../store/appStore";
import { Refusal, scriptCore, toastsShown, type Call } from "../../../store/scriptedCore";
import { useSshKeyGen } from "./useSshKeyGen";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const PAIR = {
  privateKey: "PRIV",
  publicKey: "PUB",
  fingerprint: "SHA256:x",
  keyType: "rsa",
  keySize: 4096,
  comment: null,
};

describe("the SSH key generator", () => {
  const host = document.createElement("div");
  const root = createRoot(host);
  let keygen: ReturnType<typeof useSshKeyGen>;
  let calls: Call[];
  function Probe() {
    keygen = useSshKeyGen();
    return null;
  }
  const generated = () => calls.filter(([name]) => name === "ssh_keygen_generate");
  // Types the passphrase and its confirmation, then asks for a key.
  async function generate(passphrase: string, confirm: string) {
    act(() => keygen.set("passphrase", passphrase));
    act(() => keygen.setConfirm(confirm));
    await act(async () => keygen.generate());
  }

  beforeEach(async () => {
    useAppStore.setState({ toasts: [] });
    calls = scriptCore({ ssh_keygen_generate: PAIR });
    await act(async () => root.render(<Probe />));
  });
  afterEach(() => {
    act(() => root.render(null));
    delete window.__K5_BRIDGE__;
  });

  it("makes a pair with the options given and clears the confirmation", async () => {
    act(() => keygen.set("comment", "me@host"));
    await generate("secret", "secret");
    expect(generated()).toEqual([
      ["ssh_keygen_generate", { options: { keyType: "rsa", keySize: 4096, comment: "me@host", passphrase: "secret" } }],
    ]);
    expect(keygen).toMatchObject({ pair: PAIR, confirm: "", busy: false });
    expect(toastsShown()).toEqual([["success", "SSH key pair generated successfully"]]);
  });

  it("refuses passphrases that differ, without calling the core", async () => {
    await generate("secret", "secrets");
    expect(keygen.mismatch).toBe(true);
    expect(generated()).toEqual([]);
    expect(toastsShown()).toEqual([["error", "Passphrases do not match"]]);
  });

  it("ignores a confirmation left behind by a passphrase since cleared", async () => {
    await generate("secret", "secret");
    await generate("", "old");
    expect(generated()).toHaveLength(2);
  });

  it.each([
    ["ssh-keygen: command not found", "ssh-keygen not found. Please install OpenSSH tools."],
    ["Invalid key size", "Failed to generate SSH key: Invalid key size"],
  ])("says why the core made none: %s", async (refusal, toast) => {
    calls = scriptCore({ ssh_keygen_generate: new Refusal(refusal) });
    await generate("", "");
    expect(keygen).toMatchObject({ pair: null, busy: false });
    expect(toastsShown()).toEqual([["error", toast]]);
  });
});
