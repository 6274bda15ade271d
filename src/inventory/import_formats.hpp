#pragma once
#include <string_view>

#include "inventory/imported_host.hpp"

namespace k5 {

// Readers of the files other tools keep their SSH sessions in. Each takes the file's text (UTF-8; see
// text_as_utf8) and never throws on what it cannot read: a session left out comes back as a warning.

// One file of PuTTY's ~/.putty/sessions, named as PuTTY names it (escaped with %XX).
ImportedHosts parse_putty_session_file(std::string_view file_name, std::string_view text);
// A Windows registry export of PuTTY's sessions (HKEY_CURRENT_USER\Software\SimonTatham\PuTTY\Sessions).
ImportedHosts parse_putty_registry(std::string_view text);
// MobaXterm's bookmarks as MobaXterm.ini or an exported .mobaconf keeps them.
ImportedHosts parse_mobaxterm_bookmarks(std::string_view text);
// SecureCRT's XML export of its sessions; folders are the keys around a session.
ImportedHosts parse_securecrt_xml(std::string_view text);
// One Remmina connection profile (a .remmina file); other protocols than SSH are left out.
ImportedHosts parse_remmina_profile(std::string_view text);
// A CSV with a header naming its columns: name, host, port, user, folder (and password, optionally).
ImportedHosts parse_hosts_csv(std::string_view text);

}  // namespace k5
