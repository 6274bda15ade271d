/*
 * Finds the local X display and the cookie a forwarded X client needs. parse_x11_display splits a
 * DISPLAY value into host, number and screen. connect_x11_display opens a non-blocking stream to
 * the display, over a Unix socket when the host is empty and over TCP otherwise. x11_real_cookie
 * gets MIT-MAGIC-COOKIE-1 data through the xauth program, and x11_access pairs that cookie with a
 * random fake one of the same length.
 */
#include "remote/ssh/x11_display.hpp"

#include <netdb.h>
#include <openssl/rand.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "remote/ssh/ssh_failure.hpp"
#include "tools/child_process.hpp"

namespace k5 {

namespace {
constexpr const char* kProtocol = "MIT-MAGIC-COOKIE-1";
constexpr auto kXauthLimit = std::chrono::seconds(10);
constexpr std::size_t kCookieBytes = 16;

// Parses a whole decimal field: empty text, anything after the digits or a value above 63535 gives
// nullopt; "10" gives 10.
std::optional<unsigned> number(std::string_view text) {
    unsigned n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n > 63535) return std::nullopt;
    return n;
}

// Two hex digits make each byte, so "0aff" gives {0x0a, 0xff}; an odd length, more than 512 digits
// or a non-hex pair gives nullopt.
std::optional<std::vector<std::uint8_t>> from_hex(std::string_view text) {
    if (text.empty() || text.size() % 2 != 0 || text.size() > 512) return std::nullopt;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned byte = 0;
        auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
        if (ec != std::errc() || end != text.data() + i + 2) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(byte));
    }
    return out;
}

// A private folder for the generated authority, gone with this object.
class PrivateDir {
public:
    // mkdtemp replaces the XXXXXX and creates the folder accessible only to its owner.
    PrivateDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "k5-xauth-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw SshFailure(std::string("cannot make a folder for the X11 cookie: ") + std::strerror(errno));
        path_ = tmpl;
    }
    ~PrivateDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A non-zero exit is returned, and the caller checks success itself; only a timeout or a failure
// to start throws.
ProgramResult xauth(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xauth"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.time_limit = kXauthLimit;
    try {
        ProgramResult r = run_program(argv, options);
        if (r.timed_out) throw SshFailure("xauth did not finish within 10 s");
        return r;
    } catch (const std::system_error& e) {
        if (e.code().value() == ENOENT)
            throw SshFailure("xauth is not installed: X11 forwarding needs it for the display's cookie");
        throw SshFailure(std::string("cannot run xauth: ") + e.what());
    }
}

std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    // Cuts error text at the first line break and at 200 bytes, so it fits in a one-line message.
    return line.size() > 200 ? line.substr(0, 200) + "…" : line;
}

// The cookie of the first MIT-MAGIC-COOKIE-1 line of `xauth list` output ("name  protocol  hex").
std::optional<std::vector<std::uint8_t>> listed_cookie(const std::string& listing) {
    std::istringstream lines(listing);
    std::string line;
    // Lines with fewer than three words, another protocol or data that is not valid hex are
    // skipped, and the next line is tried.
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name, protocol, data;
        if (words >> name >> protocol >> data && protocol == kProtocol)
            if (auto cookie = from_hex(data)) return cookie;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> random_cookie(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    if (RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) throw SshFailure("no random bytes for the X11 cookie");
    return bytes;
}
}  // namespace

std::optional<X11Display> parse_x11_display(std::string_view name) {
    // The last colon splits host from number, so a host holding colons keeps them: "::1:0" gives
    // host "::1".
    auto colon = name.rfind(':');
    if (colon == std::string_view::npos || name.size() > 255) return std::nullopt;
    std::string_view host = name.substr(0, colon), rest = name.substr(colon + 1);
    X11Display d{std::string(name), std::string(host), 0, 0};
    auto dot = rest.find('.');
    auto display = number(rest.substr(0, dot));
    // The screen defaults to 0. "localhost:10" gives number 10 and screen 0; "localhost:10.2"
    // gives screen 2.
    auto screen = dot == std::string_view::npos ? std::optional<unsigned>(0) : number(rest.substr(dot + 1));
    if (!display || !screen) return std::nullopt;
    d.number = *display;
    d.screen = *screen;
    // A host of "unix", or one ending in "/unix", means the local socket and is marked by an empty
    // host, as ":0" already is.
    if (host == "unix" || (host.size() > 5 && host.substr(host.size() - 5) == "/unix")) d.host.clear();
    return d;
}

UniqueFd connect_x11_display(const X11Display& display) {
    if (display.host.empty()) {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        // The socket's path first, then the same name in the abstract namespace (Xorg and Xwayland have both).
        std::string path = "/tmp/.X11-unix/X" + std::to_string(display.number);
        for (bool abstract : {false, true}) {
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            // For the abstract name, sun_path keeps the struct's leading zero byte and the path
            // follows it. The length counts that byte but no terminator. Display 0 tries
            // "/tmp/.X11-unix/X0" both ways.
            std::memcpy(a.sun_path + (abstract ? 1 : 0), path.data(), path.size());
            auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
            // On this non-blocking socket, EINPROGRESS or EAGAIN counts as a connection under way.
            if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), len) == 0 || errno == EINPROGRESS ||
                errno == EAGAIN)
                return fd;
        }
        throw SshFailure("cannot reach the X display " + display.name + ": " + std::strerror(errno));
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // X over TCP listens on port 6000 plus the display number, so display 2 uses 6002.
    std::string port = std::to_string(6000 + display.number);
    if (int rc = ::getaddrinfo(display.host.c_str(), port.c_str(), &hints, &found); rc != 0)
        throw SshFailure("cannot find the X display's host " + display.host + ": " + ::gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    // Each address gets a fresh socket, and the first whose connect succeeds or is in progress is
    // returned. The unique_ptr frees the list on every exit.
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        UniqueFd fd(::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol));
        if (fd.get() >= 0 && (::connect(fd.get(), ai->ai_addr, ai->ai_addrlen) == 0 || errno == EINPROGRESS)) return fd;
    }
    throw SshFailure("cannot reach the X display " + display.name + ": " + std::strerror(errno));
}

std::vector<std::uint8_t> x11_real_cookie(const X11Display& display, X11Trust trust) {
    if (trust == X11Trust::Trusted) {
        ProgramResult listed = xauth({"list", display.name});
        // A display that takes anyone has no cookie: any data will do, as with `ssh -Y`.
        if (auto cookie = listed_cookie(listed.out)) return *cookie;
        return random_cookie(kCookieBytes);
    }
    // The generated authority file lives in a private folder that is removed when this function
    // returns, after its cookie has been read.
    PrivateDir dir;
    const std::string file = (dir / "xauthfile").string();
    // The timeout given to xauth is the cookie life plus 60 seconds.
    ProgramResult made = xauth({"-f", file, "generate", display.name, kProtocol, "untrusted", "timeout",
                                std::to_string(kX11CookieLife.count() + 60)});
    // The reason comes from xauth's stderr, or from stdout when stderr is empty.
    if (!made.success)
        throw SshFailure("xauth could not make a cookie for the X display " + display.name + ": " +
                         first_line(made.err.empty() ? made.out : made.err));
    auto cookie = listed_cookie(xauth({"-f", file, "list"}).out);
    if (!cookie) throw SshFailure("xauth made no cookie for the X display " + display.name);
    return *cookie;
}

X11Access x11_access(X11Trust trust) {
    const char* env = std::getenv("DISPLAY");
    if (!env || !*env) throw SshFailure("DISPLAY is not set: there is no local X display to show X11 clients on");
    auto display = parse_x11_display(env);
    if (!display) throw SshFailure("DISPLAY is not a display name this app can reach: " + first_line(env));
    X11Access access{*display, {}, trust};
    access.cookie.real = x11_real_cookie(*display, trust);
    // The fake matches the real cookie's length, so the real one can later be copied over it in
    // place in a client's setup message.
    access.cookie.fake = random_cookie(access.cookie.real.size());
    return access;
}

// Lowercase hex with the high nibble first: {0x3c} gives "3c".
std::string cookie_hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

}  // namespace k5
