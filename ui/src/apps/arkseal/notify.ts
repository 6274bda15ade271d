import { useAppStore } from "../../store/appStore";

// The screen's own kinds: "info" and "error" keep theirs, anything else is a success.
export function notify(kind: string, message: string): void {
  const type = kind === "info" ? "info" : kind === "error" ? "error" : "success";
  useAppStore.getState().addToast(type, message);
}
