#include "shell/picked_paths.hpp"

#include <system_error>

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/file_io.hpp"
#include "core/os_error.hpp"

namespace k5::shell {

void PickedPaths::add(const std::string& path) {
    std::lock_guard lock(mu_);
    paths_.insert(path);
}

bool PickedPaths::contains(const std::string& path) const {
    std::lock_guard lock(mu_);
    return paths_.count(path) > 0;
}

void write_picked_text_file(const PickedPaths& picked, const std::string& path, const std::string& contents) {
    if (!picked.contains(path)) throw PlainError("forbidden path: " + echoed(path));
    try {
        // Through a temp file beside it, so a failed write never leaves half a file behind. Always owner-only:
        // the page saves private keys this way, and ssh refuses a key others can read.
        write_file_atomic(path, contents, 0600);
    } catch (const std::system_error& e) {
        throw PlainError("failed to write file " + echoed(path) + ": " + os_error_text(e.code().value()));
    }
}

}  // namespace k5::shell
