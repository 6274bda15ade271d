import { ArrowLeftRight, BriefcaseBusiness, ShieldCheck, SquareChevronRight, Vault, type LucideIcon } from "lucide-react";
import { APPS, type AppKey } from "../store/apps";

export interface SubApp {
  key: AppKey;
  name: string;
  icon: LucideIcon;
}

const ICONS: Record<AppKey, LucideIcon> = {
  connectk5: SquareChevronRight,
  vaultk5: Vault,
  jobsk5: BriefcaseBusiness,
  transferk5: ArrowLeftRight,
  arkseal: ShieldCheck,
};

// In the store's order, which the cycle shortcut follows too.
export const SUB_APPS: SubApp[] = APPS.map((app) => ({ ...app, icon: ICONS[app.key] }));
