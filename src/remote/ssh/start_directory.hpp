#pragma once
#include <optional>
#include <string>

namespace k5 {

// The command that starts the user's login shell in `directory` on a remote host, for an exec request in
// place of the shell request, so that no `cd` is ever typed into the terminal. The directory may be
// absolute, "~/..." (below the home folder) or relative to the home folder; it is quoted as one word for
// the remote shell. None, meaning a plain shell in the home folder, for an empty path, "~", or a path
// holding a control character (a line break would end the quoted word). A folder that is gone leaves
// the shell in the home folder.
std::optional<std::string> shell_in_directory_command(const std::string& directory);

}  // namespace k5
