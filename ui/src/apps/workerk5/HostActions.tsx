import { Copy, FileText, SquareTerminal } from "lucide-react";
import { shell } from "../../lib/bridge";
import type { WorkerHostOutput } from "../../lib/contract/records";
import { secondaryButton } from "../../components/ui";
import { toast, useAppStore } from "../../store/appStore";
import { openTerminalOn, openTextInEditor } from "../../store/openers";

// A host's answer as one text: standard output, then standard error under a line of its own.
export function outputText(output: WorkerHostOutput): string {
  if (!output.stderr) return output.stdout;
  const gap = output.stdout && !output.stdout.endsWith("\n") ? "\n" : "";
  return `${output.stdout}${gap}--- standard error ---\n${output.stderr}`;
}

interface Props {
  serverId: string;
  hostName: string;
  // Names the editor tab: "web1 · deploy".
  runLabel: string;
  output: WorkerHostOutput | null;
}

// What to do with one host's answer: read it in the editor, copy it, or go to the host in a terminal.
export function HostActions({ serverId, hostName, runLabel, output }: Props) {
  const server = useAppStore((s) => s.servers.find((x) => x.id === serverId));
  const copy = async () => {
    if (!output) return;
    try {
      await shell.clipboard.writeText(outputText(output));
      toast("success", `Output of ${hostName} copied`);
    } catch {
      toast("error", "Failed to copy to clipboard");
    }
  };
  return (
    <>
      <button
        type="button"
        className={secondaryButton}
        disabled={!output || !server}
        onClick={() => server && output && openTextInEditor(server, `${hostName} · ${runLabel}`, outputText(output))}
      >
        <FileText size={14} className="mr-1 inline" /> Open in editor
      </button>
      <button type="button" className={secondaryButton} disabled={!output} onClick={() => void copy()}>
        <Copy size={14} className="mr-1 inline" /> Copy output
      </button>
      {server && server.protocol !== "ftp" && server.protocol !== "ftps" && (
        <button type="button" className={secondaryButton} onClick={() => void openTerminalOn(server)}>
          <SquareTerminal size={14} className="mr-1 inline" /> Open terminal
        </button>
      )}
    </>
  );
}
