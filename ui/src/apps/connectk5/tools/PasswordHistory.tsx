import { secondaryButton } from "../../../components/ui";

// The last passwords made, newest first and marked, each to copy again.
export function PasswordHistory({ history, onCopy }: { history: string[]; onCopy: (password: string) => void }) {
  return (
    <section className="rounded-lg border border-default bg-primary p-4">
      <h3 className="mb-2 font-semibold">Password History (Last 5)</h3>
      <ul className="flex flex-col gap-1" aria-label="Password history">
        {history.map((p, i) => (
          <li
            key={`${i}-${p}`}
            className="flex items-center gap-2 rounded px-2 py-1 font-mono text-sm"
            style={i === 0 ? { background: "var(--color-accent-light)" } : undefined}
          >
            <span className="min-w-0 flex-1 truncate">{p}</span>
            <button type="button" className={`${secondaryButton} px-2 py-1 text-xs`} onClick={() => onCopy(p)}>
              Copy
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
