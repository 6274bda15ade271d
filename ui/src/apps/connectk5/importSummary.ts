import type { SshConfigImport } from "../../lib/contract/records";
import { plural } from "../../lib/format";
import { toast } from "../../store/appStore";
import { inventoryStore } from "../../store/workspaces";

// Shows the servers an import saved in the tree, and says how many it saved and skipped.
export function showImported(result: SshConfigImport) {
  for (const server of result.imported) inventoryStore.addServer(server);
  const skipped = result.skipped.length ? `, ${result.skipped.length} already saved` : "";
  toast("success", `Imported ${plural(result.imported.length, "server")}${skipped}`);
}
