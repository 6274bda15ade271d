/*
 * Builds the script added to the app page at document start: the embedded bridge script with its
 * placeholders replaced by the host's constants, and the operating-system facts read from uname.
 */
#include "shell/page_scripts.hpp"

#include <sys/utsname.h>

#include "shell/app_origin.hpp"
#include "shell/bridge_wire.hpp"

namespace k5::shell {

Json os_facts() {
    // Zero-initialised so that if uname fails, release and machine read as empty strings.
    struct utsname u {};
    uname(&u);
    return Json{{"eol", "\n"},          {"type", "linux"},   {"platform", "linux"}, {"family", "unix"},
                {"version", u.release}, {"arch", u.machine}, {"exeExtension", ""}};
}

// page_bridge.js, embedded at build time.
extern const char kPageBridgeScript[];

std::string page_scripts(const Json& os) {
    std::string script = kPageBridgeScript;
    auto fill = [&](const std::string& marker, const std::string& value) {
        // The search resumes after the inserted value, so a value that itself contains the marker
        // is never replaced again.
        for (auto at = script.find(marker); at != std::string::npos; at = script.find(marker, at + value.size()))
            script.replace(at, marker.size(), value);
    };
    fill("__K5_HANDLER__", kBridgeHandler);
    fill("__K5_ORIGIN__", std::string(kAppOrigin));
    fill("__K5_UPLOAD_PATH__", std::string(kCallUploadPath));
    fill("__K5_NESTING_MAX__", std::to_string(kMaxNesting));
    fill("__K5_OS_FACTS__", json_text(os));
    return script;
}

}  // namespace k5::shell
