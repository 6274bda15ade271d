import { hasShortcutModifier } from "../../../lib/platform";

// What a key pressed in the terminal does: "page" leaves it to the page (Ctrl+Tab switches workspaces),
// "search" opens the search bar, "paste" pastes the clipboard with the paste questions, "hold" swallows it,
// "accept" takes the command history's suggestion, and "terminal" lets the emulator have it.
export type TerminalKey = "page" | "search" | "paste" | "hold" | "accept" | "terminal";

type KeyFacts = Pick<KeyboardEvent, "type" | "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">;

// The Right arrow alone takes a suggestion the command history shows.
const takesSuggestion = (event: KeyFacts) =>
  event.type === "keydown" &&
  event.key === "ArrowRight" &&
  !(event.ctrlKey || event.metaKey || event.shiftKey || event.altKey);

export function terminalKey(
  event: KeyFacts,
  state: { isActive: boolean; disconnected: boolean; suggesting?: boolean },
): TerminalKey {
  const key = event.key.toLowerCase();
  if (event.key === "Tab" && (event.ctrlKey || event.metaKey)) return "page";
  const searchKey = event.type === "keydown" && hasShortcutModifier(event as KeyboardEvent) && !event.altKey;
  if (searchKey && key === "f" && state.isActive && !state.disconnected) return "search";
  // Ctrl+Shift+V pastes the clipboard itself, so the paste takes the same questions as the menu's.
  if (event.ctrlKey && event.shiftKey && !event.altKey && key === "v")
    return event.type === "keydown" && !state.disconnected ? "paste" : "hold";
  if (state.suggesting && takesSuggestion(event)) return "accept";
  return "terminal";
}
