import { ArrowLeftRight, BriefcaseBusiness, ShieldCheck, SquareChevronRight, Vault, type LucideIcon } from "lucide-react";
import type { AppKey } from "../store/types";

export interface SubApp {
  key: AppKey;
  name: string;
  icon: LucideIcon;
}

// In the order of the navigation bar and of the cycle shortcut.
export const SUB_APPS: SubApp[] = [
  { key: "connectk5", name: "ConnectK5", icon: SquareChevronRight },
  { key: "vaultk5", name: "Vault-K5", icon: Vault },
  { key: "jobsk5", name: "Worker-K5", icon: BriefcaseBusiness },
  { key: "transferk5", name: "Transfer-K5", icon: ArrowLeftRight },
  { key: "arkseal", name: "Arkseal-K5", icon: ShieldCheck },
];
