#pragma once

namespace k5 {
// libssh's global set-up, done once for the process before any other libssh call.
void ensure_libssh_initialized();
}  // namespace k5
