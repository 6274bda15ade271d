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
