/*
 * Decides which local entries a folder transfer passes over and reports them. The refusal checks
 * answer a reason or nullopt. The reasons, gathered as SkippedEntry values, become a summary
 * sentence capped at ten names and a JSON answer that carries that summary.
 */
#include "remote/transfer/skipped_entries.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/echoed.hpp"
#include "core/os_error.hpp"

namespace k5 {

std::string skipped_summary(const std::vector<SkippedEntry>& skipped) {
    if (skipped.empty()) return {};
    constexpr std::size_t kNamed = 10;
    // With 12 skipped, the text starts "12 entries skipped: ", names ten and ends "; and 2 more".
    std::string text = std::to_string(skipped.size()) + (skipped.size() == 1 ? " entry" : " entries") + " skipped: ";
    for (std::size_t i = 0; i < skipped.size() && i < kNamed; ++i)
        text += (i ? "; " : "") + echoed(skipped[i].path) + " (" + skipped[i].reason + ")";
    if (skipped.size() > kNamed) text += "; and " + std::to_string(skipped.size() - kNamed) + " more";
    return text;
}

Json skipped_json(const std::vector<SkippedEntry>& skipped) {
    Json entries = Json::array();
    for (const auto& e : skipped) entries.push_back({{"path", e.path}, {"reason", e.reason}});
    std::string summary = skipped_summary(skipped);
    // An empty list gives an empty array and a null summary, not an empty string.
    return {{"skipped", std::move(entries)}, {"summary", summary.empty() ? Json(nullptr) : Json(summary)}};
}

bool has_line_break(const std::string& name) { return name.find_first_of("\r\n") != std::string::npos; }

bool path_inside(const std::string& path, const std::string& root) {
    // Every canonical path lies under "/", and the general test below would wrongly demand a slash
    // right after the root's own one.
    if (root == "/") return true;
    // The separator check keeps "/data2" from counting as inside "/data".
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

std::string local_canonical(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    // realpath fails on a path that does not exist, and then the path comes back unchanged.
    return real ? std::string(real.get()) : path;
}

std::optional<std::string> local_link_refusal(const std::string& path, const std::string& root) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    // errno is read right after realpath fails. ELOOP means the links go round in a cycle; any
    // other failure counts as a missing target.
    if (!real) return errno == ELOOP ? "the link leads round in a loop" : "the link leads nowhere";
    if (!path_inside(real.get(), root)) return "the link leads outside the folder";
    return std::nullopt;
}

std::optional<std::string> local_file_refusal(const std::string& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    // Opened only to learn whether it can be read. The descriptor is closed at once, and a failure
    // such as a denied permission comes back as the system's text.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return os_error_text(errno);
    ::close(fd);
    return std::nullopt;
}

}  // namespace k5
