import { FileCode } from "lucide-react";

// Files of a workspace open in the desktop editor; the editor integration fills this in.
export function ExternalFilesPanel({ workspaceId }: { workspaceId: string }) {
  return (
    <div data-workspace-id={workspaceId} className="flex h-full flex-col items-center justify-center gap-3 py-12 text-tertiary">
      <FileCode size={36} strokeWidth={1.5} />
      <p className="text-sm">No external files</p>
    </div>
  );
}
