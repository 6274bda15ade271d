import type { ComponentType } from "react";
import type { LucideIcon } from "lucide-react";
import type { AppKey } from "../store/apps";

// A sub-application as the shell knows it: its button in the navigation bar and what fills the main area.
// The shell is handed the list (apps/subApps), so it never names an app itself.
export interface SubApp {
  key: AppKey;
  name: string;
  icon: LucideIcon;
  component: ComponentType;
  // Mounted for the whole unlocked session, whichever app is on screen (loads, snapshots, shortcuts).
  session?: ComponentType;
}
