import { describe, expect, it } from "vitest";
import { savedFolder } from "../../../store/scriptedCore";
import { pasteQuestion, type PasteTarget } from "./pasteQuestion";

const folder = (id: string, label: string | null, parentId: string | null = null) =>
  savedFolder(id, { label, parentId });
const FOLDERS = [folder("prod", "PROD"), folder("eu", null, "prod"), folder("plain", null)];

const on = (name: string, label: string | null, folderId: string | null = null): PasteTarget => ({
  name,
  server: { color: null, label, folderId },
});
const local: PasteTarget = { name: "Local Terminal 1" };

describe("the question before a paste", () => {
  it.each<[string, string, PasteTarget[], boolean, string | null]>([
    ["off: a labelled server takes it at once", "ls", [on("web1", "PROD")], false, null],
    ["on: an unlabelled server takes it at once", "ls", [on("web1", null, "plain")], true, null],
    ["on: a local shell takes it at once", "ls", [local], true, null],
    ["on: the server's own label", "ls", [on("web1", "PROD")], true, "Paste into web1 (PROD)?"],
    ["on: a label from a folder two levels up", "ls", [on("db1", null, "eu")], true, "Paste into db1 (PROD)?"],
    ["on: the server's own label over its folder's", "ls", [on("db1", "DEV", "eu")], true, "Paste into db1 (DEV)?"],
    [
      "on: a broadcast names only the labelled ones, once each",
      "ls",
      [on("web1", "PROD"), on("web2", null), on("web1", "PROD"), local],
      true,
      "Paste into 4 terminals, among them web1 (PROD)?",
    ],
    [
      "on: a multi-line broadcast with labels says both",
      "ls\npwd\n",
      [on("web1", null, "eu"), on("web2", "DEV")],
      true,
      "Paste 2 lines into 2 terminals at once, among them web1 (PROD), web2 (DEV)?",
    ],
    ["on: a broadcast of unlabelled servers, one line", "ls", [on("web1", null), local], true, null],
    [
      "off: a multi-line broadcast still asks",
      "ls\npwd",
      [on("web1", "PROD"), on("web2", null)],
      false,
      "Paste 2 lines into 2 terminals at once?",
    ],
    ["off: one line ending in a newline is not multi-line", "ls\n", [on("a", null), on("b", null)], false, null],
    ["on: several lines into one labelled terminal", "ls\npwd", [on("web1", "PROD")], true, "Paste into web1 (PROD)?"],
  ])("%s", (_, text, targets, ask, message) => {
    expect(pasteQuestion(text, targets, FOLDERS, ask)?.message ?? null).toBe(message);
  });

  it("titles the labelled question apart from the broadcast one", () => {
    expect(pasteQuestion("ls", [on("web1", "PROD")], FOLDERS, true)?.title).toBe("Paste into Labelled Server");
    expect(pasteQuestion("a\nb", [on("a", null), on("b", null)], FOLDERS, true)?.title).toBe("Broadcast Paste");
  });
});
