// Highlighting rules for terminal output: a text or a regular expression, a colour and whether it is bold, kept
// per server, per folder and as defaults. They only colour what is drawn; the bytes and the logs never change.

export interface HighlightRule {
  pattern: string;
  // A regular expression; otherwise the text is matched as it is. Either way case is ignored.
  regex: boolean;
  // "#rrggbb".
  color: string;
  bold: boolean;
}

// Saved in the preferences as "highlightRules"; a server's own rules win over its folders', the nearest folder's
// over its parents', and those over the defaults. No defaults saved: the built-in ones.
export interface HighlightSettings {
  defaults?: HighlightRule[];
  servers?: Record<string, HighlightRule[]>;
  folders?: Record<string, HighlightRule[]>;
}

const IPV4 = String.raw`\b(?:(?:25[0-5]|2[0-4]\d|1?\d?\d)\.){3}(?:25[0-5]|2[0-4]\d|1?\d?\d)\b`;
// Three or more groups of hex digits between colons (so a time such as 12:30:45 is none).
const IPV6 = String.raw`\b(?:[0-9a-f]{0,4}:){3,7}[0-9a-f]{1,4}\b`;

export const DEFAULT_HIGHLIGHTS: HighlightRule[] = [
  {
    pattern: String.raw`\b(?:error|errors|failed|failure|fatal|denied|refused)\b`,
    regex: true,
    color: "#f14c4c",
    bold: true,
  },
  { pattern: String.raw`\b(?:warn|warning|warnings|deprecated)\b`, regex: true, color: "#e5e510", bold: false },
  { pattern: IPV4, regex: true, color: "#29b8db", bold: false },
  { pattern: IPV6, regex: true, color: "#29b8db", bold: false },
];

// Past these a line is not looked at further: the cost of a rule on a line stays bounded.
export const MAX_MATCHED_CHARS = 2000;
export const MAX_MATCHES_PER_LINE = 64;
const MAX_PATTERN_LENGTH = 500;

// Why a pattern is refused, or null. A regular expression that nests a repetition inside a repetition (such as
// (a+)+ or (a|aa)*) can take exponential time on a line that almost matches, and would hang the terminal: it is
// refused rather than run. So are back-references, whose cost has no bound either.
export function patternProblem(rule: Pick<HighlightRule, "pattern" | "regex">): string | null {
  if (!rule.pattern) return "The pattern is empty";
  if (rule.pattern.length > MAX_PATTERN_LENGTH) return `A pattern is at most ${MAX_PATTERN_LENGTH} characters`;
  if (!rule.regex) return null;
  try {
    new RegExp(rule.pattern, "u");
  } catch (error) {
    return `Not a regular expression: ${(error as Error).message}`;
  }
  if (/\\[1-9]|\\k</.test(rule.pattern)) return "Back-references are not allowed in highlighting rules";
  if (nestsRepetition(rule.pattern))
    return "A repetition inside a repetition (like (a+)+) could hang the terminal; rewrite it without nesting";
  return null;
}

// A repetition without an upper bound; a bounded one ({3}, {1,4}) costs at most its count.
const UNBOUNDED = /^(?:[*+]|\{\d+,\})/;
const ANY_QUANTIFIER = /^(?:[*+?]|\{\d+(?:,\d*)?\})/;

// Whether a group repeated without bound holds a repetition or an alternation itself.
function nestsRepetition(pattern: string): boolean {
  const risky: boolean[] = []; // per open group: it holds a repetition or a "|"
  const mark = () => {
    if (risky.length > 0) risky[risky.length - 1] = true;
  };
  let inClass = false;
  for (let i = 0; i < pattern.length; i++) {
    const c = pattern[i];
    const rest = pattern.slice(i);
    if (c === "\\") i++;
    else if (inClass) inClass = c !== "]";
    else if (c === "[") inClass = true;
    else if (c === "(") {
      risky.push(false);
      // A group's own syntax ("(?:", "(?=", "(?<name>") is no quantifier.
      if (pattern[i + 1] === "?") i += (/^\(\?(?:<[A-Za-z]\w*>|<[=!]|[:=!])/.exec(rest)?.[0].length ?? 2) - 1;
    } else if (c === ")") {
      const inner = risky.pop() ?? false;
      if (inner && UNBOUNDED.test(pattern.slice(i + 1))) return true;
      if (inner || ANY_QUANTIFIER.test(pattern.slice(i + 1))) mark();
    } else if (c === "|" || ANY_QUANTIFIER.test(rest)) mark();
  }
  return false;
}

export interface CompiledRule {
  re: RegExp;
  color: string;
  bold: boolean;
}

function escapeText(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// The rules that can run; refused ones are left out.
export function compileRules(rules: HighlightRule[]): CompiledRule[] {
  return rules
    .filter((rule) => patternProblem(rule) === null)
    .map((rule) => ({
      re: new RegExp(rule.regex ? rule.pattern : escapeText(rule.pattern), "giu"),
      color: rule.color,
      bold: rule.bold,
    }));
}

export interface HighlightRange {
  start: number;
  end: number;
  color: string;
  bold: boolean;
}

// Where the rules match in one line of text, in the order of the line; an earlier rule wins where two overlap.
export function highlightLine(text: string, rules: CompiledRule[]): HighlightRange[] {
  const line = text.slice(0, MAX_MATCHED_CHARS);
  const found: HighlightRange[] = [];
  const taken = (start: number, end: number) => found.some((r) => start < r.end && r.start < end);
  for (const rule of rules) {
    rule.re.lastIndex = 0;
    for (let m = rule.re.exec(line); m && found.length < MAX_MATCHES_PER_LINE; m = rule.re.exec(line)) {
      if (m[0].length === 0) {
        rule.re.lastIndex++;
        continue;
      }
      const start = m.index;
      const end = start + m[0].length;
      if (!taken(start, end)) found.push({ start, end, color: rule.color, bold: rule.bold });
    }
  }
  return found.sort((a, b) => a.start - b.start);
}

const isRule = (r: unknown): r is HighlightRule =>
  !!r &&
  typeof (r as HighlightRule).pattern === "string" &&
  typeof (r as HighlightRule).regex === "boolean" &&
  /^#[0-9a-fA-F]{6}$/.test(String((r as HighlightRule).color));

// A saved list as far as it holds rules; anything else is no list.
function listOf(value: unknown): HighlightRule[] | undefined {
  return Array.isArray(value) ? value.filter(isRule).map((r) => ({ ...r, bold: r.bold === true })) : undefined;
}

// The rules that apply to a server: its own, else the nearest folder's up the tree, else the defaults. Whatever
// the preferences hold, what is not a rule is left out.
export function rulesFor(settings: unknown, serverId: string | null, folderChain: string[]): HighlightRule[] {
  const saved = (settings && typeof settings === "object" ? settings : {}) as HighlightSettings;
  const own = serverId ? listOf(saved.servers?.[serverId]) : undefined;
  if (own) return own;
  for (const folder of folderChain) {
    const rules = listOf(saved.folders?.[folder]);
    if (rules) return rules;
  }
  return listOf(saved.defaults) ?? DEFAULT_HIGHLIGHTS;
}

// Where a list of rules is kept: the defaults, or one server's or folder's own.
export type RuleScope = { kind: "defaults" } | { kind: "servers" | "folders"; id: string };

function savedSettings(settings: unknown): HighlightSettings {
  return settings && typeof settings === "object" ? (settings as HighlightSettings) : {};
}

// The scope's own list: the defaults are the built-in ones when none are saved; a server or folder without its
// own has none (it takes those above it).
export function scopeRules(settings: unknown, scope: RuleScope): HighlightRule[] | undefined {
  const saved = savedSettings(settings);
  if (scope.kind === "defaults") return listOf(saved.defaults) ?? DEFAULT_HIGHLIGHTS;
  return listOf(saved[scope.kind]?.[scope.id]);
}

// The settings with the scope's list replaced; none removes a server's or folder's own (and the saved defaults).
export function withScopeRules(
  settings: unknown,
  scope: RuleScope,
  rules: HighlightRule[] | undefined,
): HighlightSettings {
  const saved = savedSettings(settings);
  if (scope.kind === "defaults") return { ...saved, defaults: rules };
  const own = { ...saved[scope.kind] };
  if (rules) own[scope.id] = rules;
  else delete own[scope.id];
  return { ...saved, [scope.kind]: own };
}

// The first refused rule anywhere in the settings, worded for the user; null when every rule can run.
export function settingsProblem(settings: unknown): string | null {
  const saved = savedSettings(settings);
  const lists = [saved.defaults, ...Object.values(saved.servers ?? {}), ...Object.values(saved.folders ?? {})];
  for (const rule of lists.flatMap((list) => listOf(list) ?? [])) {
    const problem = patternProblem(rule);
    if (problem) return `Highlighting rule "${rule.pattern.slice(0, 40)}": ${problem}`;
  }
  return null;
}
