#include "shell/page_scripts.hpp"

#include <sys/utsname.h>

namespace k5::shell {

Json os_facts() {
    struct utsname u {};
    uname(&u);
    return Json{{"eol", "\n"},     {"type", "linux"},   {"platform", "linux"}, {"family", "unix"},
                {"version", u.release}, {"arch", u.machine}, {"exeExtension", ""}};
}

namespace {

constexpr const char* kScripts = R"JS((() => {
  "use strict";
  if (window.__K5_BRIDGE__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__K5_HANDLER__;
  const post = handler ? handler.postMessage.bind(handler) : null;

  // --- the bridge: commands and shell operations out, events in -------------------------------------
  const textOf = (error) => (error instanceof Error ? error.message : String(error));
  const invoke = (name, args) => {
    if (!post) return Promise.reject("The desktop bridge is not available");
    let sent;
    try {
      // Raw byte payloads reach the core as such; its commands only decode keyed arguments.
      const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      sent = post(raw ? { name: String(name), raw: true } : args === undefined ? { name: String(name) } : { name: String(name), args });
    } catch (error) {
      return Promise.reject(textOf(error));
    }
    return Promise.resolve(sent).then(
      (text) => {
        let answer = null;
        try {
          answer = JSON.parse(text);
        } catch (error) {}
        if (answer && answer.ok === true) return answer.value;
        throw answer && typeof answer.error === "string" ? answer.error : "Malformed answer from the desktop host";
      },
      (error) => {
        throw textOf(error);
      },
    );
  };

  const listeners = new Map();
  const listen = (event, handler) => {
    if (typeof handler !== "function") throw new TypeError("listen needs a handler function");
    const name = String(event);
    const entry = { handler };
    if (!listeners.has(name)) listeners.set(name, []);
    listeners.get(name).push(entry);
    return () => {
      const list = listeners.get(name);
      const at = list ? list.indexOf(entry) : -1;
      if (at < 0) return;
      list.splice(at, 1);
      if (list.length === 0) listeners.delete(name);
    };
  };
  const deliver = (batch) => {
    for (const [name, payload] of batch) {
      const list = listeners.get(name);
      if (!list) continue;
      for (const entry of list.slice()) {
        try {
          entry.handler(payload);
        } catch (error) {
          setTimeout(() => {
            throw error;
          });
        }
      }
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

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string page_scripts(const Json& os) {
    std::string script = kScripts;
    auto fill = [&](const std::string& marker, const std::string& value) {
        script.replace(script.find(marker), marker.size(), value);
    };
    fill("__K5_HANDLER__", kBridgeHandler);
    fill("__K5_OS_FACTS__", dump(os));
    return script;
}

std::string event_delivery_script(const EventBatch& batch) {
    Json events = Json::array();
    for (const auto& [name, payload] : batch) events.push_back(Json::array({name, payload}));
    return "window.__K5_DELIVER__ && window.__K5_DELIVER__(" + dump(events) + ");";
}

}  // namespace k5::shell
