#pragma once
#include <string>
#include <string_view>

namespace k5::shell {

// The page is served from one origin of our own scheme; nothing else may load in the window.
inline constexpr std::string_view kAppScheme = "k5";
inline constexpr std::string_view kAppOrigin = "k5://app";

// The bridge's own address on the app's origin: calls sent ahead as a request body.
inline constexpr std::string_view kCallUploadPath = "/__k5/call";

inline std::string app_url(std::string_view path) { return std::string(kAppOrigin) + std::string(path); }

// True for "k5://app/..." only (WebKit hands us scheme and host lower-cased).
bool is_app_url(std::string_view uri);

// Sent with every response of the scheme. Styles allow inline attributes (React style props); fonts and
// every script come from the app itself; nothing may be fetched from or framed by anything else.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self'; worker-src 'self'; frame-src 'self'; object-src 'none'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

enum class NavigationVerdict { Allow, Refuse, HandToDesktop };

// Navigations stay on the app's origin; new windows are never opened. A user's click that leads to an
// address the desktop may open (http, https, mailto, tel) goes to the desktop opener instead.
NavigationVerdict decide_navigation(std::string_view uri, bool new_window, bool user_gesture);

}  // namespace k5::shell
