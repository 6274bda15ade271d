#pragma once
#include <string>
#include <string_view>

namespace k5 {

enum class LinkScope { Openable, UnsupportedScheme, ControlCharacters };

// Whether a link may go to the desktop's default handler: http://, https://, mailto: and tel: only
// (schemes compared case-insensitively), with no control characters anywhere.
LinkScope link_scope(std::string_view url);
inline bool is_openable_url(std::string_view url) { return link_scope(url) == LinkScope::Openable; }

// Hands an openable link to "xdg-open" (no shell) and returns without waiting for it.
// Throws PlainError "Failed to open URL: {}" for a link out of scope or a program that cannot start.
void open_url(const std::string& url);

// Hands a local file (an absolute path) to "xdg-open", the desktop's default application for its type, and
// returns without waiting. Throws PlainError "Failed to open {path}: {}".
void open_file_with_default_app(const std::string& path);

}  // namespace k5
