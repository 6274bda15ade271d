// xterm.js's own parse rate, shared by the terminal benchmarks: `total` bytes of `line` repeated, written into
// `term` from memory in 64 KiB chunks and kept a few MiB ahead of its parser (xterm.js drops writes past its
// 50 MB buffer). Resolves with the milliseconds to the last write's callback. The benchmarks hand it the app's own
// terminal on screen, so it is drawn by the same renderer as the stream it is compared with.
const xtermFromMemory = (term, line, total) => new Promise((resolve) => {
  const chunk = new Uint8Array(64 * 1024);
  for (let i = 0; i < chunk.length; i++) chunk[i] = line[i % line.length];
  term.reset();
  const t0 = performance.now();
  let sent = 0;
  let inFlight = 0;
  const feed = () => {
    while (sent < total && inFlight < 4 * 1024 * 1024) {
      const n = Math.min(chunk.length, total - sent);
      sent += n;
      inFlight += n;
      const last = sent >= total;
      term.write(n === chunk.length ? chunk : chunk.subarray(0, n), () => {
        inFlight -= n;
        if (last) resolve(performance.now() - t0);
        else feed();
      });
    }
  };
  feed();
});
