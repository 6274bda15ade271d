import { beforeAll, describe, expect, it } from "vitest";
import source from "../../../src/shell/page_bridge.js?raw";

// The host's bridge script itself, run in this page with the host's ends replaced: the script message
// handler (calls and acknowledgements), the app scheme (calls sent ahead) and the delivery of events.

declare global {
  interface Window {
    __K5_DELIVER__: (text: string, blob: string) => void;
  }
}

const posted: unknown[] = [];
const uploads: Uint8Array[] = [];

// A call sent ahead: the length of its JSON, a newline, the JSON, then the bytes of its byte arrays.
function readUpload(body: Uint8Array): { call: unknown; bytes: Uint8Array } {
  const newline = body.indexOf(10);
  const length = Number(new TextDecoder().decode(body.subarray(0, newline)));
  const json = body.subarray(newline + 1, newline + 1 + length);
  return { call: JSON.parse(new TextDecoder().decode(json)), bytes: body.subarray(newline + 1 + length) };
}
let releaseUpload: (() => void) | null = null;

// A batch as the host delivers it: its JSON text, and its bytes as one base64 text.
function deliver(entries: unknown[], blob: number[] = []): void {
  window.__K5_DELIVER__(JSON.stringify(entries), btoa(String.fromCharCode(...blob)));
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeAll(() => {
  (window as unknown as { webkit: unknown }).webkit = {
    messageHandlers: {
      k5bridge: {
        postMessage: (text: string) => {
          const message = JSON.parse(text);
          posted.push(message);
          return Promise.resolve(JSON.stringify({ ok: true, value: message.name ?? message.upload ?? null }));
        },
      },
    },
  };
  window.fetch = (async (url: string, init?: RequestInit) => {
    if (url === "k5://app/__k5/call" && init?.method === "POST") {
      uploads.push(init.body as Uint8Array);
      await new Promise<void>((resolve) => (releaseUpload = resolve));
      return { ok: true, text: async () => `token-${uploads.length}` };
    }
    return { ok: false, text: async () => "refused" };
  }) as unknown as typeof fetch;
  const script = source
    .replaceAll("__K5_HANDLER__", "k5bridge")
    .replaceAll("__K5_ORIGIN__", "k5://app")
    .replaceAll("__K5_UPLOAD_PATH__", "/__k5/call")
    .replaceAll("__K5_NESTING_MAX__", "512")
    .replaceAll("__K5_OS_FACTS__", "{}");
  new Function(script)();
});

describe("events", () => {
  it("gives each listener its form of every event, in order, and acknowledges what they consumed", async () => {
    const seen: unknown[] = [];
    const typed: unknown[] = [];
    const stops = [
      window.__K5_BRIDGE__!.listen("out", (p) => void seen.push(p)),
      window.__K5_BRIDGE__!.listen("out", (p) => void typed.push(p), { bytes: "typed" }),
      window.__K5_BRIDGE__!.listen("status", (p) => void seen.push(p)),
    ];
    posted.length = 0;
    // Byte arrays stand as their lengths; their bytes follow in the batch's blob, in order.
    deliver(
      [
        ["out", 5, 5, true, [[]]],
        ["status", { state: "up", data: 3, empty: 0 }, 0, true, [["data"], ["empty"]]],
        ["out", "text", 4, true, []],
        ["out", 2, 2, true, [[]]],
      ],
      [104, 101, 108, 108, 111, 1, 2, 255, 7, 8],
    );
    deliver([]);
    await settle();
    stops.forEach((stop) => stop());

    expect(seen).toEqual([[104, 101, 108, 108, 111], { state: "up", data: [1, 2, 255], empty: [] }, "text", [7, 8]]);
    expect(typed[0]).toBeInstanceOf(Uint8Array);
    expect(typed.map((p) => (p instanceof Uint8Array ? Array.from(p) : p))).toEqual([
      [104, 101, 108, 108, 111],
      "text",
      [7, 8],
    ]);
    const acked = posted.flatMap((m) => (m as { ack?: [string, number][] }).ack ?? []);
    expect(acked).toEqual([["out", 11]]);
  });
});

describe("calls", () => {
  it("sends a large call ahead as a body, and a later call waits its turn", async () => {
    posted.length = 0;
    const big = window.__K5_BRIDGE__!.invoke("big", { data: "x".repeat(1 << 20) });
    const small = window.__K5_BRIDGE__!.invoke("small", {});
    await settle();
    expect(posted).toEqual([]);
    const sent = readUpload(uploads[uploads.length - 1]);
    expect(sent.call).toEqual({ name: "big", args: { data: "x".repeat(1 << 20) }, bytes: [] });
    expect(sent.bytes.length).toBe(0);
    releaseUpload!();
    expect(await big).toBe(`token-${uploads.length}`);
    expect(await small).toBe("small");
    expect(posted).toEqual([{ upload: `token-${uploads.length}` }, { name: "small", args: {}, bytes: [] }]);
  });

  it("sends the byte arrays of a large call ahead as they are, after its JSON", async () => {
    posted.length = 0;
    // Filled and compared in plain loops: a callback per byte takes seconds on a loaded machine.
    const content = new Uint8Array(1 << 20);
    for (let i = 0; i < content.length; i++) content[i] = (i * 7) & 255;
    const small = Array.from({ length: 64 }, (_, i) => 255 - i);
    const call = window.__K5_BRIDGE__!.invoke("write", { path: "/tmp/é", content, more: [small] });
    await settle();
    const sent = readUpload(uploads[uploads.length - 1]);
    expect(sent.call).toEqual({
      name: "write",
      args: { path: "/tmp/é", content: 1 << 20, more: [64] },
      bytes: [["content"], ["more", 0]],
    });
    const expected = new Uint8Array(content.length + small.length);
    expected.set(content);
    expected.set(small, content.length);
    expect(sent.bytes.length).toBe(expected.length);
    let firstDifference = -1;
    for (let i = 0; i < expected.length && firstDifference < 0; i++)
      if (sent.bytes[i] !== expected[i]) firstDifference = i;
    expect(firstDifference).toBe(-1);
    releaseUpload!();
    await call;
    expect(posted).toEqual([{ upload: `token-${uploads.length}` }]);
  });

  it("sends typed arrays as bytes", async () => {
    posted.length = 0;
    await window.__K5_BRIDGE__!.invoke("write", {
      content: new Uint8Array([1, 2, 3]),
      nested: [new Uint8Array([255])],
    });
    expect(posted).toEqual([
      { name: "write", args: { content: "AQID", nested: ["/w=="] }, bytes: [["content"], ["nested", 0]] },
    ]);
  });
});
