import { create } from "zustand";
import { invoke, waitForBridge } from "./lib/bridge";

export type BootStatus = "loading" | "ready" | "no-bridge";

interface BootState {
  status: BootStatus;
  setupNeeded: boolean | null;
  boot: () => Promise<void>;
}

export const useAppStore = create<BootState>((set, get) => ({
  status: "loading",
  setupNeeded: null,
  boot: async () => {
    if (get().status !== "loading") return;
    const bridge = await waitForBridge();
    if (!bridge) {
      set({ status: "no-bridge" });
      return;
    }
    // Tests and later screens wait for this marker before they touch the page.
    document.documentElement.dataset.k5Ready = "1";
    let setupNeeded = true;
    try {
      setupNeeded = await invoke<boolean>("check_setup_needed");
    } catch {
      // an error counts as a first run
    }
    set({ status: "ready", setupNeeded });
  },
}));
