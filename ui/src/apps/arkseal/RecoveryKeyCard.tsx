import { Copy } from "lucide-react";
import { useEffect, useRef } from "react";
import { secondaryButton } from "../../components/ui";
import { shell } from "../../lib/bridge";
import { toast } from "../../store/appStore";
import { DoneCard } from "./Card";

// A finished seal's recovery key, shown once.
export function RecoveryKeyCard({ recoveryKey }: { recoveryKey: string }) {
  // The key shows below the form: brought into the window, whole, once it is there.
  const keyBox = useRef<HTMLDivElement>(null);
  useEffect(() => {
    keyBox.current?.scrollIntoView({ block: "center" });
  }, [recoveryKey]);

  const copyKey = async () => {
    try {
      await shell.clipboard.writeText(recoveryKey);
      toast("success", "Recovery key copied to clipboard");
    } catch {
      // The key stays on screen for another try.
    }
  };

  return (
    <DoneCard label="Encryption result" title="Encryption Complete">
      <p className="mt-3 text-xs font-semibold uppercase tracking-wide text-secondary">
        Recovery Key (SAVE THIS SECURELY!)
      </p>
      <div
        ref={keyBox}
        data-recovery-key
        className="mt-2 select-all break-all rounded-lg border border-default bg-secondary px-3 py-3 font-mono text-base text-accent"
      >
        {recoveryKey}
      </div>
      <button type="button" className={`${secondaryButton} mt-3`} onClick={() => void copyKey()}>
        <Copy size={16} /> Copy Key
      </button>
    </DoneCard>
  );
}
