import { Copy } from "lucide-react";
import type { Kind, VaultItem } from "../kinds";
import { copyCommand, rowAction } from "./common";
import { sshTarget, textOf } from "./itemText";

const RISK_TONE: Record<string, string> = {
  high: "bg-red-500/15 text-red-600 dark:text-red-400",
  medium: "bg-yellow-500/15 text-yellow-700 dark:text-yellow-300",
};

// What a dashboard card shows of an item, by its kind.
export function DashboardItemCard({ kind, item }: { kind: Kind; item: VaultItem }) {
  const Icon = kind.icon;
  switch (kind.key) {
    case "notes":
      return (
        <>
          <p className="truncate text-sm font-semibold text-primary">{textOf(item.title)}</p>
          {/* as stored, as text: markup shows as characters and is never read as markup */}
          <p className="mt-1 line-clamp-2 text-xs break-words text-secondary">{textOf(item.content)}</p>
        </>
      );
    case "commands": {
      const risk = textOf(item.riskLevel);
      return (
        <div className="flex items-start gap-2">
          <Icon size={16} className="mt-0.5 shrink-0 text-accent" />
          <div className="min-w-0 flex-1">
            <p className="truncate text-sm font-semibold text-primary">{textOf(item.name)}</p>
            <p className="truncate font-mono text-xs text-secondary">
              {textOf(item.description) || textOf(item.command)}
            </p>
            <div className="mt-1 flex gap-1.5">
              {textOf(item.shellType) && (
                <span className="rounded bg-tertiary px-1.5 py-0.5 text-[0.65rem] text-secondary">
                  {textOf(item.shellType)}
                </span>
              )}
              {risk && (
                <span
                  className={`rounded px-1.5 py-0.5 text-[0.65rem] ${RISK_TONE[risk] ?? "bg-green-500/15 text-green-700 dark:text-green-400"}`}
                >
                  {risk}
                </span>
              )}
            </div>
          </div>
          <button
            type="button"
            title="Copy command"
            aria-label="Copy command"
            className={rowAction}
            onClick={(event) => {
              event.stopPropagation();
              void copyCommand(textOf(item.command));
            }}
          >
            <Copy size={15} />
          </button>
        </div>
      );
    }
    default: {
      const line = kind.key === "credentials" ? textOf(item.username) : kind.key === "ssh" ? sshTarget(item) : "";
      return (
        <div className="flex items-start gap-2">
          <Icon size={16} className="mt-0.5 shrink-0 text-accent" />
          <div className="min-w-0">
            <p className="truncate text-sm font-semibold text-primary">{textOf(item.name)}</p>
            {line && <p className="truncate text-xs text-secondary">{line}</p>}
          </div>
        </div>
      );
    }
  }
}
