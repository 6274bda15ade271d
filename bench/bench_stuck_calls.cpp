// How long a cheap command takes while 300 connects wait on servers that never answer, against the same
// command on an idle app in the same run. Run by hand: build/bench/bench_stuck_calls
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "support/command_harness.hpp"
#include "unit/inventory/inventory_fixture.hpp"
#include "unit/port_forward/tcp_peers.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kStuck = 300;
constexpr int kSamples = 200;

struct Figures {
    double median_ms;
    double worst_ms;
};

// The answer times of `list_servers`, one call after another.
Figures cheap_call_times(k5::test::CommandHarness& h) {
    std::vector<double> ms;
    for (int i = 0; i < kSamples; ++i) {
        auto start = Clock::now();
        h.ok("list_servers");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

}  // namespace

int main() {
    using namespace k5;
    test::SilentServer silent;
    test::CommandHarness h;
    test::open_profile(h, "bench");
    std::string server =
        test::create_server(h, "silent", {{"host", "127.0.0.1"}, {"port", silent.port()}, {"password", "any"}});

    Figures idle = cheap_call_times(h);
    for (int i = 0; i < kStuck; ++i)
        h.dispatcher().invoke("ssh_connect", Json{{"serverId", server}}, [](bool, Json) {});
    Figures stuck = cheap_call_times(h);
    silent.close();  // the pending connects fail at once and the harness can end

    std::printf("list_servers, %d calls each       median     worst\n", kSamples);
    std::printf("  idle app                      %7.2f ms %7.2f ms\n", idle.median_ms, idle.worst_ms);
    std::printf("  with %d stuck ssh_connect   %7.2f ms %7.2f ms\n", kStuck, stuck.median_ms, stuck.worst_ms);
    std::printf("ratio stuck/idle (median): %.2f; worst with stuck calls %s 100 ms\n", stuck.median_ms / idle.median_ms,
                stuck.worst_ms < 100 ? "under" : "OVER");
    return 0;
}
