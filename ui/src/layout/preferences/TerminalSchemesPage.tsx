import { Trash2, Upload } from "lucide-react";
import { SchemePreview } from "../../components/SchemePreview";
import { iconButton, secondaryButton } from "../../components/ui";
import {
  BUILTIN_SCHEMES,
  defaultSchemeName,
  importedSchemes,
  settingsOf,
  withoutImported,
  type SchemeSettings,
  type TerminalScheme,
} from "../../lib/terminalSchemes";
import { PageHead, type DraftPageProps } from "./parts";
import { useSchemeImport } from "./useSchemeImport";

function SchemeRow({
  scheme,
  chosen,
  onChoose,
  onRemove,
}: {
  scheme: TerminalScheme | null;
  chosen: boolean;
  onChoose: () => void;
  onRemove?: () => void;
}) {
  const name = scheme?.name ?? "Follow the app theme";
  return (
    <li className="flex items-center gap-3 rounded-lg px-2 py-1.5 hover:bg-hover">
      <label className="flex flex-1 items-center gap-2 text-sm text-primary">
        <input type="radio" name="default-scheme" checked={chosen} onChange={onChoose} aria-label={name} />
        <span className="flex-1">{name}</span>
        {scheme && <SchemePreview scheme={scheme} />}
      </label>
      {onRemove && (
        <button type="button" aria-label={`Remove ${name}`} onClick={onRemove} className={`${iconButton} h-7 w-7`}>
          <Trash2 size={14} />
        </button>
      )}
    </li>
  );
}

// The default scheme of terminals, the built-in and imported ones, and importing more from a file.
export function TerminalSchemesPage({ draft, edit }: DraftPageProps) {
  const saved = draft.terminalSchemes;
  const set = (next: SchemeSettings) => edit({ terminalSchemes: next });
  const chosen = defaultSchemeName(saved);
  const imported = importedSchemes(saved);
  const { pick, error, imported: added } = useSchemeImport(saved, set);
  const choose = (name: string | null) => set({ ...settingsOf(saved), default: name });
  return (
    <div className="space-y-3">
      <PageHead
        title="Terminal Colours"
        line="The colour scheme terminals are drawn with. A server or folder can choose its own in its form; those without one take this default."
      />
      <ul className="space-y-0.5" aria-label="Default scheme">
        <SchemeRow scheme={null} chosen={!chosen} onChoose={() => choose(null)} />
        {[...BUILTIN_SCHEMES, ...imported].map((s, i) => (
          <SchemeRow
            key={s.name}
            scheme={s}
            chosen={chosen === s.name}
            onChoose={() => choose(s.name)}
            onRemove={i >= BUILTIN_SCHEMES.length ? () => set(withoutImported(saved, s.name)) : undefined}
          />
        ))}
      </ul>
      <button type="button" onClick={() => void pick()} className={secondaryButton}>
        <Upload size={16} /> Import Scheme File…
      </button>
      <p className="text-xs text-tertiary">
        iTerm2 (.itermcolors), Windows Terminal (.json), base16 (.yaml) and Xresources files. Imported schemes travel
        with the profile&apos;s sync.
      </p>
      {error && (
        <p role="alert" className="text-sm text-red-500">
          {error}
        </p>
      )}
      {added.length > 0 && <p className="text-sm text-secondary">Imported {added.join(", ")}</p>}
    </div>
  );
}
