// The bridge between the page and the desktop host, added to the app's top frame at document start. The host
// fills in the __K5_...__ markers.
(() => {
  "use strict";
  if (window.__K5_BRIDGE__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__K5_HANDLER__;
  const post = handler ? handler.postMessage.bind(handler) : null;

  // --- bytes on the wire: arrays of numbers travel as base64 strings, listed by their paths -----------
  const BYTES_MIN = 64;
  const NESTING_MAX = __K5_NESTING_MAX__;
  const isBytes = (value) => {
    if (value.length < BYTES_MIN) return false;
    for (let i = 0; i < value.length; i++) {
      const b = value[i];
      if (typeof b !== "number" || (b & 255) !== b) return false;
    }
    return true;
  };
  const toBase64 = (bytes) => {
    if (typeof bytes.toBase64 === "function") return bytes.toBase64();
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  // The contract's byte arrays are arrays of numbers; a listener that asks for them typed gets a Uint8Array
  // (a terminal then skips two copies per byte and leaves the page's collector far less to do).
  const fromBase64 = (text, typed) => {
    let bytes;
    if (typeof Uint8Array.fromBase64 === "function") {
      bytes = Uint8Array.fromBase64(text);
    } else {
      const binary = atob(text);
      bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    }
    return typed ? bytes : plainBytes(bytes);
  };
  // A copy of `value` with each byte array replaced by its length; the arrays go to `views`, their paths to
  // `paths`.
  const packBytes = (value) => {
    const paths = [];
    const views = [];
    const path = [];
    const keep = (bytes) => {
      paths.push(path.slice());
      views.push(bytes);
      return bytes.length;
    };
    const walk = (v) => {
      if (path.length > NESTING_MAX) throw "The call's arguments are nested more than " + NESTING_MAX + " levels deep";
      if (Array.isArray(v)) {
        if (isBytes(v)) return keep(Uint8Array.from(v));
        return v.map((item, i) => {
          path.push(i);
          const out = walk(item);
          path.pop();
          return out;
        });
      }
      if (ArrayBuffer.isView(v)) return keep(new Uint8Array(v.buffer, v.byteOffset, v.byteLength));
      if (v === null || typeof v !== "object" || typeof v.toJSON === "function") return v;
      const out = Object.create(null);
      for (const key of Object.keys(v)) {
        path.push(key);
        out[key] = walk(v[key]);
        path.pop();
      }
      return out;
    };
    return { value: walk(value), paths, views };
  };
  const put = (target, key, value) =>
    Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true });
  // A copy of `value` with `leaf` at `path`; `value` itself stays as it is (an event may be expanded once
  // per form its listeners want).
  const replaceAt = (value, path, at, leaf) => {
    if (at === path.length) return leaf;
    const copy = Array.isArray(value) ? value.slice() : { ...value };
    put(copy, path[at], replaceAt(value[path[at]], path, at + 1, leaf));
    return copy;
  };
  const unpackBytes = (value, paths, typed) => {
    if (!Array.isArray(paths)) return value;
    for (const path of paths) value = replaceAt(value, path, 0, fromBase64(atPath(value, path), typed));
    return value;
  };
  const atPath = (value, path) => path.reduce((node, key) => node[key], value);
  const plainBytes = (bytes) => {
    const out = new Array(bytes.length);
    for (let i = 0; i < bytes.length; i++) out[i] = bytes[i];
    return out;
  };

  // --- the bridge: commands and shell operations out, events in -------------------------------------
  const textOf = (error) => (error instanceof Error ? error.message : String(error));

  // A call this large goes ahead as the body of a request to the host, its byte arrays as they are (the
  // length of the call's JSON, a newline, the JSON with each byte array replaced by its length, then those
  // bytes), and the call itself then names it by the token the host answered: a script message carries it
  // far slower, and base64 and JSON would cost more than the bytes' own trip. Smaller calls carry their
  // bytes as base64 in a script message. Later calls wait for the ones before them to be posted, so the
  // host still gets the calls in the order they were made.
  const UPLOAD_MIN = 1 << 20;
  const UPLOAD_URL = "__K5_ORIGIN____K5_UPLOAD_PATH__";
  let waitingCalls = 0;
  let lastPosted = Promise.resolve();
  const upload = (text, views) => {
    const json = new TextEncoder().encode(text);
    const parts = [new TextEncoder().encode(`${json.length}\n`), json, ...views];
    // One buffer: WebKit does not hand the host a body made of several parts (a Blob).
    const body = new Uint8Array(parts.reduce((size, part) => size + part.length, 0));
    parts.reduce((at, part) => (body.set(part, at), at + part.length), 0);
    return fetch(UPLOAD_URL, { method: "POST", body, cache: "no-store" }).then(async (response) => {
      const answer = await response.text();
      if (!response.ok) throw answer || "The call's arguments could not be sent";
      return answer;
    });
  };
  const inline = (message, views) => {
    let args = message.args;
    views.forEach((bytes, i) => (args = replaceAt(args, message.bytes[i], 0, toBase64(bytes))));
    return JSON.stringify({ ...message, args });
  };
  const send = (message, views) => {
    const text = JSON.stringify(message);
    const big = views.reduce((size, bytes) => size + bytes.length, text.length) >= UPLOAD_MIN;
    if (!big && waitingCalls === 0) return post(views.length ? inline(message, views) : text);
    waitingCalls++;
    const ahead = big ? upload(text, views) : null;
    // Wrapped, so that the answer's promise is not what this chain waits for.
    const posted = lastPosted
      .then(() => ahead)
      .then((token) => ({ answer: post(token === null ? inline(message, views) : JSON.stringify({ upload: token })) }));
    lastPosted = posted.then(
      () => waitingCalls--,
      () => waitingCalls--,
    );
    return posted.then((sent) => sent.answer);
  };
  const invoke = (name, args) => {
    if (!post) return Promise.reject("The desktop bridge is not available");
    let sent;
    try {
      // Raw byte payloads reach the core as such; its commands only decode keyed arguments.
      const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      if (raw) sent = send({ name: String(name), raw: true }, []);
      else if (args === undefined) sent = send({ name: String(name) }, []);
      else {
        const packed = packBytes(args);
        sent = send({ name: String(name), args: packed.value, bytes: packed.paths }, packed.views);
      }
    } catch (error) {
      return Promise.reject(textOf(error));
    }
    return Promise.resolve(sent).then(
      (text) => {
        let answer = null;
        try {
          answer = JSON.parse(text);
        } catch (error) {}
        if (answer && answer.ok === true) return unpackBytes(answer.value, answer.bytes);
        throw answer && typeof answer.error === "string" ? answer.error : "Malformed answer from the desktop host";
      },
      (error) => {
        throw textOf(error);
      },
    );
  };

  // Stream events carry a byte count: the host reads a session's output only while the page has not too
  // much of it outstanding, so the page acknowledges each such event once its listeners are done with it
  // (when they return, or when the promises they return settle).
  let acks = new Map();
  let acksQueued = false;
  const sendAcks = () => {
    acksQueued = false;
    const list = [...acks];
    acks = new Map();
    if (list.length) Promise.resolve(post(JSON.stringify({ ack: list }))).catch(() => {});
  };
  const acknowledge = (name, counted) => {
    if (!counted || !post) return;
    acks.set(name, (acks.get(name) || 0) + counted);
    if (!acksQueued) {
      acksQueued = true;
      queueMicrotask(sendAcks);
    }
  };

  const listeners = new Map();
  // An event as it came (its byte arrays still their lengths, its bytes beside them), expanded once for each
  // form its listeners ask for.
  const payloadOf = (event, typed) => {
    const key = typed ? "typed" : "plain";
    if (!(key in event)) {
      let value = event.raw;
      event.paths.forEach((path, i) => {
        value = replaceAt(value, path, 0, typed ? event.bytes[i] : plainBytes(event.bytes[i]));
      });
      event[key] = value;
    }
    return event[key];
  };
  const notify = (list, name, event, counted) => {
    const pending = [];
    for (const entry of list.slice()) {
      try {
        const result = entry.handler(payloadOf(event, entry.typed));
        if (result && typeof result.then === "function") pending.push(result);
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
    }
    if (pending.length === 0) acknowledge(name, counted);
    else Promise.allSettled(pending).then(() => acknowledge(name, counted));
  };

  // A session's events that came before anyone listened to their name wait here, in order, for the first
  // listener. Output is bounded by the host's flow control (unacknowledged output stops the reader).
  const HELD_MAX = 4096;
  const held = new Map();
  const hold = (name, event) => {
    let list = held.get(name);
    if (!list) held.set(name, (list = []));
    list.push(event);
    if (list.length > HELD_MAX) acknowledge(name, list.shift().counted);
  };
  const release = (name) => {
    const list = held.get(name);
    if (!list) return;
    held.delete(name);
    for (let i = 0; i < list.length; i++) {
      const current = listeners.get(name);
      if (!current) {
        held.set(name, list.slice(i).concat(held.get(name) || []));
        return;
      }
      notify(current, name, list[i].event, list[i].counted);
    }
  };

  // options.bytes === "typed": byte arrays in the payload arrive as Uint8Array instead of arrays of numbers.
  const listen = (event, handler, options) => {
    if (typeof handler !== "function") throw new TypeError("listen needs a handler function");
    const name = String(event);
    const entry = { handler, typed: Boolean(options && options.bytes === "typed") };
    if (!listeners.has(name)) listeners.set(name, []);
    listeners.get(name).push(entry);
    if (held.has(name)) queueMicrotask(() => release(name));
    return () => {
      const list = listeners.get(name);
      const at = list ? list.indexOf(entry) : -1;
      if (at < 0) return;
      list.splice(at, 1);
      if (list.length === 0) listeners.delete(name);
    };
  };
  // A batch of events: its JSON text, and the bytes its byte arrays stand for (each array is its length
  // there), in order.
  const deliver = (text, blob) => {
    let batch;
    try {
      batch = JSON.parse(text);
    } catch (error) {
      return;
    }
    let offset = 0;
    for (const [name, raw, counted, keep, paths] of batch) {
      const bytes = [];
      for (const path of paths) {
        const length = atPath(raw, path);
        bytes.push(blob.subarray(offset, offset + length));
        offset += length;
      }
      const event = { raw, paths, bytes };
      const list = listeners.get(name);
      if (list && !held.has(name)) notify(list, name, event, counted);
      else if (keep) hold(name, { event, counted });
      else acknowledge(name, counted);
      if (list && held.has(name)) queueMicrotask(() => release(name));
    }
  };

  // The host's page extension hands the bytes over as they are; without it they come as base64.
  const blobOf = (blob) => (blob instanceof Uint8Array ? blob : fromBase64(String(blob), true));
  Object.defineProperty(window, "__K5_DELIVER__", { value: (text, blob) => deliver(text, blobOf(blob)) });
  Object.defineProperty(window, "__K5_BRIDGE__", { value: Object.freeze({ invoke, listen }), enumerable: true });
  Object.defineProperty(window, "__K5_OS__", { value: Object.freeze(__K5_OS_FACTS__), enumerable: true });

  const quietly = (name) => invoke(name).catch(() => {});

  // --- drag region: data-drag-region marks the element itself, ="deep" its whole subtree, ="false" switches
  // a subtree off; controls never start a drag --------------------------------------------------------
  const CONTROLS = "button, input, textarea, select, option, a[href], label, [contenteditable]:not([contenteditable='false']), [role='button']";
  const startsDrag = (target) => {
    for (let node = target, self = true; node; node = node.parentElement, self = false) {
      if (node.matches(CONTROLS)) return false;
      const mark = node.getAttribute("data-drag-region");
      if (mark === null) continue;
      if (mark === "false") return false;
      if (mark === "deep" || self) return true;
    }
    return false;
  };
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    const target = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    if (!target || !startsDrag(target)) return;
    quietly(event.detail === 2 ? "shell:window.internal_toggle_maximize" : "shell:window.start_dragging");
  });

  // --- external links: new-window links (or Ctrl/Shift clicks) to another origin go to the desktop -----
  const EXTERNAL = ["http:", "https:", "mailto:", "tel:"];
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const link = event.target instanceof Element ? event.target.closest("a[href]") : null;
    if (!link) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href, location.href);
    } catch {
      return;
    }
    if (url.origin === location.origin || !EXTERNAL.includes(url.protocol)) return;
    event.preventDefault();
    invoke("shell:opener.open_url", { url: url.href }).catch(() => {});
  });
})();
