import { describe, expect, it } from "vitest";
import { createWriteScheduler } from "./writeScheduler";

type Data = string | Uint8Array;

// Emulators that parse only when told, 4096 characters a millisecond, on a clock of the test's own. Like
// xterm.js, one goes on in the same task with what is written to it from a write's callback.
function page(turnMs = 8) {
  const clock = { now: 0 };
  const frames: (() => void)[] = [];
  const scheduler = createWriteScheduler({
    turnMs,
    interactiveMs: 1000,
    now: () => clock.now,
    nextFrame: (run) => frames.push(run),
  });
  const terminal = () => {
    const t = {
      writes: [] as Data[],
      unparsed: [] as [Data, (() => void) | undefined][],
      write(data: Data, cb?: () => void) {
        if (data.length > 0) t.writes.push(data);
        t.unparsed.push([data, cb]);
      },
      // Its task: everything it holds, and what comes meanwhile.
      parse() {
        for (let next = t.unparsed.shift(); next; next = t.unparsed.shift()) {
          clock.now += next[0].length / 4096;
          next[1]?.();
        }
      },
      sizes: () => t.writes.map((w) => w.length),
    };
    return t;
  };
  const drawFrame = () => frames.splice(0).forEach((run) => run());
  return { clock, scheduler, terminal, drawFrame };
}

const bytes = (n: number, fill = 0x61) => new Uint8Array(n).fill(fill);
const microtasks = () => new Promise((r) => setTimeout(r, 0));
const K = 16 * 1024;

describe("the page's terminal writes", () => {
  it("hands every byte over in order, a character cut between two events included", async () => {
    const p = page();
    const t = p.terminal();
    const lane = p.scheduler.lane(t);
    // "é" is C3 A9; the second event is a view into a larger delivery, which the lane copies.
    const delivery = new Uint8Array([0xff, 0xa9, 0x62, 0xff]);
    void lane.push(new Uint8Array([0x61, 0xc3]));
    void lane.push(delivery.subarray(1, 3));
    void lane.push(bytes(40_000, 0x63));
    for (let i = 0; i < 5; i++) {
      t.parse();
      await microtasks();
    }
    const all = new Uint8Array(t.writes.reduce((n, w) => n + w.length, 0));
    t.writes.reduce((at, w) => (all.set(w as Uint8Array, at), at + w.length), 0);
    expect(new TextDecoder().decode(all.subarray(0, 4))).toBe("aéb");
    expect(all.length).toBe(40_004);
    expect(lane.parsed).toBe(40_004);
    expect(t.writes.every((w) => (w as Uint8Array).buffer !== delivery.buffer)).toBe(true);
  });

  it("lets one streaming terminal parse at a time, a turn at most, and the next one each frame", async () => {
    const p = page();
    const [a, b] = [p.terminal(), p.terminal()];
    const settled: string[] = [];
    void p.scheduler
      .lane(a)
      .push(bytes(10 * K))
      .then(() => settled.push("a"));
    void p.scheduler
      .lane(b)
      .push(bytes(10 * K))
      .then(() => settled.push("b"));
    expect([a.sizes(), b.sizes()]).toEqual([[K], []]);
    // Handed over is written: the core may send more.
    await microtasks();
    expect(settled).toEqual([]);
    // 4 ms a piece, a turn of 8 ms: the second goes on in the same task, the third only after it.
    a.parse();
    expect(a.sizes()).toEqual([K, K]);
    await microtasks();
    expect([a.sizes(), b.sizes()]).toEqual([[K, K, K], []]);
    // A frame: a finishes its turn, then it is b's.
    p.drawFrame();
    a.parse();
    await microtasks();
    expect([a.sizes(), b.sizes()]).toEqual([[K, K, K, K], [K]]);
    for (let i = 0; i < 10; i++) {
      a.parse();
      b.parse();
      await microtasks();
    }
    expect(settled.sort()).toEqual(["a", "b"]);
  });

  it("writes a terminal that was just sent input at once, its delivery's chunks together", async () => {
    const p = page();
    const streaming = p.terminal();
    const echoing = p.terminal();
    void p.scheduler.lane(streaming).push(bytes(100_000));
    const lane = p.scheduler.lane(echoing);
    lane.inputSent();
    void lane.push("l");
    void lane.push("s");
    await Promise.resolve();
    expect(echoing.writes).toEqual(["ls"]);
    expect(streaming.sizes()).toEqual([K]);
    // A second later it waits its turn again.
    p.clock.now += 1000;
    echoing.parse();
    void lane.push("x");
    await microtasks();
    expect(echoing.writes).toEqual(["ls"]);
    streaming.parse();
    await microtasks();
    p.drawFrame();
    streaming.parse();
    await microtasks();
    expect(echoing.writes).toEqual(["ls", "x"]);
  });

  it("writes the core's replay of a terminal shown again whole and at once, its live bytes by turns", async () => {
    const p = page();
    const streaming = p.terminal();
    const shown = p.terminal();
    void p.scheduler.lane(streaming).push(bytes(100_000));
    const lane = p.scheduler.lane(shown);
    const replay = new Uint8Array(300_000).fill(0x61);
    replay.set([0x1b, 0x63]);
    void lane.push(replay);
    void lane.push(bytes(K));
    await Promise.resolve();
    expect(shown.sizes()).toEqual([300_000 + K]);
    shown.parse();
    void lane.push(bytes(3 * K));
    await microtasks();
    expect(shown.sizes()).toEqual([300_000 + K]);
  });

  it("keeps text after the bytes before it, each as it is", async () => {
    const p = page();
    const t = p.terminal();
    const lane = p.scheduler.lane(t);
    void lane.push(bytes(3));
    void lane.push("\r\n[DISCONNECTED]\r\n");
    t.parse();
    expect(t.writes).toEqual([bytes(3), "\r\n[DISCONNECTED]\r\n"]);
  });

  it("lets everything go when the view goes, and the other terminals go on", async () => {
    const p = page();
    const gone = p.terminal();
    const staying = p.terminal();
    const lane = p.scheduler.lane(gone);
    const first = lane.push(bytes(3 * K));
    void p.scheduler.lane(staying).push(bytes(K));
    const second = lane.push(bytes(5));
    lane.dispose();
    await expect(Promise.all([first, second])).resolves.toBeDefined();
    await expect(lane.push(bytes(5))).resolves.toBeUndefined();
    // The piece the gone view never parses holds nobody up.
    expect(staying.sizes()).toEqual([K]);
    expect(gone.sizes()).toEqual([K]);
  });
});
