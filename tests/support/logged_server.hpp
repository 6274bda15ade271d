#pragma once
// A test peer started as a program of its own, on 127.0.0.1, whose address is read from its log: what
// follows `marker` on the first log line holding it. Its output goes to a log file (not a pipe: some
// peers die writing to a closed one). Stopped by its PID when the object goes.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace k5::test {

class LoggedServer {
public:
    LoggedServer(std::vector<std::string> args, const std::filesystem::path& log, const std::string& marker) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        address_ = read_address(log, marker);
        if (address_.empty()) {
            stop();
            throw std::runtime_error(args[0] + " did not start; see " + log.string());
        }
    }
    ~LoggedServer() { stop(); }
    LoggedServer(const LoggedServer&) = delete;
    LoggedServer& operator=(const LoggedServer&) = delete;

    const std::string& address() const { return address_; }

private:
    std::string read_address(const std::filesystem::path& log, const std::string& marker) {
        for (int i = 0; i < 400; ++i) {
            std::ifstream in(log);
            const std::string text(std::istreambuf_iterator<char>(in), {});
            if (const auto at = text.find(marker); at != std::string::npos) {
                const auto end = text.find('\n', at);
                if (end != std::string::npos) return text.substr(at + marker.size(), end - at - marker.size());
            }
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;  // it ended: nothing to stop
                return {};
            }
            ::usleep(50000);
        }
        return {};
    }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace k5::test
