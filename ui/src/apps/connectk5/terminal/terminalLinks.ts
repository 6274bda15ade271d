// What a terminal may hand to the desktop opener: only web addresses, and only whole, clean ones.

export function isWebAddress(text: string): boolean {
  if (/[\s\p{Cc}]/u.test(text)) return false;
  try {
    const url = new URL(text);
    return (url.protocol === "http:" || url.protocol === "https:") && url.hostname !== "";
  } catch {
    return false;
  }
}

// "Open as URL" for a selection: "www." gets https in front; anything but a valid web address is nothing.
export function selectionUrl(selection: string): string | null {
  const text = selection.trim();
  if (!/^(https?:\/\/|www\.)/i.test(text)) return null;
  const url = /^www\./i.test(text) ? `https://${text}` : text;
  return isWebAddress(url) ? url : null;
}

// The reconnect failure's log line, chosen by what the error says.
export function reconnectFailure(error: string): string {
  const lower = error.toLowerCase();
  if (lower.includes("authentication")) return "Reconnection failed: Authentication error";
  if (lower.includes("timeout")) return "Reconnection failed: Connection timeout";
  if (lower.includes("refused")) return "Reconnection failed: Connection refused";
  return `Reconnection failed: ${error}`;
}
