import { createElement, type ComponentType } from "react";
import { ArrowLeftRight, BriefcaseBusiness, ShieldCheck, SquareChevronRight, Vault } from "lucide-react";
import { ComingSoon } from "../layout/ComingSoon";
import type { SubApp } from "../layout/subApp";
import { APPS, type AppKey } from "../store/apps";
import { ArksealApp } from "./arkseal/ArksealApp";
import { ConnectApp, ConnectSession } from "./connectk5/ConnectApp";
import { SyncSchedule } from "./transferk5/SyncSchedule";
import { TransferApp } from "./transferk5/TransferApp";
import { VaultApp } from "./vaultk5/VaultApp";
import { WorkerApp } from "./workerk5/WorkerApp";
import { WorkerSession } from "./workerk5/WorkerSession";

type Entry = Omit<SubApp, "key" | "name" | "component"> & { component?: ComponentType };

const ENTRIES: Record<AppKey, Entry> = {
  connectk5: { icon: SquareChevronRight, component: ConnectApp, session: ConnectSession },
  vaultk5: { icon: Vault, component: VaultApp },
  jobsk5: { icon: BriefcaseBusiness, component: WorkerApp, session: WorkerSession },
  transferk5: { icon: ArrowLeftRight, component: TransferApp, session: SyncSchedule },
  arkseal: { icon: ShieldCheck, component: ArksealApp },
};

// Every sub-application, in the store's order, which the cycle shortcut follows too. One still to come
// shows its name and icon.
export const SUB_APPS: SubApp[] = APPS.map(({ key, name }) => {
  const { icon, component, session } = ENTRIES[key];
  return { key, name, icon, session, component: component ?? (() => createElement(ComingSoon, { name, icon })) };
});
