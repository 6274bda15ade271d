// Another tool's session file, as the import reads it (text_as_utf8 first, as read_tool_file does). The first
// byte picks the format: a PuTTY session file, a PuTTY .reg export, MobaXterm's bookmarks, a SecureCRT XML
// export, a Remmina profile or a CSV.
#include <cstddef>
#include <cstdint>
#include <string>

#include "inventory/import_formats.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string text = k5::text_as_utf8({reinterpret_cast<const char*>(data + 1), size - 1});
    k5::ImportedHosts hosts;
    switch (data[0] % 6) {
        case 0:
            hosts = k5::parse_putty_session_file("K%FCche%20one", text);
            break;
        case 1:
            hosts = k5::parse_putty_registry(text);
            break;
        case 2:
            hosts = k5::parse_mobaxterm_bookmarks(text);
            break;
        case 3:
            hosts = k5::parse_securecrt_xml(text);
            break;
        case 4:
            hosts = k5::parse_remmina_profile(text);
            break;
        default:
            hosts = k5::parse_hosts_csv(text);
    }
    for (const auto& h : hosts.hosts)
        if (h.host.empty() || h.port == 0) __builtin_trap();  // keep_host lets neither through
    return 0;
}
