#include "remote/ssh/x11_forwarding.hpp"

#include <openssl/crypto.h>

#include <string_view>

#include "core/log.hpp"
#include "remote/ssh/ssh_failure.hpp"

namespace k5 {

namespace {
// X clients of one session at once; more is not a person at a desktop.
constexpr std::size_t kMaxX11Links = 64;
constexpr std::string_view kProtocol = "MIT-MAGIC-COOKIE-1";

std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }
}  // namespace

// The setup message: byte order ('B' or 'l'), a pad byte, the protocol version (two 16-bit numbers), the
// lengths of the authorization protocol's name and of its data, two pad bytes, then the name and the data,
// each padded to four bytes.
Gate swap_x11_cookie(std::vector<std::uint8_t>& received, const X11Cookie& cookie) {
    if (received.size() < 12) return Gate::Wait;
    const std::uint8_t order = received[0];
    if (order != 'B' && order != 'l') return Gate::Refuse;
    auto u16 = [&](std::size_t at) {
        return order == 'B' ? (received[at] << 8) | received[at + 1] : received[at] | (received[at + 1] << 8);
    };
    const std::size_t name_len = static_cast<std::size_t>(u16(6)), data_len = static_cast<std::size_t>(u16(8));
    const std::size_t data_at = 12 + padded(name_len);
    if (received.size() < data_at + padded(data_len)) return Gate::Wait;
    std::string_view name(reinterpret_cast<const char*>(received.data() + 12), name_len);
    if (name != kProtocol || data_len != cookie.fake.size() ||
        CRYPTO_memcmp(received.data() + data_at, cookie.fake.data(), data_len) != 0)
        return Gate::Refuse;
    std::copy(cookie.real.begin(), cookie.real.end(), received.begin() + static_cast<std::ptrdiff_t>(data_at));
    return Gate::Open;
}

X11Forwarding::X11Forwarding(ssh_session session, ssh_event event, X11Access access)
    : access_(std::move(access)), links_(session, event, "[X11 forwarding]", kMaxX11Links) {}

void X11Forwarding::renew_cookie() {
    if (access_.trust != X11Trust::Untrusted || links_.size() > 0) return;
    if (Clock::now() - idle_since_ < kX11CookieLife) return;
    try {
        auto real = x11_real_cookie(access_.display, access_.trust);
        // The server keeps the fake cookie it has: it must stay as long as the real one.
        if (real.size() == access_.cookie.fake.size()) access_.cookie.real = std::move(real);
        idle_since_ = Clock::now();
    } catch (const SshFailure& e) {
        log_out(std::string("🖼️  [X11 forwarding] ") + e.what());
    }
}

ssh_channel X11Forwarding::open() {
    if (links_.refuse_when_full()) return nullptr;
    renew_cookie();
    UniqueFd display = [&] {
        try {
            return connect_x11_display(access_.display);
        } catch (const SshFailure& e) {
            log_out(std::string("🖼️  [X11 forwarding] ") + e.what());
            return UniqueFd();
        }
    }();
    if (display.get() < 0) return nullptr;
    return links_.accept(std::move(display), [cookie = access_.cookie](std::vector<std::uint8_t>& received) {
        return swap_x11_cookie(received, cookie);
    });
}

void X11Forwarding::pump() {
    const bool had = links_.size() > 0;
    links_.pump();
    if (had && links_.size() == 0) idle_since_ = Clock::now();
}

}  // namespace k5
