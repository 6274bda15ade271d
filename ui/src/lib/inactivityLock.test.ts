import { describe, expect, it } from "vitest";
import { InactivityLock, type Clock } from "./inactivityLock";

// A clock whose time moves only when the test says so.
class ManualClock implements Clock {
  time = 0;
  private timers = new Map<number, { at: number; callback: () => void }>();
  private nextId = 1;
  now = () => this.time;
  setTimeout = (callback: () => void, ms: number) => {
    const id = this.nextId++;
    this.timers.set(id, { at: this.time + ms, callback });
    return id;
  };
  clearTimeout = (handle: unknown) => {
    this.timers.delete(handle as number);
  };
  advance(ms: number) {
    const end = this.time + ms;
    for (;;) {
      const due = [...this.timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      this.timers.delete(due[0]);
      this.time = due[1].at;
      due[1].callback();
    }
    this.time = end;
  }
  get pending() {
    return this.timers.size;
  }
}

const MINUTE = 60_000;

function setUp(enabled: boolean, minutes: number) {
  const clock = new ManualClock();
  let locks = 0;
  const lock = new InactivityLock(() => locks++, clock);
  lock.configure(enabled, minutes);
  return { clock, lock, locks: () => locks };
}

describe("inactivity lock", () => {
  it("locks once after the whole timeout without activity, then stops", () => {
    const { clock, locks } = setUp(true, 5);
    clock.advance(5 * MINUTE - 1);
    expect(locks()).toBe(0);
    clock.advance(1);
    expect(locks()).toBe(1);
    expect(clock.pending).toBe(0);
    clock.advance(60 * MINUTE);
    expect(locks()).toBe(1);
  });

  it("counts from the last activity", () => {
    const { clock, lock, locks } = setUp(true, 5);
    clock.advance(4 * MINUTE);
    lock.activity();
    clock.advance(4 * MINUTE);
    expect(locks()).toBe(0);
    clock.advance(MINUTE);
    expect(locks()).toBe(1);
  });

  it("starts counting again on activity after it locked", () => {
    const { clock, lock, locks } = setUp(true, 1);
    clock.advance(MINUTE);
    lock.activity();
    clock.advance(MINUTE);
    expect(locks()).toBe(2);
  });

  it("does nothing while off, and turning it off stops the timer", () => {
    const off = setUp(false, 1);
    off.clock.advance(10 * MINUTE);
    expect(off.locks()).toBe(0);

    const on = setUp(true, 5);
    on.clock.advance(3 * MINUTE);
    on.lock.configure(false, 5);
    on.clock.advance(10 * MINUTE);
    expect(on.locks()).toBe(0);
  });

  it("a shorter timeout set later counts the idle time already spent", () => {
    const { clock, lock, locks } = setUp(true, 15);
    clock.advance(3 * MINUTE);
    lock.configure(true, 2);
    expect(locks()).toBe(0);
    clock.advance(0);
    expect(locks()).toBe(1);
  });
});
