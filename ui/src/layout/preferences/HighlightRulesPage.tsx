import { useState } from "react";
import { Plus, RotateCcw } from "lucide-react";
import { fieldClass, labelClass, secondaryButton } from "../../components/ui";
import { scopeRules, withScopeRules, type HighlightRule, type RuleScope } from "../../lib/highlightRules";
import { useAppStore } from "../../store/appStore";
import { HighlightRuleRow } from "./HighlightRuleRow";
import { Check2, FieldError, PageHead, type DraftPageProps } from "./parts";

const NEW_RULE: HighlightRule = { pattern: "", regex: false, color: "#f14c4c", bold: false };

const scopeKey = (scope: RuleScope) => (scope.kind === "defaults" ? "defaults" : `${scope.kind}:${scope.id}`);
function scopeOf(key: string): RuleScope {
  const [kind, id] = key.split(/:(.*)/s);
  return kind === "servers" || kind === "folders" ? { kind, id } : { kind: "defaults" };
}

function ScopePicker({ scope, onPick }: { scope: RuleScope; onPick: (scope: RuleScope) => void }) {
  const servers = useAppStore((s) => s.servers);
  const folders = useAppStore((s) => s.folders);
  return (
    <div>
      <label htmlFor="highlight-scope" className={labelClass}>
        Rules of
      </label>
      <select
        id="highlight-scope"
        value={scopeKey(scope)}
        onChange={(e) => onPick(scopeOf(e.target.value))}
        className={fieldClass}
      >
        <option value="defaults">Every terminal (the defaults)</option>
        <optgroup label="Folders">
          {folders.map((f) => (
            <option key={f.id} value={`folders:${f.id}`}>
              {f.name}
            </option>
          ))}
        </optgroup>
        <optgroup label="Servers">
          {servers.map((s) => (
            <option key={s.id} value={`servers:${s.id}`}>
              {s.name}
            </option>
          ))}
        </optgroup>
      </select>
    </div>
  );
}

// Highlighting rules for terminal output: the defaults, and a server's or folder's own, which win over those
// above them. They colour what is drawn only; the output and the logs stay as they were.
export function HighlightRulesPage({ draft, errors, edit }: DraftPageProps) {
  const [scope, setScope] = useState<RuleScope>({ kind: "defaults" });
  const saved = draft.highlightRules;
  const rules = scopeRules(saved, scope);
  const set = (next: HighlightRule[] | undefined) => edit({ highlightRules: withScopeRules(saved, scope, next) });
  const defaults = scopeRules(saved, { kind: "defaults" }) ?? [];
  return (
    <div className="space-y-3">
      <PageHead
        title="Highlighting"
        line="Words and patterns coloured in terminal output. A server's own rules win over its folder's, and a folder's over the defaults."
      />
      <ScopePicker scope={scope} onPick={setScope} />
      {scope.kind !== "defaults" && (
        <Check2
          label={`Rules of its own for this ${scope.kind === "servers" ? "server" : "folder"}`}
          checked={rules !== undefined}
          onChange={(own) => set(own ? defaults.map((r) => ({ ...r })) : undefined)}
        />
      )}
      {rules && (
        <ul className="space-y-2" aria-label="Highlighting rules">
          {rules.map((rule, i) => (
            <HighlightRuleRow
              key={i}
              rule={rule}
              index={i}
              onChange={(changed) => set(rules.map((r, j) => (j === i ? changed : r)))}
              onRemove={() => set(rules.filter((_, j) => j !== i))}
            />
          ))}
        </ul>
      )}
      <FieldError errors={errors} field="highlightRules" />
      <div className="flex gap-2">
        {rules && (
          <button type="button" onClick={() => set([...rules, { ...NEW_RULE }])} className={secondaryButton}>
            <Plus size={16} /> Add Rule
          </button>
        )}
        {scope.kind === "defaults" && (
          <button type="button" onClick={() => set(undefined)} className={secondaryButton}>
            <RotateCcw size={16} /> Built-in Rules
          </button>
        )}
      </div>
    </div>
  );
}
