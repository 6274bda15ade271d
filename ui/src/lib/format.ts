const SIZE_UNITS = ["B", "KB", "MB", "GB"];

export function formatBytes(bytes: number): string {
  if (!bytes || bytes <= 0) return "0 B";
  const k = Math.min(Math.floor(Math.log(bytes) / Math.log(1024)), 3);
  return `${(bytes / 1024 ** Math.max(k, 0)).toFixed(2)} ${SIZE_UNITS[Math.max(k, 0)]}`;
}

export function formatRate(bytesPerSecond: number): string {
  if (!bytesPerSecond || bytesPerSecond <= 0) return "0 B/s";
  return `${formatBytes(bytesPerSecond)}/s`;
}

// "1 tab", "2 tabs".
export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;
