import type { Server, SshConfigImport, ToolImportHost } from "../../lib/contract/records";
import { plural } from "../../lib/format";
import { toast } from "../../store/appStore";
import { inventoryStore } from "../../store/workspaces";

// Shows the servers an import saved in the tree, and says how many it saved and skipped.
export function showImported(result: SshConfigImport) {
  for (const server of result.imported) inventoryStore.addServer(server);
  const skipped = result.skipped.length ? `, ${result.skipped.length} already saved` : "";
  toast("success", `Imported ${plural(result.imported.length, "server")}${skipped}`);
}

// The SSH servers an import brought with no way to log in (neither a password nor a key file came along):
// the ones worth giving a login method at once.
export function importedWithoutLogin(imported: Server[], hosts: ToolImportHost[]): Server[] {
  const brought = (s: Server) =>
    hosts.some(
      (h) => (h.password || h.keyFile) && h.host === s.host && h.port === s.port && (h.user ?? "") === s.username,
    );
  return imported.filter((s) => s.protocol === "ssh" && s.authType === "password" && !brought(s));
}
