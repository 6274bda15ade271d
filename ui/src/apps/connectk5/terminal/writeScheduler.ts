// One scheduler for every terminal's output in the page. Left to itself, xterm.js parses each terminal's
// backlog in a timer task of its own, up to 12 ms at a time, and the page's timers fire together: with four
// terminals streaming, a keystroke's echo waited behind all four (and each redrew every frame). Here a
// terminal that was just sent input gets its output written at once; streaming output goes to one terminal
// at a time, a turn of `turnMs` of parsing, the next turn after the page has had its event loop back (where
// the echo comes in), and each frame the next terminal's turn.
//
// Output counts as written (and its bytes are acknowledged, so the core reads on) once it is handed to the
// emulator. What the page has not parsed yet therefore waits here, inside the core's window, and not in the
// host's queue ahead of another session's echo.

export interface WritableTerminal {
  write(data: string | Uint8Array, callback?: () => void): void;
}

type Piece = Uint8Array | string;

// One terminal's output, in order.
export interface WriteLane {
  // Settles once the chunk is handed to the emulator.
  push(chunk: Piece): Promise<void>;
  // The session was just sent input (typed, pasted, broadcast): its answer goes in at once.
  inputSent(): void;
  // Written so far and parsed by the emulator (bytes for SSH, characters for a local shell).
  readonly parsed: number;
  // Settles whatever waits, so the core does not hold the session for a closed view.
  dispose(): void;
}

export interface WriteScheduler {
  lane(term: WritableTerminal, onParsed?: (total: number) => void): WriteLane;
}

export interface SchedulerTiming {
  // Parsing of streaming output before the page gets its event loop back.
  turnMs: number;
  // How long after input a terminal's output still goes in at once.
  interactiveMs: number;
  now: () => number;
  // Runs `run` when the next frame is drawn.
  nextFrame: (run: () => void) => void;
}

// What one write hands the emulator.
const PIECE = 16 * 1024;
// What a terminal that was just sent input gets at once.
const URGENT_MAX = 64 * 1024;

interface Lane {
  term: WritableTerminal;
  onParsed?: (total: number) => void;
  queue: Piece[];
  queued: number;
  pushed: number;
  handed: number;
  parsed: number;
  // Settled once `handed` reaches `end`, in order.
  waiting: { end: number; resolve: () => void }[];
  // A piece is in the emulator: finishes it, at most once.
  inEmulator: (() => void) | null;
  lastInput: number;
  urgent: boolean;
  // The core's replay of a terminal shown again waits: it goes in whole.
  whole: boolean;
  disposed: boolean;
}

// What a lane's handle needs of the scheduler.
interface Turns {
  interactive(lane: Lane): boolean;
  pump(): void;
  writeUrgent(lane: Lane): void;
  remove(lane: Lane): void;
}

export function createWriteScheduler(timing: SchedulerTiming): WriteScheduler {
  const lanes: Lane[] = [];
  // Where the next turn looks first.
  let cursor = 0;
  // A frame was drawn since the last turn began: the next one starts at the next terminal.
  let moveOn = false;
  let frameAwaited = false;
  // The streaming lane with a piece in its emulator; only one at a time.
  let feeding: Lane | null = null;
  // When the emulator began on this turn, null before it has.
  let turnStart: number | null = null;

  // A terminal that parsed redraws in the next frame, and drawing a busy terminal costs about as much as a
  // turn of parsing: between two frames only one of them is fed.
  const awaitFrame = () => {
    if (frameAwaited) return;
    frameAwaited = true;
    timing.nextFrame(() => {
      frameAwaited = false;
      moveOn = true;
    });
  };

  // One piece after another into the same terminal, each from the emulator's callback for the last, so that
  // it parses them in one task; once that has taken `turnMs`, the turn ends with the task.
  const feed = (lane: Lane) => {
    feeding = lane;
    hand(lane, PIECE, () => {
      if (feeding === lane) feeding = null;
      if (turnStart !== null && timing.now() - turnStart < timing.turnMs && waits(lane)) return feed(lane);
      turnStart = null;
      // After the emulator's task: whatever waits in the page (a keystroke's echo) goes first.
      queueMicrotask(pump);
    });
  };

  const pump = () => {
    if (feeding) return;
    if (moveOn && lanes.length > 0) cursor = (cursor + 1) % lanes.length;
    moveOn = false;
    let lane: Lane | null = null;
    for (let i = 0; i < lanes.length && !lane; i++) {
      const at = (cursor + i) % lanes.length;
      if (waits(lanes[at])) {
        lane = lanes[at];
        cursor = at;
      }
    }
    if (!lane) return;
    awaitFrame();
    // An empty write ahead of the turn's first piece tells when the emulator began on it.
    turnStart = null;
    lane.term.write("", () => (turnStart = timing.now()));
    feed(lane);
  };

  const turns: Turns = {
    interactive: (lane) => timing.now() - lane.lastInput < timing.interactiveMs,
    pump,
    // Output for a terminal that was just sent input: its delivery's chunks, at once and together.
    writeUrgent(lane) {
      const max = lane.whole ? Infinity : URGENT_MAX;
      lane.urgent = lane.whole = false;
      if (lane.disposed || !waits(lane)) return pump();
      hand(lane, max, pump);
    },
    remove(lane) {
      const at = lanes.indexOf(lane);
      lanes.splice(at, 1);
      if (at < cursor) cursor--;
      if (cursor >= lanes.length) cursor = 0;
    },
  };

  return {
    lane(term, onParsed) {
      const lane = newLane(term, onParsed);
      lanes.push(lane);
      return laneHandle(lane, turns, timing);
    },
  };
}

function newLane(term: WritableTerminal, onParsed?: (total: number) => void): Lane {
  return {
    term,
    onParsed,
    queue: [],
    queued: 0,
    pushed: 0,
    handed: 0,
    parsed: 0,
    waiting: [],
    inEmulator: null,
    lastInput: -Infinity,
    urgent: false,
    whole: false,
    disposed: false,
  };
}

function laneHandle(lane: Lane, turns: Turns, timing: SchedulerTiming): WriteLane {
  return {
    push(chunk) {
      if (lane.disposed || chunk.length === 0) return Promise.resolve();
      lane.queue.push(own(chunk));
      lane.queued += chunk.length;
      lane.pushed += chunk.length;
      const settled = new Promise<void>((resolve) => lane.waiting.push({ end: lane.pushed, resolve }));
      // Shown again, the user waits for the whole screen, not for a turn per piece of it.
      if (startsAnew(chunk)) lane.whole = true;
      if ((lane.whole || turns.interactive(lane)) && !lane.inEmulator) {
        if (!lane.urgent) {
          lane.urgent = true;
          // After the rest of this delivery, so that its chunks go in together.
          queueMicrotask(() => turns.writeUrgent(lane));
        }
      } else {
        turns.pump();
      }
      return settled;
    },
    inputSent() {
      lane.lastInput = timing.now();
    },
    get parsed() {
      return lane.parsed;
    },
    dispose() {
      if (lane.disposed) return;
      lane.disposed = true;
      turns.remove(lane);
      lane.queue = [];
      lane.queued = 0;
      lane.handed = lane.pushed;
      settle(lane);
      // The others go on without the piece this lane's emulator will not parse.
      lane.inEmulator?.();
    },
  };
}

const waits = (lane: Lane) => lane.queued > 0 && !lane.inEmulator;

function settle(lane: Lane) {
  while (lane.waiting.length > 0 && lane.waiting[0].end <= lane.handed) lane.waiting.shift()!.resolve();
}

// Hands the emulator up to `max` of the lane's queue; `done` runs once that is parsed (or the lane goes).
function hand(lane: Lane, max: number, done: () => void) {
  const piece = take(lane, max);
  let finished = false;
  const finish = () => {
    if (finished) return;
    finished = true;
    lane.inEmulator = null;
    done();
  };
  lane.inEmulator = finish;
  lane.handed += piece.length;
  settle(lane);
  lane.term.write(piece, () => {
    if (finished) return;
    lane.parsed += piece.length;
    lane.onParsed?.(lane.parsed);
    finish();
  });
}

// A piece of its own: the bridge's bytes are views of a whole delivery (every session's output of that
// moment), which would otherwise stay alive until this terminal has parsed its part.
function own(chunk: Piece): Piece {
  if (typeof chunk === "string" || chunk.byteLength === chunk.buffer.byteLength) return chunk;
  return chunk.slice();
}

// A full reset (ESC c) first: the core's replay of a terminal's whole state.
function startsAnew(chunk: Piece): boolean {
  if (typeof chunk === "string") return chunk.startsWith("\x1bc");
  return chunk[0] === 0x1b && chunk[1] === 0x63;
}

// Up to `max` from the front of the lane's queue, as one piece; bytes and text are never joined.
function take(lane: Lane, max: number): Piece {
  const parts: Piece[] = [];
  let n = 0;
  while (lane.queue.length > 0 && n < max && (parts.length === 0 || typeof lane.queue[0] === typeof parts[0])) {
    const head = lane.queue[0];
    if (head.length <= max - n) {
      parts.push(lane.queue.shift()!);
      n += head.length;
    } else {
      parts.push(cut(head, 0, max - n));
      lane.queue[0] = cut(head, max - n, head.length);
      n = max;
    }
  }
  lane.queued -= n;
  return join(parts);
}

function cut(piece: Piece, from: number, to: number): Piece {
  return typeof piece === "string" ? piece.slice(from, to) : piece.subarray(from, to);
}

function join(parts: Piece[]): Piece {
  if (parts.length === 1) return parts[0];
  if (typeof parts[0] === "string") return parts.join("");
  const out = new Uint8Array(parts.reduce((size, part) => size + part.length, 0));
  let at = 0;
  for (const part of parts as Uint8Array[]) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

// A frame, or a tenth of a second when none is drawn (a hidden window draws none).
function frameOrTimeout(run: () => void): void {
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    clearTimeout(timer);
    run();
  };
  const timer = setTimeout(once, 100);
  requestAnimationFrame(once);
}

let shared: WriteScheduler | null = null;

// The page's scheduler, made on first use.
export function pageWriteScheduler(): WriteScheduler {
  shared ??= createWriteScheduler({
    turnMs: 10,
    interactiveMs: 1000,
    now: () => performance.now(),
    nextFrame: frameOrTimeout,
  });
  return shared;
}
