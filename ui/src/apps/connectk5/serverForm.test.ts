import { describe, expect, it } from "vitest";
import { emptyServerForm, parsePort, toServerInput, validateServerForm, withProtocol } from "./serverForm";
import { DEFAULT_SERIAL } from "./serialSettings";

describe("server form", () => {
  it("switches port and authentication with the protocol", () => {
    const key = { ...emptyServerForm(), authType: "privateKey" as const };
    const ftp = withProtocol(key, "ftp");
    expect([ftp.port, ftp.authType]).toEqual([21, "password"]);
    const back = withProtocol(ftp, "ssh");
    expect([back.port, back.authType]).toEqual([22, "password"]);
    expect(withProtocol(key, "ssh").authType).toBe("privateKey");
    expect(withProtocol(key, "ftps").port).toBe(21);
    const telnet = withProtocol({ ...key, password: "typed", privateKey: "KEY" }, "telnet");
    expect([telnet.port, telnet.authType, telnet.password, telnet.privateKey]).toEqual([23, "password", "", ""]);
  });

  it.each([
    ["", 22],
    ["abc", 22],
    ["2222", 2222],
    ["0", 0],
    ["70000", 70000],
  ])("port text %j reads %s", (text, port) => {
    expect(parsePort(text)).toBe(port);
  });

  it.each([
    // form changes, editing, expected messages
    [{}, false, ["name", "host", "username", "password"]],
    [{ name: "a", host: "h", username: "u" }, true, []],
    [{ name: "a", host: "h", username: "u", port: 0 }, true, ["port"]],
    [{ name: "a", host: "h", username: "u", authType: "privateKey" }, false, ["privateKey"]],
    [{ name: " ", host: "h", username: "u", password: "p" }, false, ["name"]],
    [{ name: "a", host: "h", username: "u", authType: "agent" }, false, []],
    [{ name: "a", host: "h", username: "u", authType: "keyFile", keyPath: " " }, true, ["keyPath"]],
    [{ name: "a", host: "h", username: "u", authType: "keyFile", keyPath: "~/.ssh/id_ed25519" }, false, []],
    [{ name: "a", host: "h", username: "u", password: "p", keepAliveInterval: 86401 }, false, ["keepAliveInterval"]],
    [{ name: "a", host: "h", username: "u", password: "p", keepAliveInterval: 1.5 }, false, ["keepAliveInterval"]],
    // A telnet login is typed in its terminal: no user name or password needed.
    [{ name: "a", host: "h", protocol: "telnet" }, false, []],
    // A serial line is its device: no host, port or login.
    [{ name: "a", protocol: "serial", serial: { ...DEFAULT_SERIAL, device: "/dev/ttyUSB0" } }, false, []],
    [{ name: "a", protocol: "serial", serial: DEFAULT_SERIAL }, false, ["device"]],
    [{ name: "a", protocol: "serial", serial: { ...DEFAULT_SERIAL, device: "ttyS0" } }, false, ["device"]],
  ] as const)("%o (editing %s)", (fields, editing, expected) => {
    expect(Object.keys(validateServerForm({ ...emptyServerForm(), ...fields }, editing)).sort()).toEqual(
      [...expected].sort(),
    );
  });

  it("never sends a secret for a telnet server", () => {
    const form = { ...emptyServerForm(), name: "sw", host: "h", protocol: "telnet" as const, password: "pw" };
    expect(toServerInput(form)).not.toHaveProperty("password");
    expect(toServerInput(form)).not.toHaveProperty("privateKey");
  });

  it("sends a serial line as its device and settings, with nothing of a login", () => {
    const serial = { ...DEFAULT_SERIAL, device: " /dev/ttyS1 ", speed: 9600, enter: "crlf" as const };
    const form = { ...withProtocol({ ...emptyServerForm("f"), password: "pw" }, "serial"), name: " sw ", serial };
    expect(toServerInput(form)).toEqual({
      name: "sw",
      host: "/dev/ttyS1",
      port: 0,
      username: "",
      authType: "password",
      protocol: "serial",
      folderId: "f",
      color: null,
      label: null,
      terminalScheme: null,
      serial: { ...serial, device: "/dev/ttyS1" },
    });
  });

  it("sends trimmed fields and only the chosen, typed secret", () => {
    const form = {
      ...emptyServerForm("f"),
      name: " web ",
      host: " h ",
      username: " u ",
      password: "pw",
      privateKey: "KEY",
      label: " PROD ",
      terminalScheme: "Nord",
    };
    expect(toServerInput(form)).toEqual({
      name: "web",
      host: "h",
      port: 22,
      username: "u",
      authType: "password",
      protocol: "ssh",
      usePassiveMode: true,
      folderId: "f",
      password: "pw",
      keyPath: null,
      agentForwarding: false,
      keepAliveInterval: 30,
      jumpServerId: null,
      x11Forwarding: "off",
      color: null,
      label: "PROD",
      terminalScheme: "Nord",
    });
    // A key path goes along only for a key-file login; the route, keep-alive and X11 choice always do.
    expect(
      toServerInput({
        ...form,
        keyPath: " ~/.ssh/id_rsa ",
        jumpServerId: "b",
        keepAliveInterval: 0,
        x11Forwarding: "untrusted",
      }),
    ).toMatchObject({
      keyPath: null,
      jumpServerId: "b",
      keepAliveInterval: 0,
      x11Forwarding: "untrusted",
    });
    expect(toServerInput({ ...form, authType: "keyFile", keyPath: " ~/.ssh/id_rsa " })).toMatchObject({
      keyPath: "~/.ssh/id_rsa",
    });
    expect(toServerInput({ ...form, password: "" })).not.toHaveProperty("password");
    expect(toServerInput({ ...form, authType: "privateKey" })).toMatchObject({ privateKey: "KEY" });
    expect(toServerInput({ ...form, authType: "privateKey" })).not.toHaveProperty("password");
  });
});
