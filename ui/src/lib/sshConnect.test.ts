import { describe, expect, it } from "vitest";
import { passphraseRequestOf } from "./sshConnect";

describe("key passphrase requests", () => {
  it.each([
    [
      "SSH error: Key passphrase required for server 1a2b-3c: /home/u/.ssh/id_ed25519",
      { serverId: "1a2b-3c", keyFile: "/home/u/.ssh/id_ed25519", wrong: false },
    ],
    ["SSH error: Wrong key passphrase for server abc: /k y", { serverId: "abc", keyFile: "/k y", wrong: true }],
    // A jump host's key, wrapped in the target's error.
    [
      "SSH error: Failed to connect: through jump host 'b': Key passphrase required for server j1: /k",
      { serverId: "j1", keyFile: "/k", wrong: false },
    ],
    ["SSH error: Authentication failed: Permission denied (publickey)", null],
    ["SSH error: Wrong key passphrase: the passphrase does not open the key file /k", null],
  ])("%s", (text, expected) => {
    expect(passphraseRequestOf(text)).toEqual(expected);
  });
});
