import { describe, expect, it } from "vitest";
import type { Server, ToolImportHost } from "../../lib/contract/records";
import { importedWithoutLogin } from "./importSummary";

const server = (name: string, extra: Partial<Server> = {}) =>
  ({
    id: name,
    name,
    host: `${name}.lab`,
    port: 22,
    username: "ops",
    authType: "password",
    protocol: "ssh",
    ...extra,
  }) as Server;
const host = (name: string, extra: Partial<ToolImportHost> = {}) =>
  ({ name, host: `${name}.lab`, port: 22, user: "ops", password: false, keyFile: null, ...extra }) as ToolImportHost;

describe("the imported servers offered a login method", () => {
  it.each<[string, Server, ToolImportHost, boolean]>([
    ["nothing came along", server("a"), host("a"), true],
    ["its password came along", server("a"), host("a", { password: true }), false],
    ["its key file came along", server("a", { authType: "keyFile" }), host("a", { keyFile: "/k" }), false],
    ["an FTP server logs in with a password only", server("a", { protocol: "ftp" }), host("a"), false],
    [
      "a session without a user is matched by an empty one",
      server("a", { username: "" }),
      host("a", { user: null }),
      true,
    ],
    ["another session's password is not this one's", server("a"), host("a", { port: 2222, password: true }), true],
  ])("%s", (_what, imported, previewed, offered) => {
    expect(importedWithoutLogin([imported], [previewed])).toEqual(offered ? [imported] : []);
  });
});
