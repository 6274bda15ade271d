/*
 * Runs ssh_init once per process; call_once holds racing threads until it finishes.
 */
#include "remote/ssh/libssh_init.hpp"

#include <libssh/libssh.h>

#include <mutex>

namespace k5 {

void ensure_libssh_initialized() {
    static std::once_flag once;
    std::call_once(once, [] { ssh_init(); });
}

}  // namespace k5
