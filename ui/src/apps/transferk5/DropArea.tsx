import { Upload } from "lucide-react";
import { useState } from "react";
import { fieldClass } from "../../components/ui";
import { useAppStore } from "../../store/appStore";
import { ServerSelect } from "./ServerSelect";

// Files and folders dropped here from the desktop upload to the chosen server and folder.
export function DropArea() {
  const servers = useAppStore((s) => s.servers);
  const [serverId, setServerId] = useState("");
  const [path, setPath] = useState("");
  const server = servers.find((s) => s.id === serverId);
  const ready = server !== undefined && path.startsWith("/");
  const kind = server?.protocol === "ftp" || server?.protocol === "ftps" ? "ftp" : "sftp";
  return (
    <section aria-label="Upload area" className="rounded-xl border border-default p-4" data-upload-area>
      <h3 className="mb-3 text-sm font-semibold text-primary">Upload from the desktop</h3>
      <div className="flex gap-3">
        <ServerSelect label="Upload server" servers={servers} value={serverId} onChange={setServerId} />
        <input
          aria-label="Upload folder"
          className={fieldClass}
          placeholder="/remote/folder"
          value={path}
          onChange={(e) => setPath(e.target.value)}
        />
      </div>
      <div
        data-drop-kind={ready ? kind : undefined}
        data-drop-server={ready ? serverId : undefined}
        data-drop-path={ready ? path : undefined}
        className={`mt-3 flex h-24 items-center justify-center gap-2 rounded-lg border-2 border-dashed text-sm ${ready ? "border-accent text-secondary" : "border-default text-tertiary"}`}
      >
        <Upload size={16} />
        {ready ? "Drop files or folders here" : "Choose a server and a folder, then drop files here"}
      </div>
    </section>
  );
}
