import { describe, expect, it } from "vitest";
import { terminalKey, type TerminalKey } from "./terminalKeys";

const press = (key: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "shiftKey" | "altKey", boolean>> = {}) => ({
  type: "keydown",
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...mods,
});
const live: { isActive: boolean; disconnected: boolean; suggesting?: boolean } = {
  isActive: true,
  disconnected: false,
};

describe("keys in a terminal", () => {
  it.each<[string, ReturnType<typeof press>, typeof live, TerminalKey]>([
    ["Ctrl+Tab is the page's", press("Tab", { ctrlKey: true }), live, "page"],
    ["Ctrl+F opens the search", press("f", { ctrlKey: true }), live, "search"],
    [
      "Ctrl+F in a hidden terminal is the shell's",
      press("f", { ctrlKey: true }),
      { ...live, isActive: false },
      "terminal",
    ],
    [
      "Ctrl+F after the session ended is the shell's",
      press("f", { ctrlKey: true }),
      { ...live, disconnected: true },
      "terminal",
    ],
    ["Ctrl+Alt+F is the shell's", press("f", { ctrlKey: true, altKey: true }), live, "terminal"],
    ["Ctrl+Shift+V pastes", press("V", { ctrlKey: true, shiftKey: true }), live, "paste"],
    [
      "Ctrl+Shift+V's key-up is swallowed",
      { ...press("V", { ctrlKey: true, shiftKey: true }), type: "keyup" },
      live,
      "hold",
    ],
    [
      "Ctrl+Shift+V after the session ended pastes nothing",
      press("v", { ctrlKey: true, shiftKey: true }),
      { ...live, disconnected: true },
      "hold",
    ],
    ["Ctrl+V is the shell's", press("v", { ctrlKey: true }), live, "terminal"],
    ["a letter is the shell's", press("a"), live, "terminal"],
    ["Right takes a suggestion", press("ArrowRight"), { ...live, suggesting: true }, "accept"],
    ["Right without a suggestion is the shell's", press("ArrowRight"), live, "terminal"],
    [
      "Shift+Right with a suggestion is the shell's",
      press("ArrowRight", { shiftKey: true }),
      { ...live, suggesting: true },
      "terminal",
    ],
    [
      "Right's key-up is the shell's",
      { ...press("ArrowRight"), type: "keyup" },
      { ...live, suggesting: true },
      "terminal",
    ],
  ])("%s", (_, event, state, expected) => expect(terminalKey(event, state)).toBe(expected));
});
