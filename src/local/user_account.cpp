/*
 * Reads the current user's name, home directory and shell from the password database by uid, using
 * the reentrant lookup.
 */
#include "local/user_account.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace k5 {

UserAccount current_user_account() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it gives no limit; 16384 bytes are used then.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    // A lookup error or a missing entry gives all-empty fields; null members become empty strings.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found) return {};
    return {found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : "",
            found->pw_shell ? found->pw_shell : ""};
}

}  // namespace k5
