// When a dropped terminal tries again by itself, and when it stops trying.

export const FIRST_PAUSE_MS = 1000;
export const LONGEST_PAUSE_MS = 60_000;

// The pause before try number `attempt` (0 for the first): 1 s, doubling, at most a minute.
export function reconnectPause(attempt: number): number {
  return Math.min(LONGEST_PAUSE_MS, FIRST_PAUSE_MS * 2 ** Math.min(attempt, 16));
}

// Failures no retry mends: the server refused the login or its key, the user declined a question, or the
// profile was closed. Anything else (refused, unreachable, timed out) is tried again.
export function endsAutoReconnect(error: string): boolean {
  return /authentication|permission denied|passphrase|host key|cancelled|declined|profile is locked|no active profile/i.test(
    error,
  );
}

// "Reconnecting in 4 s (attempt 3)".
export function countdownText(secondsLeft: number, attempt: number): string {
  return `Reconnecting in ${secondsLeft} s` + (attempt > 0 ? ` (attempt ${attempt + 1})` : "");
}
