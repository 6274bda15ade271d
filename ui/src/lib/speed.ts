const UNITS: Record<string, number> = {
  B: 1,
  KB: 1024,
  MB: 1024 ** 2,
  GB: 1024 ** 3,
  TB: 1024 ** 4,
};

// "3.5 KB/s" to bytes per second; a text without a number and a unit per second gives 0.
export function parseSpeed(text: unknown): number {
  if (typeof text !== "string") return 0;
  const match = /([\d.]+)\s*(B|KB|MB|GB|TB)\/s/i.exec(text);
  if (!match) return 0;
  const value = parseFloat(match[1]);
  return Number.isFinite(value) ? value * UNITS[match[2].toUpperCase()] : 0;
}
