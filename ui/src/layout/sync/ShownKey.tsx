import { Copy } from "lucide-react";
import { primaryButton, secondaryButton } from "../../components/ui";
import { shell } from "../../lib/bridge";

export function ShownKey({ code, onDone }: { code: string; onDone: () => void }) {
  return (
    <div className="space-y-3 rounded-xl border border-amber-500/40 bg-amber-500/10 p-4">
      <p className="text-sm font-semibold text-primary">Your sync key — shown only now</p>
      <p className="text-sm text-secondary">
        Enter it on every other machine that should share this profile. Without it the synced data cannot be read, by
        anyone.
      </p>
      <code data-sync-key className="block break-all rounded-lg bg-surface p-3 font-mono text-sm text-primary">
        {code}
      </code>
      <div className="flex gap-3">
        <button type="button" className={secondaryButton} onClick={() => void shell.clipboard.writeText(code)}>
          <Copy size={16} /> Copy
        </button>
        <button type="button" className={primaryButton} onClick={onDone}>
          I have kept it
        </button>
      </div>
    </div>
  );
}
