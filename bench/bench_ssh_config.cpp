// ~/.ssh/config with 100,000 aliases: our reading of every host, against `ssh -G` reading the same file for
// one host (it parses the whole file once). The goal is under a second for ours.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "inventory/ssh_config.hpp"
#include "support/temp_dir.hpp"

namespace {

double seconds_of(auto&& work) {
    auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
    constexpr int kHosts = 100'000;
    k5::test::TempDir tmp;
    const auto file = tmp / "config";
    {
        std::ofstream out(file);
        out << "Host *.lab !gate.lab\n  ProxyJump gate\nMatch host 10.1.* user root\n  Port 2200\n";
        for (int i = 0; i < kHosts; ++i)
            out << "Host h" << i << ".lab\n  HostName 10.1." << i / 250 << "." << i % 250 << "\n  User u" << i % 7
                << "\n  IdentityFile ~/.ssh/k" << i % 13 << "\n";
        out << "Host *\n  ServerAliveInterval 30\n";
    }
    std::size_t hosts = 0;
    double ours = seconds_of([&] { hosts = k5::read_ssh_config_file(file, {tmp.path(), "root"}).hosts.size(); });
    const std::string command =
        "ssh -G -F '" + file.string() + "' h" + std::to_string(kHosts - 1) + ".lab >/dev/null 2>&1";
    int rc = 0;
    double peer = seconds_of([&] { rc = std::system(command.c_str()); });
    std::printf("%d aliases (%zu hosts listed, each resolved)\n", kHosts, hosts);
    std::printf("ours, every host  %7.3fs   goal < 1 s\n", ours);
    std::printf("ssh -G, one host  %7.3fs%s\n", peer, rc == 0 ? "" : "   (ssh -G failed)");
    std::printf("ratio             %7.2f   (ours for all hosts / ssh for one)\n", ours / peer);
    return 0;
}
