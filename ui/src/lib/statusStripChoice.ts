// Which SSH terminals show the status strip: a server's own choice, else the default for all. Stored values
// of another shape count as no choice.

// A server's own choice as the settings offer it.
export type StripChoice = "default" | "on" | "off";

const ownChoices = (servers: unknown): Record<string, unknown> =>
  servers && typeof servers === "object" && !Array.isArray(servers) ? (servers as Record<string, unknown>) : {};

export function choiceOf(servers: unknown, serverId: string): StripChoice {
  const own = ownChoices(servers)[serverId];
  return typeof own === "boolean" ? (own ? "on" : "off") : "default";
}

// Whether a terminal on `serverId` shows the strip.
export function stripWanted(
  preferences: { statusStrip?: unknown; statusStripServers?: unknown },
  serverId: string | undefined,
): boolean {
  const choice = serverId ? choiceOf(preferences.statusStripServers, serverId) : "default";
  return choice === "default" ? preferences.statusStrip === true : choice === "on";
}

// The per-server choices with one server's changed ("default" drops its own); values of another shape go.
export function withServerChoice(servers: unknown, serverId: string, choice: StripChoice): Record<string, boolean> {
  const next: Record<string, boolean> = {};
  for (const [id, value] of Object.entries(ownChoices(servers))) if (typeof value === "boolean") next[id] = value;
  if (choice === "default") delete next[serverId];
  else next[serverId] = choice === "on";
  return next;
}
