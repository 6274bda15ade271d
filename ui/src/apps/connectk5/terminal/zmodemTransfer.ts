// A terminal's ZMODEM transfer as the page follows it: the events of a remote `sz`/`rz` folded into what the
// bar under the terminal shows, and what each end says in a toast.
import type { ZmodemEvent } from "../../../lib/contract/events";

export interface ZmodemState {
  direction: "download" | "upload";
  name: string;
  done: number;
  total: number | null;
}

// The transfer after `event`; null once it has ended.
export function nextZmodemState(state: ZmodemState | null, event: ZmodemEvent): ZmodemState | null {
  const current = state ?? { direction: event.direction, name: "", done: 0, total: null };
  switch (event.state) {
    case "started":
      return { direction: event.direction, name: "", done: 0, total: null };
    case "save":
      return { ...current, name: event.name };
    case "progress":
      return { ...current, name: event.name || current.name, done: event.done, total: event.total };
    case "choose":
      return current;
    default:
      return null;
  }
}

// The toast for the transfer's end; null for an event that is no end.
export function zmodemEndToast(event: ZmodemEvent): { type: "success" | "info" | "error"; message: string } | null {
  switch (event.state) {
    case "done":
      if (event.direction === "upload") return { type: "success", message: `Sent ${event.name} by ZMODEM` };
      return { type: "success", message: `Saved ${event.paths.join(", ")}` };
    case "cancelled":
      return { type: "info", message: "ZMODEM transfer cancelled" };
    case "failed":
      return { type: "error", message: `ZMODEM transfer failed: ${event.error}` };
    default:
      return null;
  }
}
