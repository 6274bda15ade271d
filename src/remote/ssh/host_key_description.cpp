#include "remote/ssh/host_key_description.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "profile/base64.hpp"

namespace k5 {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The length-prefixed string at `at` in an SSH wire blob, moving `at` past it.
std::optional<std::span<const std::uint8_t>> wire_string(const Bytes& blob, std::size_t& at) {
    if (blob.size() - at < 4) return std::nullopt;
    std::size_t len = (std::size_t{blob[at]} << 24) | (std::size_t{blob[at + 1]} << 16) |
                      (std::size_t{blob[at + 2]} << 8) | blob[at + 3];
    at += 4;
    if (blob.size() - at < len) return std::nullopt;
    std::span<const std::uint8_t> out(blob.data() + at, len);
    at += len;
    return out;
}

// OpenSSH's name and size of a key for the picture's title, such as "ED25519 256" or "RSA 3072".
std::string key_title(const std::string& type, const Bytes& blob) {
    if (type == "ssh-ed25519") return "ED25519 256";
    if (type == "sk-ssh-ed25519@openssh.com") return "ED25519-SK 256";
    if (type == "sk-ecdsa-sha2-nistp256@openssh.com") return "ECDSA-SK 256";
    if (type.rfind("ecdsa-sha2-nistp", 0) == 0) return "ECDSA " + type.substr(16);
    if (type == "ssh-rsa") {
        // The blob is: string "ssh-rsa", mpint e, mpint n; the size is n's bits.
        std::size_t at = 0;
        auto name = wire_string(blob, at);
        auto e = wire_string(blob, at);
        auto n = wire_string(blob, at);
        if (!name || !e || !n) return "RSA";
        auto digits = *n;
        while (!digits.empty() && digits.front() == 0) digits = digits.subspan(1);
        if (digits.empty()) return "RSA";
        int bits = static_cast<int>(digits.size()) * 8;
        for (std::uint8_t top = digits.front(); !(top & 0x80); top = static_cast<std::uint8_t>(top << 1)) --bits;
        return "RSA " + std::to_string(bits);
    }
    if (type == "ssh-dss") return "DSA 1024";
    return "UNKNOWN";
}

// OpenSSH's "drunken bishop": each 2 bits of the digest move a bishop diagonally over a 17x9 field,
// and each square shows how often it was visited.
std::string randomart(const std::string& title, std::span<const std::uint8_t> digest) {
    constexpr int kWidth = 17, kHeight = 9;
    constexpr std::string_view kSymbols = " .o+=*BOX@%&#/^SE";
    const int top = static_cast<int>(kSymbols.size()) - 1;  // 'E', the end; top - 1 is 'S', the start
    std::array<std::array<int, kHeight>, kWidth> field{};
    int x = kWidth / 2, y = kHeight / 2;
    for (std::uint8_t byte : digest) {
        for (int step = 0; step < 4; ++step, byte >>= 2) {
            x = std::clamp(x + ((byte & 1) ? 1 : -1), 0, kWidth - 1);
            y = std::clamp(y + ((byte & 2) ? 1 : -1), 0, kHeight - 1);
            if (field[x][y] < top - 2) ++field[x][y];
        }
    }
    field[kWidth / 2][kHeight / 2] = top - 1;
    field[x][y] = top;

    auto border = [&](std::string label) {
        if (label.size() > kWidth) label = "[" + title.substr(0, title.find(' ')) + "]";
        std::size_t left = (kWidth - std::min<std::size_t>(label.size(), kWidth)) / 2;
        std::string line = "+" + std::string(left, '-') + label;
        line += std::string(kWidth + 1 - line.size(), '-');
        return line + "+";
    };
    std::string out = border("[" + title + "]") + "\n";
    for (int row = 0; row < kHeight; ++row) {
        out += '|';
        for (int col = 0; col < kWidth; ++col) out += kSymbols[std::min(field[col][row], top)];
        out += "|\n";
    }
    return out + border("[SHA256]");
}

}  // namespace

SshHostKey describe_host_key(const std::string& type, const std::string& base64) {
    SshHostKey key{type, base64, {}, {}};
    auto blob = base64_decode_canonical(base64);
    if (!blob) return key;
    std::array<std::uint8_t, 32> digest{};
    unsigned int len = 0;
    if (!EVP_Digest(blob->data(), blob->size(), digest.data(), &len, EVP_sha256(), nullptr) || len != digest.size())
        return key;
    key.fingerprint = "SHA256:" + base64_encode_unpadded(digest);
    key.randomart = randomart(key_title(type, *blob), digest);
    return key;
}

}  // namespace k5
