// The bridge alone: a core thread streams N MiB of terminal text as output events into a bare listener in the
// page, through the app's own window, event channel and page bridge (flow control and acknowledgements
// included), with no SSH server or pty in front to limit it. Beside it, in the same page and run, xterm.js
// parses the same text from memory. Run by hand, under a display:
//
//     xvfb-run -a build/bench/bench_event_bridge [MiB (200)] [rounds (3)]
//
// The goal: the bridge at least 5 times xterm.js's own rate.
#include <brotli/encode.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/desktop_opener.hpp"
#include "shell/event_channel.hpp"
#include "shell/main_thread.hpp"
#include "shell/main_window.hpp"
#include "shell/native_dialogs.hpp"

using namespace k5;
using namespace k5::shell;

namespace {

constexpr const char* kLine = "K5 bench 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n";
constexpr std::size_t kChunk = 64 * 1024;  // what one read of a busy terminal brings
constexpr const char* kStream = "bench-output";

constexpr const char* kIndex =
    "<!doctype html><html><head><meta charset=utf-8><title>bridge</title></head><body>"
    "<div id=term style='width:1000px;height:600px'></div>"
    "<script src='/xterm.js'></script><script src='/bench.js'></script></body></html>";

// Each round: xterm.js's own rate (xterm_from_memory.js, loaded ahead of this script), then the
// same bytes through the bridge into a listener that only counts them, as a terminal listens (typed bytes).
constexpr const char* kScript = R"JS(
const bridge = window.__K5_BRIDGE__;
const line = new TextEncoder().encode(LINE_TEXT);
const term = new Terminal({ cols: 120, rows: 40, scrollback: 1000 });
term.open(document.getElementById("term"));
const throughBridge = (total) => new Promise((resolve, reject) => {
  let got = 0;
  const t0 = performance.now();
  const stop = bridge.listen("bench-output", (bytes) => {
    got += bytes.length;
    if (got >= total) {
      stop();
      resolve(performance.now() - t0);
    }
  }, { bytes: "typed" });
  bridge.invoke("bench_stream").catch(reject);
});
(async () => {
  const { total, rounds } = await bridge.invoke("bench_setup");
  for (let round = 0; round < rounds; round++) {
    const memoryMs = await xtermFromMemory(term, line, total);
    const bridgeMs = await throughBridge(total);
    await bridge.invoke("bench_round", { memoryMs, bridgeMs });
  }
  await bridge.invoke("bench_end");
})().catch((error) => bridge.invoke("bench_end", { error: String(error) }));
)JS";

std::string compressed(const std::string& text) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                               reinterpret_cast<const uint8_t*>(text.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli failed");
    out.resize(size);
    return out;
}

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s (build the front end first)\n", path);
        std::exit(2);
    }
    return {std::istreambuf_iterator<char>(in), {}};
}

// Output events as a session's reader sends them: a chunk at a time, waiting while the page is behind.
void stream(PageEventChannel& events, std::size_t total) {
    std::string text;
    while (text.size() < kChunk) text += kLine;
    auto flow = events.open_stream(kStream);
    flow->on_room([] {});
    for (std::size_t sent = 0; sent < total;) {
        flow->wait_for_room();
        std::size_t n = std::min(kChunk, total - sent);
        std::vector<std::uint8_t> bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
        events.emit_stream(*flow, Json::binary(std::move(bytes)), n);
        sent += n;
    }
}

double rate(std::size_t bytes, double ms) { return static_cast<double>(bytes) / (1 << 20) / (ms / 1000); }

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display: run it under one, e.g. xvfb-run -a %s\n", argv[0]);
        return 2;
    }
    const double mib = argc > 1 ? std::atof(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const auto total = static_cast<std::size_t>(mib * (1 << 20));

    std::string script = read_file(K5_BENCH_DIR "/xterm_from_memory.js") + kScript;
    script.replace(script.find("LINE_TEXT"), 9, Json(kLine).dump());
    const std::vector<std::pair<std::string, std::string>> sources{
        {"/index.html", kIndex}, {"/bench.js", script}, {"/xterm.js", read_file(K5_XTERM_JS)}};
    std::vector<std::string> bodies;
    bodies.reserve(sources.size());
    std::vector<EmbeddedFile> files;
    for (const auto& [path, text] : sources) {
        bodies.push_back(compressed(text));
        files.push_back({path, reinterpret_cast<const unsigned char*>(bodies.back().data()), bodies.back().size()});
    }
    AppContext context = build_app_context(files);

    PageEventChannel events;
    DesktopOpener opener;
    NativeDialogs dialogs(std::nullopt);
    std::vector<std::thread> sources_running;
    double memory_sum = 0, bridge_sum = 0;
    int done = 0;
    std::printf("payload: %.0f MiB of terminal text in %zu KiB events, %d rounds\n", mib, kChunk / 1024, rounds);
    MainWindow window(context, opener, dialogs, events,
                      [&](const std::string& name, std::optional<Json> args, ShellReply reply) {
                          if (name == "bench_setup") return reply(true, Json{{"total", total}, {"rounds", rounds}});
                          if (name == "bench_stream") {
                              sources_running.emplace_back([&events, total] { stream(events, total); });
                              return reply(true, Json());
                          }
                          if (name == "bench_round") {
                              double memory = rate(total, args->at("memoryMs").get<double>());
                              double bridge = rate(total, args->at("bridgeMs").get<double>());
                              memory_sum += memory;
                              bridge_sum += bridge;
                              ++done;
                              std::printf(
                                  "round %d: xterm.js from memory %6.1f MiB/s, bridge alone %6.1f MiB/s, "
                                  "bridge / xterm.js %5.2f (goal >= 5)\n",
                                  done, memory, bridge, bridge / memory);
                              std::fflush(stdout);
                              return reply(true, Json());
                          }
                          if (args && args->contains("error"))
                              std::printf("failed: %s\n", args->at("error").get<std::string>().c_str());
                          else if (done > 0)
                              std::printf(
                                  "mean: xterm.js %6.1f MiB/s, bridge %6.1f MiB/s, bridge / xterm.js %5.2f "
                                  "(goal >= 5)\n",
                                  memory_sum / done, bridge_sum / done, bridge_sum / memory_sum);
                          std::fflush(stdout);
                          reply(true, Json());
                          run_on_main([] { gtk_main_quit(); });
                      });
    window.create(std::nullopt, false);
    window.show_and_load();
    gtk_main();
    events.close();  // a source still waiting for room (a failed round) stops waiting
    for (auto& t : sources_running) t.join();
    std::fflush(stdout);
    _exit(0);  // the window and its web process go with the process
}
