#pragma once
// A real OpenSSH sshd on 127.0.0.1 for tests: its own config, host key, log and authorized keys, a
// dedicated test user, started as a child process and stopped by its PID.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/files.hpp"
#include "support/peer_programs.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace k5::test {

// Runs a program with `input` on its standard input; answers its exit status.
inline int run_program(const std::vector<std::string>& args, const std::string& input = "") {
    int in_pipe[2];
    if (::pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
    posix_spawn_file_actions_addclose(&fa, in_pipe[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in_pipe[0]);
    if (rc != 0) {
        ::close(in_pipe[1]);
        throw std::runtime_error("cannot run " + args[0]);
    }
    if (!input.empty()) [[maybe_unused]]
        auto n = ::write(in_pipe[1], input.data(), input.size());
    ::close(in_pipe[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `root` and all its descendants, from /proc.
inline std::vector<pid_t> process_tree(pid_t root) {
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == tree[i]) tree.push_back(static_cast<pid_t>(std::stol(name)));
        }
    return tree;
}

// Ends a child process started by a test and collects it; `pid` is -1 afterwards.
inline void stop_process(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

enum class KeyForm { OpenSshEd25519, RsaPkcs1, RsaPkcs8 };

// A new key pair made by ssh-keygen at `file` (and `file`.pub); answers the private key text.
inline std::string make_key_pair(const std::filesystem::path& file, KeyForm form, const std::string& passphrase = "") {
    std::vector<std::string> args = {"/usr/bin/ssh-keygen", "-q", "-N", passphrase, "-f", file.string()};
    if (form == KeyForm::OpenSshEd25519) args.insert(args.end(), {"-t", "ed25519"});
    if (form == KeyForm::RsaPkcs1) args.insert(args.end(), {"-t", "rsa", "-b", "2048", "-m", "PEM"});
    if (form == KeyForm::RsaPkcs8) args.insert(args.end(), {"-t", "rsa", "-b", "2048", "-m", "PKCS8"});
    if (run_program(args) != 0) throw std::runtime_error("ssh-keygen failed");
    return read_file(file);
}

struct SshdOptions {
    bool allow_tcp_forwarding = true;
    std::string extra_config;                      // more sshd_config lines
    std::string sftp_subsystem = "internal-sftp";  // empty: no sftp subsystem at all
    // With a name: logins go through PAM, with keyboard-interactive, under the service of that name
    // (/etc/pam.d/<name>): sshd takes its service name from the name it was started by.
    std::string pam_service;
    // ssh-keygen types of the server's host keys, one key each ("ed25519", "ecdsa", "rsa").
    std::vector<std::string> host_key_types = {"ed25519"};
    // Ports the server listens on beside port(), each a host of its own to a client (many targets at once).
    int extra_ports = 0;
};

class SshdServer {
public:
    static constexpr const char* kUser = "k5sshtest";
    static constexpr const char* kPassword = "K5-test-pass-1";

    using KeyForm = test::KeyForm;

    // Empty when sshd can run here; otherwise why not (tests skip with it).
    static std::string unavailable_reason() {
        if (::geteuid() != 0) return "the sshd tests need root (they add a test user and run sshd)";
        return missing_program("/usr/sbin/sshd", "openssh-server");
    }
    // The server's shells run `sz`/`rz` from the same machine: what a ZMODEM test needs beyond sshd.
    static std::string zmodem_unavailable_reason() {
        if (auto why = unavailable_reason(); !why.empty()) return why;
        if (auto why = missing_program("/usr/bin/sz", "lrzsz"); !why.empty()) return why;
        return missing_program("/usr/bin/rz", "lrzsz");
    }

    explicit SshdServer(SshdOptions options = {}) : options_(std::move(options)) {
        ensure_test_user();
        std::filesystem::create_directories("/run/sshd");
        ::chmod("/run/sshd", 0755);
        // sshd reads authorized_keys as the test user, so it must be able to reach the directory.
        ::chmod(dir_.path().c_str(), 0711);
        touch(dir_ / "authorized_keys", 0644);
        new_host_key();
        for (int attempt = 0;; ++attempt) {
            extra_ports_ = free_ports(1 + options_.extra_ports);
            port_ = extra_ports_.front();
            extra_ports_.erase(extra_ports_.begin());
            if (start()) break;
            if (attempt == 4) throw std::runtime_error("sshd did not start:\n" + log());
        }
    }

    ~SshdServer() { stop(); }
    SshdServer(const SshdServer&) = delete;
    SshdServer& operator=(const SshdServer&) = delete;

    std::uint16_t port() const { return port_; }
    const std::vector<std::uint16_t>& extra_ports() const { return extra_ports_; }
    pid_t pid() const { return pid_; }  // the listener; each connection has a child of its own
    const std::filesystem::path& dir() const { return dir_.path(); }

    std::string log() const {
        std::ifstream in(dir_ / "sshd.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The same server on the same port with a freshly generated host key.
    void restart_with_new_host_key() {
        stop();
        new_host_key();
        if (!start()) throw std::runtime_error("sshd did not restart:\n" + log());
    }

    // The server going down and coming back on the same port with the same key, as a restart does: every
    // connection's own process ends with it.
    // Parents first, so a client sees its connection drop rather than its shell killed by a signal.
    void restart() {
        for (pid_t pid : process_tree(pid_))
            if (pid != pid_) ::kill(pid, SIGKILL);
        stop();
        if (!start()) throw std::runtime_error("sshd did not restart:\n" + log());
    }

    // The host key of that type ("ed25519", ...), as its ".pub" line.
    std::string host_public_key(const std::string& type = "ed25519") const {
        return read_file(dir_ / ("host_" + type + ".pub"));
    }

    // The known_hosts lines of every host key of the server, as OpenSSH would have recorded them.
    std::string known_hosts_lines() const {
        std::string lines;
        for (const auto& type : options_.host_key_types) {
            std::istringstream key(host_public_key(type));
            std::string key_type, blob;
            key >> key_type >> blob;
            lines += "[127.0.0.1]:" + std::to_string(port_) + " " + key_type + " " + blob + "\n";
        }
        return lines;
    }

    // Adds the server's host keys to a known_hosts file, as if the user had trusted them before.
    void trust_in(const std::filesystem::path& known_hosts) const {
        std::filesystem::create_directories(known_hosts.parent_path());
        std::ofstream(known_hosts, std::ios::app) << known_hosts_lines();
    }

    // A new client key pair in the given form; the public half is authorized for the test user.
    // Answers the private key text.
    std::string make_client_key(KeyForm form, const std::string& passphrase = "") {
        std::filesystem::path file = dir_ / ("client" + std::to_string(++keys_));
        std::string text = make_key_pair(file, form, passphrase);
        std::ofstream(dir_ / "authorized_keys", std::ios::app) << read_file(file.string() + ".pub");
        return text;
    }

    // The test user exists once per machine; concurrent test processes take turns creating it.
    static void ensure_test_user() {
        int lock = ::open("/tmp/k5-sshd-test-user.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (lock < 0) throw std::runtime_error("cannot open the test user lock");
        ::flock(lock, LOCK_EX);
        if (!::getpwnam(kUser)) run_program({"/usr/sbin/useradd", "-m", "-s", "/bin/bash", kUser});
        int rc = run_program({"/usr/sbin/chpasswd"}, std::string(kUser) + ":" + kPassword + "\n");
        ::close(lock);
        if (!::getpwnam(kUser) || rc != 0)
            throw std::runtime_error("cannot set up the test user " + std::string(kUser));
    }

    struct TestUser {
        uid_t uid;
        gid_t gid;
        std::filesystem::path home;
    };
    // The test user's account, made first on a machine that has never had it: a fixture may give the user
    // files before any server starts.
    static TestUser test_user() {
        if (!::getpwnam(kUser)) ensure_test_user();
        const passwd* pw = ::getpwnam(kUser);
        return {pw->pw_uid, pw->pw_gid, pw->pw_dir};
    }

    // Distinct ports: each is held until all are found.
    static std::vector<std::uint16_t> free_ports(int n) {
        std::vector<int> fds;
        std::vector<std::uint16_t> ports;
        for (int i = 0; i < n; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof a;
            ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
            fds.push_back(fd);
            ports.push_back(ntohs(a.sin_port));
        }
        for (int fd : fds) ::close(fd);
        return ports;
    }
    static std::uint16_t free_port() { return free_ports(1).front(); }

    // True when something accepts connections on the loopback port.
    static bool accepts_on(std::uint16_t port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }

private:
    static void touch(const std::filesystem::path& p, mode_t mode) {
        std::ofstream(p, std::ios::app).close();
        ::chmod(p.c_str(), mode);
    }

    void new_host_key() {
        for (const auto& type : options_.host_key_types) {
            auto key = dir_ / ("host_" + type);
            std::filesystem::remove(key);
            std::filesystem::remove(key.string() + ".pub");
            run_program({"/usr/bin/ssh-keygen", "-q", "-t", type, "-N", "", "-f", key.string()});
        }
    }

    std::string host_key_lines() const {
        std::string lines;
        for (const auto& type : options_.host_key_types)
            lines += "HostKey " + (dir_ / ("host_" + type)).string() + "\n";
        return lines;
    }

    void write_config() {
        std::ofstream cfg(dir_ / "sshd_config");
        cfg << "Port " << port_ << "\n";
        for (auto extra : extra_ports_) cfg << "Port " << extra << "\n";
        cfg << "ListenAddress 127.0.0.1\n"
            << host_key_lines() << "PidFile " << (dir_ / "sshd.pid").string() << "\n"
            << "AuthorizedKeysFile " << (dir_ / "authorized_keys").string() << "\n"
            << "StrictModes no\n"
            << "UsePAM " << (options_.pam_service.empty() ? "no" : "yes") << "\n"
            << "PasswordAuthentication yes\n"
            << "PubkeyAuthentication yes\n"
            << "KbdInteractiveAuthentication " << (options_.pam_service.empty() ? "no" : "yes") << "\n"
            << "PermitRootLogin no\n"
            << "AllowUsers " << kUser << "\n"
            << "AllowTcpForwarding " << (options_.allow_tcp_forwarding ? "yes" : "no") << "\n"
            << (options_.sftp_subsystem.empty() ? "" : "Subsystem sftp " + options_.sftp_subsystem + "\n")
            << "PrintMotd no\n"
            << "PrintLastLog no\n"
            << "MaxStartups 100\n"
            << "MaxSessions 100\n"
            << "LogLevel DEBUG1\n"
            << options_.extra_config << "\n";
    }

    // False when sshd exited at once (for instance because the port was taken meanwhile).
    bool start() {
        write_config();
        std::string log_path = (dir_ / "sshd.log").string();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        std::string cfg = (dir_ / "sshd_config").string();
        std::string program = "/usr/sbin/sshd";
        if (!options_.pam_service.empty()) {
            program = (dir_ / options_.pam_service).string();
            std::filesystem::remove(program);
            std::filesystem::create_symlink("/usr/sbin/sshd", program);
        }
        const char* argv[] = {program.c_str(), "-D", "-e", "-f", cfg.c_str(), nullptr};
        int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) throw std::runtime_error("cannot run /usr/sbin/sshd");
        // Ready once it accepts connections; a child that exits first has failed.
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            if (accepts()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
        return false;
    }

    bool accepts() const { return accepts_on(port_); }

    void stop() { stop_process(pid_); }

    SshdOptions options_;
    TempDir dir_;
    std::uint16_t port_ = 0;
    std::vector<std::uint16_t> extra_ports_;
    pid_t pid_ = -1;
    int keys_ = 0;
};

}  // namespace k5::test
