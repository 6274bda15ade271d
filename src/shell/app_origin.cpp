/*
 * Checks addresses against the app's own origin and decides whether the view may follow a
 * navigation.
 */
#include "shell/app_origin.hpp"

#include "tools/link_opener.hpp"

namespace k5::shell {

bool is_app_url(std::string_view uri) {
    return uri.size() > kAppOrigin.size() && uri.substr(0, kAppOrigin.size()) == kAppOrigin &&
           uri[kAppOrigin.size()] == '/';
}

NavigationVerdict decide_navigation(std::string_view uri, bool new_window, bool user_gesture) {
    if (!new_window && (is_app_url(uri) || uri == "about:blank" || uri == "about:srcdoc"))
        return NavigationVerdict::Allow;
    if (user_gesture && is_openable_url(uri)) return NavigationVerdict::HandToDesktop;
    return NavigationVerdict::Refuse;
}

}  // namespace k5::shell
