#pragma once
// A test peer run as a child process that says "port <n>" on its first line once it listens.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace k5::test {

// Starts `args` (argv[0] a full path) and reads its first line; answers the port, or throws (the child
// stopped) when the line is not "port <n>". `pid` is set as soon as the child runs, for the caller to stop.
inline std::uint16_t spawn_port_peer(std::vector<std::string> args, pid_t& pid) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        pid = -1;
        throw std::runtime_error("cannot run " + args[0]);
    }
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    if (line.rfind("port ", 0) != 0) throw std::runtime_error(args[1] + " did not start: " + line);
    return static_cast<std::uint16_t>(std::stoi(line.substr(5)));
}

}  // namespace k5::test
