#pragma once
// A serial pair from socat: two pseudo-terminals, raw and without echo, joined back to back, reached through
// the links `near()` (the app's device) and `far()` (the other end, where a test answers). Stopped by its PID,
// which takes both devices away as an unplugged adapter would.
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/peer_programs.hpp"
#include "support/sshd_server.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace k5::test {

class SerialPair {
public:
    static std::string unavailable_reason() { return missing_program("/usr/bin/socat", "socat"); }

    SerialPair() {
        std::vector<std::string> args = {"/usr/bin/socat", "pty,raw,echo=0,link=" + near(),
                                         "pty,raw,echo=0,link=" + far()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot run socat");
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(std::filesystem::exists(near()) && std::filesystem::exists(far()))) {
            if (std::chrono::steady_clock::now() > until) {
                unplug();
                throw std::runtime_error("socat made no serial pair");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~SerialPair() { unplug(); }
    SerialPair(const SerialPair&) = delete;
    SerialPair& operator=(const SerialPair&) = delete;

    std::string near() const { return (dir_.path() / "near").string(); }
    std::string far() const { return (dir_.path() / "far").string(); }
    // Ends socat: both devices go, as when an adapter is pulled out.
    void unplug() { stop_process(pid_); }

private:
    TempDir dir_;
    pid_t pid_ = -1;
};

}  // namespace k5::test
