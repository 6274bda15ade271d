// The sub-applications, in the one order of the navigation bar and of the cycle shortcut.
export const APPS = [
  { key: "connectk5", name: "ConnectK5" },
  { key: "vaultk5", name: "Vault-K5" },
  { key: "jobsk5", name: "Worker-K5" },
  { key: "transferk5", name: "Transfer-K5" },
  { key: "arkseal", name: "Arkseal-K5" },
] as const;

export type AppKey = (typeof APPS)[number]["key"];

// The one after `key`; an unknown key starts the cycle over.
export function nextApp(key: string): AppKey {
  const at = APPS.findIndex((app) => app.key === key);
  return APPS[(at + 1) % APPS.length].key;
}
