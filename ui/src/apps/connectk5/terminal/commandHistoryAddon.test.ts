import { Terminal } from "@xterm/xterm";
import { beforeEach, describe, expect, it } from "vitest";
import { scriptCore, settle, type Call } from "../../../store/scriptedCore";
import { CommandHistoryAddon } from "./commandHistoryAddon";

const PROMPT = "ops@web:~$ ";

// The real emulator with the add-on; `shell` writes what the remote side sends, `key` what the user types.
async function terminal() {
  const term = new Terminal({ cols: 60, rows: 10, allowProposedApi: true });
  const addon = new CommandHistoryAddon("srv-1");
  term.loadAddon(addon);
  const shell = (text: string) => new Promise<void>((done) => term.write(text, done));
  const key = (data: string) => term.input(data);
  await settle();
  await shell(PROMPT);
  return { term, addon, shell, key };
}

let calls: Call[];
const kept = () => calls.filter(([name]) => name === "command_history_add").map(([, args]) => args.command);

beforeEach(() => {
  calls = scriptCore({
    get_command_history_settings: { enabled: true, perServer: 500 },
    command_history_list: ["git status"],
    command_history_add: true,
  });
});

describe("the line kept at Enter", () => {
  it.each<[string, (t: Awaited<ReturnType<typeof terminal>>) => Promise<void>, string[]]>([
    [
      "an echoed command",
      async ({ key, shell }) => (key("ls"), await shell("ls"), key("\r"), await shell("\r\n")),
      ["ls"],
    ],
    [
      "a command ended with a line feed",
      async ({ key, shell }) => (key("ls"), await shell("ls"), key("\n"), await shell("\r\n")),
      ["ls"],
    ],
    [
      "echo that comes only after the Enter",
      async ({ key, shell }) => (key("ls"), await shell("l"), key("\r"), await shell("s\r\n")),
      [],
    ],
    [
      "a line typed at a prompt without echo, answered on the same line",
      async ({ key, shell }) => (key("hunter2"), key("\r"), await shell("got-7\r\n")),
      [],
    ],
    [
      "a line begun with a space",
      async ({ key, shell }) => (key(" ls"), await shell(" ls"), key("\r"), await shell("\r\n")),
      [],
    ],
    [
      "Ctrl+C drops the line",
      async ({ key, shell }) => (
        key("ls"),
        await shell("ls"),
        key("\x03"),
        await shell("^C\r\n" + PROMPT),
        key("\r"),
        await shell("\r\n")
      ),
      [],
    ],
  ])("%s", async (_, run, expected) => {
    const t = await terminal();
    await run(t);
    await settle();
    expect(kept()).toEqual(expected);
  });
});

describe("the suggestion", () => {
  it("shows the rest once the typing shows, goes with any other key, and is typed only by a key", async () => {
    const { term, addon, key, shell } = await terminal();
    const sent: string[] = [];
    term.onData((data) => sent.push(data));
    key("g");
    expect(addon.suggesting).toBe(false);
    await shell("g");
    expect(addon.suggesting).toBe(true);

    key("\t");
    expect(addon.suggesting).toBe(false);
    await shell("");
    expect(addon.suggesting).toBe(false);
    expect(addon.accept()).toBe(false);

    key("i");
    await shell("i");
    expect(addon.suggesting).toBe(true);
    expect(sent).toEqual(["g", "\t", "i"]);
    expect(addon.accept()).toBe(true);
    expect(sent).toEqual(["g", "\t", "i", "t status"]);
    expect(addon.suggesting).toBe(false);
  });
});
