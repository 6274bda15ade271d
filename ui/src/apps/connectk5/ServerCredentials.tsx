import { useEffect, useRef, useState } from "react";
import { Eye, EyeOff } from "lucide-react";
import { shell } from "../../lib/bridge";
import { toast } from "../../store/appStore";
import type { StoredCredentials } from "./useRevealedCredentials";

function CopyButton({ value }: { value: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <button
      type="button"
      className="rounded-md border border-default px-2 py-0.5 text-xs text-secondary hover:bg-hover"
      onClick={() => {
        // "Copied!" only once the clipboard has it.
        shell.clipboard.writeText(value).then(
          () => {
            setCopied(true);
            clearTimeout(timer.current);
            timer.current = setTimeout(() => setCopied(false), 2000);
          },
          () => toast("error", "Failed to copy to clipboard"),
        );
      }}
    >
      {copied ? "Copied!" : "Copy"}
    </button>
  );
}

// Show (behind the master password) or Hide the stored secrets.
export function RevealButton({
  shown,
  loading,
  onShow,
  onHide,
}: {
  shown: boolean;
  loading: boolean;
  onShow: () => void;
  onHide: () => void;
}) {
  return shown ? (
    <button
      type="button"
      title="Hide credentials"
      className="inline-flex items-center gap-1 rounded-md border border-default px-2 py-0.5 text-xs hover:bg-hover"
      onClick={onHide}
    >
      <EyeOff size={12} /> Hide
    </button>
  ) : (
    <button
      type="button"
      title="Show credentials (requires master password)"
      disabled={loading}
      className="inline-flex items-center gap-1 rounded-md border border-default px-2 py-0.5 text-xs hover:bg-hover disabled:opacity-50"
      onClick={onShow}
    >
      <Eye size={12} /> {loading ? "Loading..." : "Show"}
    </button>
  );
}

// The revealed secrets, each with its Copy button.
export function RevealedCredentials({ credentials }: { credentials: StoredCredentials | null }) {
  return (
    <>
      {credentials?.password && (
        <div className="py-2">
          <div className="mb-1 flex items-center justify-between text-sm text-tertiary">
            Password <CopyButton value={credentials.password} />
          </div>
          <code
            data-credential="password"
            className="block rounded-md bg-tertiary px-2 py-1 font-mono text-sm break-all whitespace-pre-wrap text-primary"
          >
            {credentials.password}
          </code>
        </div>
      )}
      {credentials?.privateKey && (
        <div className="py-2">
          <div className="mb-1 flex items-center justify-between text-sm text-tertiary">
            Private Key <CopyButton value={credentials.privateKey} />
          </div>
          <pre
            data-credential="privateKey"
            className="max-h-48 overflow-auto rounded-md bg-tertiary px-2 py-1 font-mono text-xs text-primary"
          >
            {credentials.privateKey}
          </pre>
        </div>
      )}
    </>
  );
}
