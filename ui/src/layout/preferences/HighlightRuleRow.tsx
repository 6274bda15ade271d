import { Trash2 } from "lucide-react";
import { fieldClass, iconButton } from "../../components/ui";
import { patternProblem, type HighlightRule } from "../../lib/highlightRules";

// One rule: its text or regular expression, its colour and whether it is bold; a pattern that cannot run
// says why beside it.
export function HighlightRuleRow({
  rule,
  index,
  onChange,
  onRemove,
}: {
  rule: HighlightRule;
  index: number;
  onChange: (rule: HighlightRule) => void;
  onRemove: () => void;
}) {
  const problem = patternProblem(rule);
  const n = index + 1;
  return (
    <li data-highlight-rule={index} className="space-y-1">
      <div className="flex items-center gap-2">
        <input
          aria-label={`Pattern of rule ${n}`}
          spellCheck={false}
          autoComplete="off"
          value={rule.pattern}
          onChange={(e) => onChange({ ...rule, pattern: e.target.value })}
          className={`${fieldClass} font-mono ${problem ? "border-red-500" : ""}`}
        />
        <label className="flex shrink-0 items-center gap-1 text-xs text-secondary">
          <input
            type="checkbox"
            checked={rule.regex}
            onChange={(e) => onChange({ ...rule, regex: e.target.checked })}
          />
          Regex
        </label>
        <input
          type="color"
          aria-label={`Colour of rule ${n}`}
          value={rule.color}
          onChange={(e) => onChange({ ...rule, color: e.target.value })}
          className="h-8 w-10 shrink-0 cursor-pointer rounded border border-default"
        />
        <label className="flex shrink-0 items-center gap-1 text-xs text-secondary">
          <input type="checkbox" checked={rule.bold} onChange={(e) => onChange({ ...rule, bold: e.target.checked })} />
          Bold
        </label>
        <button type="button" aria-label={`Remove rule ${n}`} onClick={onRemove} className={`${iconButton} h-8 w-8`}>
          <Trash2 size={14} />
        </button>
      </div>
      {problem && <p className="text-xs text-red-500">{problem}</p>}
    </li>
  );
}
