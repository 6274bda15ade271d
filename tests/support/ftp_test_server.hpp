#pragma once
// A real FTP server for tests: Debian's pyftpdlib run by /usr/bin/python3 on 127.0.0.1, on a port the
// server picks itself, serving a private temporary root. Stopped by its PID when the object goes.
// FtpTestServerOptions place it elsewhere, e.g. behind relays for its control and passive data ports.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace k5::test {

struct FtpTestServerOptions {
    std::string address = "127.0.0.1";  // where it listens, control and passive data connections alike
    std::uint16_t port = 0;             // 0: one the server picks
    // The ports passive mode may listen on; none: any the system picks.
    std::vector<std::uint16_t> passive_ports;
    // The address "227" replies announce; empty: the one it listens on.
    std::string masquerade_address;
};

class FtpTestServer {
public:
    static constexpr const char* kUser = "k5user";
    static constexpr const char* kPassword = "k5 secret";

    FtpTestServer() : FtpTestServer(FtpTestServerOptions{}) {}
    explicit FtpTestServer(const FtpTestServerOptions& options) {
        std::filesystem::create_directory(root());
        const std::string script = R"PY(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
root, user, password, address, port, passive, masquerade = sys.argv[1:8]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
class Handler(FTPHandler):
    pass
Handler.authorizer = authorizer
Handler.auth_failed_timeout = 0
if passive:
    Handler.passive_ports = [int(p) for p in passive.split(",")]
if masquerade:
    Handler.masquerade_address = masquerade
server = FTPServer((address, int(port)), Handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
)PY";
        std::string passive;
        for (std::uint16_t p : options.passive_ports) passive += (passive.empty() ? "" : ",") + std::to_string(p);
        std::vector<std::string> args = {"/usr/bin/python3",
                                         "-c",
                                         script,
                                         root().string(),
                                         kUser,
                                         kPassword,
                                         options.address,
                                         std::to_string(options.port),
                                         passive,
                                         options.masquerade_address};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string log = (dir_ / "server.log").string();

        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // only async-signal-safe calls until exec
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out[1], 1);
            if (err >= 0) ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
            char buf[64];
            ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        try {
            port_ = static_cast<std::uint16_t>(std::stoi(line));
        } catch (const std::exception&) {
            stop();
            throw std::runtime_error("FTP test server did not start; see " + log);
        }
    }
    ~FtpTestServer() { stop(); }
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    std::uint16_t port() const { return port_; }
    // The directory the FTP user sees as "/".
    std::filesystem::path root() const { return dir_ / "root"; }

    void write_file(const std::string& relative, const std::string& bytes) const {
        std::filesystem::path p = root() / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string read_file(const std::string& relative) const {
        std::ifstream in(root() / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    TempDir dir_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace k5::test
