export interface Clock {
  now(): number;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const realClock: Clock = {
  now: () => Date.now(),
  setTimeout: (callback, ms) => window.setTimeout(callback, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
};

// Locks after a stretch without activity. Activity only moves the last-activity time (mouse moves come
// in floods); when the timer fires early because of it, it is set again for the time still missing.
export class InactivityLock {
  private lastActivity: number;
  private timer: unknown = null;
  private timeoutMs = 0;

  constructor(
    private readonly onLock: () => void,
    private readonly clock: Clock = realClock,
  ) {
    this.lastActivity = clock.now();
  }

  // Minutes of inactivity before the lock; a timeout of 0 or an off switch stops the timer.
  configure(enabled: boolean, timeoutMinutes: number): void {
    this.stop();
    this.timeoutMs = enabled && timeoutMinutes > 0 ? timeoutMinutes * 60_000 : 0;
    if (this.timeoutMs) this.schedule(this.timeoutMs - (this.clock.now() - this.lastActivity));
  }

  activity(): void {
    this.lastActivity = this.clock.now();
    if (this.timeoutMs && this.timer === null) this.schedule(this.timeoutMs);
  }

  stop(): void {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
  }

  private schedule(ms: number): void {
    this.timer = this.clock.setTimeout(() => this.fire(), Math.max(0, ms));
  }

  private fire(): void {
    this.timer = null;
    const idle = this.clock.now() - this.lastActivity;
    if (idle >= this.timeoutMs) this.onLock();
    else this.schedule(this.timeoutMs - idle);
  }
}
