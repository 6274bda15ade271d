/*
 * Computes SHA-256 digests as lower-case hex. Local files are read in 1 MiB chunks through
 * OpenSSL's EVP digest interface. Remote files are first hashed by a single `sha256sum` run on the
 * server from inside `root`. When that answer is missing or cannot be matched line by line to the
 * paths, each remote file is instead downloaded into a staging file and hashed locally the same
 * way. The stop token is checked before every local chunk and is passed to run_exec and to each
 * download.
 */
#include "remote/foldersync/file_hashes.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/app_error.hpp"
#include "core/os_error.hpp"
#include "core/unique_fd.hpp"
#include "remote/foldersync/folder_tree.hpp"
#include "remote/foldersync/staging_file.hpp"
#include "remote/scp/exec_stream.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

namespace {

// The length of a SHA-256 digest written as hex: 32 bytes at two characters each.
constexpr std::size_t kHashLine = 64;
// 16 MiB cap on what the exec may answer.
constexpr std::size_t kAnswerCap = 16u << 20;

struct DigestFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Two characters per byte, high nibble first; a byte 0xa5 becomes "a5".
std::string hex(const unsigned char* p, unsigned n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Upper-case hex or any other character fails, so output that is not a plain digest line is
// refused.
bool is_hex_hash(std::string_view s) {
    return s.size() == kHashLine && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// `sha256sum` over exec: one line per file, in order ("\" first when it escaped the name). Empty when the
// server has no such program or it could not read one of them.
std::vector<std::string> by_sha256sum(RemoteFiles& files, const std::string& root,
                                      const std::vector<std::string>& paths, std::stop_token stop) {
    // `root` becomes $1 and `shift` drops it, so "$@" holds only the paths; after the `cd` they
    // resolve relative to root.
    std::vector<std::string> args{root};
    args.insert(args.end(), paths.begin(), paths.end());
    auto r = run_exec(*files.connection(), shell_script_line("cd -- \"$1\" && shift && exec sha256sum -- \"$@\"", args),
                      kAnswerCap, "Failed to check file contents", stop);
    if (!r.ok()) return {};
    std::vector<std::string> hashes;
    std::string_view out = r.out;
    // Reads at most one line per path; anything beyond that is ignored.
    while (!out.empty() && hashes.size() < paths.size()) {
        auto nl = out.find('\n');
        std::string_view line = out.substr(0, nl);
        out = nl == std::string_view::npos ? std::string_view{} : out.substr(nl + 1);
        // `sha256sum` starts the line with a backslash when it escaped the file name; the digest
        // still follows it.
        if (line.starts_with('\\')) line.remove_prefix(1);
        if (!is_hex_hash(line.substr(0, kHashLine))) return {};
        hashes.emplace_back(line.substr(0, kHashLine));
    }
    // Fewer lines than paths gives an empty answer, which sends the caller to the per-file
    // fallback.
    if (hashes.size() != paths.size()) return {};
    return hashes;
}

}  // namespace

std::string sha256_of_local_file(const std::string& path, std::stop_token stop) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) throw AppError::ssh("Failed to read local file: " + os_error_text(errno));
    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    std::vector<unsigned char> buf(1u << 20);
    for (;;) {
        if (stop.stop_requested()) throw TransferCancelled();
        ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        // A read interrupted by a signal is retried rather than treated as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw AppError::ssh("Failed to read local file: " + os_error_text(errno));
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n));
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &len);
    return hex(md, len);
}

std::vector<std::string> sha256_of_remote_files(RemoteFiles& files, const std::string& root,
                                                const std::vector<std::string>& paths, std::stop_token stop) {
    // No paths gives an empty answer without running anything on the server.
    if (paths.empty()) return {};
    auto hashes = by_sha256sum(files, root, paths, stop);
    // A non-empty answer always holds one digest per path, in order.
    if (!hashes.empty()) return hashes;
    for (const auto& p : paths) {
        // One staging file per path, scoped to this iteration, so only one downloaded copy exists
        // at a time.
        StagingFile copy;
        files.download_file(tree_path(root, p), copy.path, TransferControl{{}, stop, false});
        hashes.push_back(sha256_of_local_file(copy.path, stop));
    }
    return hashes;
}

}  // namespace k5
