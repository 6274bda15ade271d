/*
 * Decides whether a server's host key is trusted by reading the app's store and the user's OpenSSH
 * known_hosts for host:port, and orders the host key algorithms to offer to match. Each check
 * builds one Source per file, store first, so the store is searched and named first. The verifier
 * looks for revoked entries, then exact plain matches, then a plain entry of the same type, and
 * only then asks the user; a trusted key goes into the store and to the trusted callback.
 */
#include "remote/ssh/host_trust.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/log.hpp"
#include "remote/ssh/known_hosts.hpp"

namespace k5 {

namespace {

// libssh's default host key algorithms, in its order.
constexpr std::array<std::string_view, 8> kHostKeyAlgorithms = {
    "ssh-ed25519",
    "ecdsa-sha2-nistp521",
    "ecdsa-sha2-nistp384",
    "ecdsa-sha2-nistp256",
    "sk-ssh-ed25519@openssh.com",
    "sk-ecdsa-sha2-nistp256@openssh.com",
    "rsa-sha2-512",
    "rsa-sha2-256",
};

// Both rsa-sha2 signature algorithms use keys of type ssh-rsa, so they map to it.
std::string_view key_type_of(std::string_view algorithm) {
    return algorithm.rfind("rsa-sha2-", 0) == 0 ? std::string_view("ssh-rsa") : algorithm;
}

void log_trust(const std::string& text) { log_out("🔑 [SSHManager::connect] " + text); }

struct Source {
    // A reference into the HostKeyFiles, so a Source must not outlive them.
    const std::filesystem::path& file;
    std::vector<KnownHostKey> keys;
    bool ours = true;  // the app's record, not the user's OpenSSH file
};

bool plain(const KnownHostKey& k) { return k.marker == KnownHostKey::Marker::None; }

// Types of plain entries only, without repeats, in file order; marked lines never count.
std::vector<std::string> known_types(const std::vector<Source>& sources) {
    std::vector<std::string> types;
    for (const auto& source : sources)
        for (const auto& k : source.keys)
            if (plain(k) && std::find(types.begin(), types.end(), k.type) == types.end()) types.push_back(k.type);
    return types;
}

std::string changed_text(const std::string& name, const SshHostKey& key, const Source& source) {
    std::string recorded;
    for (const auto& k : source.keys) {
        if (!plain(k) || k.type != key.type) continue;
        std::string fingerprint = describe_host_key(k.type, k.base64).fingerprint;
        // A key recorded on several lines is listed once.
        if (recorded.find(fingerprint) != std::string::npos) continue;
        recorded += (recorded.empty() ? "" : ", ") + fingerprint;
    }
    return "the host key of " + name + " has changed: the server now offers the " + key.type + " key " +
           key.fingerprint + ", but " + source.file.string() + " holds " + recorded +
           " for it. If the server's key was changed on purpose, delete the line for " + name +
           " from that file and connect again.";
}

}  // namespace

std::string preferred_host_key_algorithms(const HostKeyFiles& files, const std::string& host, std::uint16_t port) {
    std::vector<Source> sources = {{files.store, known_host_keys(files.store, host, port)},
                                   {files.openssh, known_host_keys(files.openssh, host, port), false}};
    auto types = known_types(sources);
    if (types.empty()) return {};
    auto known = [&](std::string_view algorithm) {
        return std::find(types.begin(), types.end(), key_type_of(algorithm)) != types.end();
    };
    std::string first, rest;
    for (auto algorithm : kHostKeyAlgorithms) {
        // For example, with only ssh-rsa known, rsa-sha2-512 and rsa-sha2-256 come first and the
        // six others follow, each group in table order.
        std::string& group = known(algorithm) ? first : rest;
        group += (group.empty() ? "" : ",") + std::string(algorithm);
    }
    // Known types that the table does not offer, such as ssh-dss, also give an empty list.
    if (first.empty()) return {};
    return first + (rest.empty() ? "" : "," + rest);
}

HostKeyVerifier host_key_verifier(HostKeyFiles files, HostKeyQuestion about, HostKeyAsker ask) {
    return [files = std::move(files), about = std::move(about),
            ask = std::move(ask)](const SshHostKey& key) -> std::optional<std::string> {
        const std::string name = known_hosts_name(about.host, about.port);
        // The store is read anew on every check, so a key recorded by an earlier connect counts.
        KnownHosts store(files.store);
        std::vector<Source> sources = {{files.store, store.keys(about.host, about.port)},
                                       {files.openssh, known_host_keys(files.openssh, about.host, about.port), false}};
        auto same = [&](const KnownHostKey& k) { return k.type == key.type && k.base64 == key.base64; };
        // Revocation is checked across both files before any match, so a revoked key is refused
        // even when the other file holds it plainly.
        for (const auto& source : sources)
            for (const auto& k : source.keys)
                if (k.marker == KnownHostKey::Marker::Revoked && same(k))
                    return "the host key of " + name + " (" + key.type + " " + key.fingerprint +
                           ") is marked as revoked in " + source.file.string();
        for (const auto& source : sources)
            for (const auto& k : source.keys)
                if (plain(k) && same(k)) {
                    if (!source.ours)
                        log_trust("Host key for " + name + " trusted from " + source.file.string() + ": " + key.type +
                                  " " + key.fingerprint);
                    return std::nullopt;
                }
        // Reached only when no file holds this exact key; the first file with another key of this
        // type is the one named in the refusal.
        for (const auto& source : sources)
            for (const auto& k : source.keys)
                if (plain(k) && k.type == key.type) return changed_text(name, key, source);

        HostKeyQuestion question = about;
        question.key = key;
        question.known_key_types = known_types(sources);
        // A missing asker counts as declining.
        if (!ask || !ask(question))
            return "the host key of " + name + " (" + key.type + " " + key.fingerprint + ") was not trusted";
        switch (store.record(about.host, about.port, key.type, key.base64)) {
            case KnownHosts::Recorded::Added:
                log_trust("New host key for " + name + " trusted and recorded: " + key.type + " " + key.fingerprint);
                if (files.trusted) files.trusted({about.host, about.port, key.type, key.base64});
                return std::nullopt;
            case KnownHosts::Recorded::AlreadyThere:
                if (files.trusted) files.trusted({about.host, about.port, key.type, key.base64});
                return std::nullopt;
            // Another key of this type reached the store after it was read, so the refusal is
            // built from a fresh read.
            case KnownHosts::Recorded::OtherKeyOfType:
                break;
        }
        return changed_text(name, key, {files.store, store.keys(about.host, about.port)});
    };
}

}  // namespace k5
