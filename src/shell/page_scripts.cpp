#include "shell/page_scripts.hpp"

#include <sys/utsname.h>

#include "shell/bridge_wire.hpp"

namespace k5::shell {

Json os_facts() {
    struct utsname u {};
    uname(&u);
    return Json{{"eol", "\n"},          {"type", "linux"},   {"platform", "linux"}, {"family", "unix"},
                {"version", u.release}, {"arch", u.machine}, {"exeExtension", ""}};
}

namespace {

constexpr const char* kScripts = R"JS((() => {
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
    if (typed) return bytes;
    const out = new Array(bytes.length);
    for (let i = 0; i < bytes.length; i++) out[i] = bytes[i];
    return out;
  };
  const packBytes = (value) => {
    const paths = [];
    const path = [];
    const walk = (v) => {
      if (path.length > NESTING_MAX) throw "The call's arguments are nested more than " + NESTING_MAX + " levels deep";
      if (Array.isArray(v)) {
        if (isBytes(v)) {
          paths.push(path.slice());
          return toBase64(Uint8Array.from(v));
        }
        return v.map((item, i) => {
          path.push(i);
          const out = walk(item);
          path.pop();
          return out;
        });
      }
      if (v === null || typeof v !== "object" || typeof v.toJSON === "function") return v;
      const out = Object.create(null);
      for (const key of Object.keys(v)) {
        path.push(key);
        out[key] = walk(v[key]);
        path.pop();
      }
      return out;
    };
    return { value: walk(value), paths };
  };
  const put = (target, key, value) =>
    Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true });
  // Leaves `value` as it is (an event may be expanded once per form its listeners want).
  const expandAt = (value, path, at, typed) => {
    if (at === path.length) return fromBase64(value, typed);
    const copy = Array.isArray(value) ? value.slice() : { ...value };
    put(copy, path[at], expandAt(value[path[at]], path, at + 1, typed));
    return copy;
  };
  const unpackBytes = (value, paths, typed) => {
    if (!Array.isArray(paths)) return value;
    for (const path of paths) value = expandAt(value, path, 0, typed);
    return value;
  };

  // --- the bridge: commands and shell operations out, events in -------------------------------------
  const textOf = (error) => (error instanceof Error ? error.message : String(error));
  const invoke = (name, args) => {
    if (!post) return Promise.reject("The desktop bridge is not available");
    let sent;
    try {
      // Raw byte payloads reach the core as such; its commands only decode keyed arguments.
      const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      let message;
      if (raw) message = { name: String(name), raw: true };
      else if (args === undefined) message = { name: String(name) };
      else {
        const packed = packBytes(args);
        message = { name: String(name), args: packed.value, bytes: packed.paths };
      }
      sent = post(JSON.stringify(message));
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
  // An event as it came (its bytes still base64), expanded once for each form its listeners ask for.
  const payloadOf = (event, typed) => {
    const key = typed ? "typed" : "plain";
    if (!(key in event)) event[key] = unpackBytes(event.raw, event.paths, typed);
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
  const deliver = (text) => {
    let batch;
    try {
      batch = JSON.parse(text);
    } catch (error) {
      return;
    }
    for (const [name, raw, counted, keep, paths] of batch) {
      const event = { raw, paths };
      const list = listeners.get(name);
      if (list && !held.has(name)) notify(list, name, event, counted);
      else if (keep) hold(name, { event, counted });
      else acknowledge(name, counted);
      if (list && held.has(name)) queueMicrotask(() => release(name));
    }
  };
  Object.defineProperty(window, "__K5_DELIVER__", { value: deliver });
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
)JS";

}  // namespace

std::string page_scripts(const Json& os) {
    std::string script = kScripts;
    auto fill = [&](const std::string& marker, const std::string& value) {
        script.replace(script.find(marker), marker.size(), value);
    };
    fill("__K5_HANDLER__", kBridgeHandler);
    fill("__K5_NESTING_MAX__", std::to_string(kMaxNesting));
    fill("__K5_OS_FACTS__", json_text(os));
    return script;
}

}  // namespace k5::shell
