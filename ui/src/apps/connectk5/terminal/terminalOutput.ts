// Session output on its way into the emulator. The chunks one bridge delivery brings go in as one write.
// A chunk's promise settles (and the bridge acknowledges its bytes to the core) at once while the emulator's
// unparsed backlog is small, else only when the emulator has parsed it: a fast producer then waits for the
// screen instead of piling up in the page, and the backlog never grows past the allowance plus the core's
// own window.
//
// SSH output stays bytes until the emulator's own streaming decoder reads it, so a character split between
// two events is never broken.

export interface WritableTerminal {
  write(data: string | Uint8Array, callback?: () => void): void;
}

export interface OutputWriter {
  push(chunk: Uint8Array | string): Promise<void>;
  // Written so far and parsed by the emulator (bytes for SSH, characters for a local shell).
  readonly parsed: number;
  dispose(): void;
}

export const BACKLOG_ALLOWANCE = 1 << 20;

export function createOutputWriter(
  term: WritableTerminal,
  onParsed?: (total: number) => void,
  allowance = BACKLOG_ALLOWANCE,
): OutputWriter {
  let queue: (Uint8Array | string)[] = [];
  let waiting: (() => void)[] = [];
  let scheduled = false;
  let written = 0;
  let parsed = 0;
  let disposed = false;
  // Handed to the emulator and not acknowledged yet.
  const inFlight = new Set<() => void>();

  const flush = () => {
    scheduled = false;
    if (disposed || queue.length === 0) return;
    const data = join(queue);
    const done = waiting;
    queue = [];
    waiting = [];
    written += data.length;
    const settle = () => {
      inFlight.delete(settle);
      for (const resolve of done) resolve();
    };
    if (written - parsed <= allowance) settle();
    else inFlight.add(settle);
    term.write(data, () => {
      parsed += data.length;
      onParsed?.(parsed);
      settle();
    });
  };

  return {
    push(chunk) {
      if (disposed) return Promise.resolve();
      queue.push(chunk);
      const settled = new Promise<void>((resolve) => waiting.push(resolve));
      if (!scheduled) {
        scheduled = true;
        // After the rest of this delivery, so that its chunks go in together.
        queueMicrotask(flush);
      }
      return settled;
    },
    get parsed() {
      return parsed;
    },
    dispose() {
      disposed = true;
      // Whatever waits is acknowledged, so the core does not hold the session for a closed view.
      for (const resolve of waiting) resolve();
      for (const settle of [...inFlight]) settle();
      queue = [];
      waiting = [];
    },
  };
}

// One piece of what the chunks hold, of its own: the bridge's bytes are views of a whole delivery (every
// session's output of that moment), which would otherwise stay alive until this emulator has parsed its part.
function join(chunks: (Uint8Array | string)[]): Uint8Array | string {
  if (typeof chunks[0] === "string") return chunks.length === 1 ? chunks[0] : chunks.join("");
  if (chunks.length === 1) {
    const only = chunks[0] as Uint8Array;
    return only.byteLength === only.buffer.byteLength ? only : only.slice();
  }
  const total = chunks.reduce((n, c) => n + c.length, 0);
  const out = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks as Uint8Array[]) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

// Keystrokes on their way to a session: one call at a time, in order, with whatever was typed meanwhile
// joined into the next call.
export function createInputQueue(send: (data: string) => Promise<unknown>): (data: string) => void {
  let pending = "";
  let busy = false;
  const pump = async () => {
    busy = true;
    while (pending) {
      const data = pending;
      pending = "";
      // A failed call (the session is gone) drops that input, as typing into a dead shell does.
      await send(data).catch(() => {});
    }
    busy = false;
  };
  return (data) => {
    pending += data;
    if (!busy) void pump();
  };
}
