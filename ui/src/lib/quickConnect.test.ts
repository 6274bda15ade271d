import { describe, expect, it } from "vitest";
import { parseQuickConnect, QUICK_CONNECT_HINT, type QuickTarget } from "./quickConnect";

const target = (fields: Partial<QuickTarget>): QuickTarget => ({
  host: "",
  port: 22,
  username: null,
  keyFile: null,
  jump: null,
  agentForwarding: false,
  x11Forwarding: "off",
  ignored: [],
  ...fields,
});

describe("quick connect", () => {
  it.each<[string, Partial<QuickTarget>]>([
    ["web1", { host: "web1" }],
    ["  alice@web1.example.com ", { host: "web1.example.com", username: "alice" }],
    ["alice@10.0.0.5:2222", { host: "10.0.0.5", port: 2222, username: "alice" }],
    ["bob@[::1]:2200", { host: "::1", port: 2200, username: "bob" }],
    ["[fe80::1%eth0]", { host: "fe80::1%eth0" }],
    ["ssh://carol@db.internal:2022", { host: "db.internal", port: 2022, username: "carol" }],
    ["SSH://carol@db.internal/", { host: "db.internal", username: "carol" }],
    ["ssh://first.last%40corp@h", { host: "h", username: "first.last@corp" }],
    ["ssh://u;fingerprint=abc@h:22", { host: "h", username: "u" }],
    [
      "ssh -p 2222 -i ~/.ssh/id_web -J jump@bastion alice@web1",
      { host: "web1", port: 2222, username: "alice", keyFile: "~/.ssh/id_web", jump: "jump@bastion" },
    ],
    ["/usr/bin/ssh -l deploy -p2200 web2", { host: "web2", port: 2200, username: "deploy" }],
    ["ssh -A -o Port=2201 -o User=ops web3", { host: "web3", port: 2201, username: "ops", agentForwarding: true }],
    ["ssh -X h", { host: "h", x11Forwarding: "untrusted" }],
    ["ssh -AY h", { host: "h", agentForwarding: true, x11Forwarding: "trusted" }],
    ["ssh -Y -x h", { host: "h" }],
    ["ssh -o ForwardX11=yes -o ForwardX11Trusted=true h", { host: "h", x11Forwarding: "trusted" }],
    ["ssh -oForwardX11=no -X h", { host: "h", x11Forwarding: "untrusted" }],
    ["ssh -o ForwardX11=maybe h", { host: "h", ignored: ["-o ForwardX11=maybe"] }],
    ["ssh -oProxyJump=b1,b2 -o 'IdentityFile /k e y' h", { host: "h", jump: "b1,b2", keyFile: "/k e y" }],
    ["ssh -p 2222 alice@h:2200", { host: "h", port: 2200, username: "alice" }],
    ["ssh -l bob alice@h", { host: "h", username: "alice" }],
    [
      "ssh -4 -C -v -L 8080:localhost:80 -o ServerAliveInterval=30 h",
      { host: "h", ignored: ["-4", "-C", "-v", "-L 8080:localhost:80", "-o ServerAliveInterval=30"] },
    ],
    ["ssh -t h sudo systemctl restart nginx", { host: "h", ignored: ["-t", "sudo systemctl restart nginx"] }],
    ["ssh -- h", { host: "h" }],
    ['ssh -i "/home/a b/key" h', { host: "h", keyFile: "/home/a b/key" }],
  ])("%s", (line, expected) => {
    expect(parseQuickConnect(line)).toEqual({ ok: true, target: target(expected) });
  });

  it.each([
    ["", QUICK_CONNECT_HINT],
    ["ssh -p 22", QUICK_CONNECT_HINT],
    ["alice@h:0", "Invalid port: 0"],
    ["alice@h:70000", "Invalid port: 70000"],
    ["alice@h:", "Invalid port: "],
    ["ssh -p x h", "Invalid port: x"],
    ["ssh -p", "Option -p needs a value"],
    ["ssh -Z h", "Unknown ssh option: -Z"],
    ["http://h", "Unsupported address: http://"],
    ["ssh://h/var/log", "An ssh:// address names no path"],
    // An address pasted or handed over is an address: nothing after it becomes an option.
    ["ssh://x/ssh -A -Y -o ForwardX11Trusted=yes ops@h", "An ssh:// address is one address, not a command line"],
    ["ssh://ops@h -A", "An ssh:// address is one address, not a command line"],
    ["h;rm -rf ~", "Invalid host: h;rm"],
    ["-oProxyCommand=evil", QUICK_CONNECT_HINT],
    ["a$(x)@h", "Invalid user name: a$(x)"],
    ["ssh 'h", "Unclosed quote in the command line"],
    ["alice@h\nrm", "The text holds control characters"],
  ])("refuses %j", (line, error) => {
    expect(parseQuickConnect(line)).toEqual({ ok: false, error });
  });
});
