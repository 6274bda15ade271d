import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { Refusal, scriptCore, settle, type Call } from "../../store/scriptedCore";
import { useServerFolders } from "./useServerFolders";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const entry = (name: string, dir: boolean) => ({ name, path: `./${name}`, is_directory: dir });

describe("a server's folders to pick from", () => {
  const host = document.createElement("div");
  const root = createRoot(host);
  let picker: ReturnType<typeof useServerFolders>;
  let calls: Call[];
  function Probe() {
    picker = useServerFolders("web");
    return null;
  }
  const open = () => act(async () => root.render(<Probe />));
  const close = () => act(async () => root.render(null));
  const named = (name: string) => calls.filter(([n]) => n === name).map(([, args]) => args);

  beforeEach(() => {
    calls = scriptCore({
      ssh_connect: "sess-1",
      sftp_list_directory: ({ path }: { path: string }) =>
        path === "./gone" ? new Refusal("No such file") : [entry("www", true), entry("notes.txt", false)],
    });
  });
  afterEach(async () => {
    await close();
    delete window.__K5_BRIDGE__;
  });

  it("connects unlogged and lists only folders, at home first", async () => {
    await open();
    expect(named("ssh_connect")).toEqual([{ serverId: "web", directory: null, logged: false }]);
    expect(picker).toMatchObject({ session: "sess-1", path: ".", error: "" });
    expect(picker.folders.map((f) => f.name)).toEqual(["www"]);
    await act(async () => picker.setPath("./www"));
    expect(named("sftp_list_directory").map((a) => a.path)).toEqual([".", "./www"]);
  });

  it("says why a folder cannot be listed", async () => {
    await open();
    await act(async () => picker.setPath("./gone"));
    expect(picker.error).toBe("No such file");
  });

  it("closes its session with the picker, even one that opens after it", async () => {
    await open();
    await close();
    expect(named("ssh_disconnect")).toEqual([{ sessionId: "sess-1" }]);

    let give!: (id: string) => void;
    calls = scriptCore({ ssh_connect: () => new Promise((resolve) => (give = resolve)) });
    await open();
    await close();
    await act(async () => give("sess-2"));
    await settle();
    expect(named("sftp_list_directory")).toEqual([]);
    expect(named("ssh_disconnect")).toEqual([{ sessionId: "sess-2" }]);
  });

  it("says why the server cannot be reached", async () => {
    calls = scriptCore({ ssh_connect: new Refusal("SSH error: Connection refused") });
    await open();
    expect(picker).toMatchObject({ session: null, error: "SSH error: Connection refused" });
  });
});
