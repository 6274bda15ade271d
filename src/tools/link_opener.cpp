/*
 * Checks links and local paths before handing them to xdg-open through start_program, which does
 * not wait for it. link_scope sorts a URL into one of three scopes, and open_url turns each
 * refusal into a PlainError. Both openers rewrite a start failure as PlainError text carrying the
 * OS error.
 */
#include "tools/link_opener.hpp"

#include <system_error>

#include "core/app_error.hpp"
#include "core/os_error.hpp"
#include "tools/child_process.hpp"

namespace k5 {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

LinkScope link_scope(std::string_view url) {
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return LinkScope::ControlCharacters;
    for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"})
        if (starts_with_ignoring_case(url, prefix)) return LinkScope::Openable;
    return LinkScope::UnsupportedScheme;
}

void open_url(const std::string& url) {
    switch (link_scope(url)) {
        case LinkScope::ControlCharacters:
            throw PlainError("Failed to open URL: the link contains control characters");
        case LinkScope::UnsupportedScheme:
            throw PlainError("Failed to open URL: only http, https, mailto and tel links can be opened");
        case LinkScope::Openable:
            break;
    }
    try {
        start_program({"xdg-open", url});
    } catch (const std::system_error& e) {
        throw PlainError("Failed to open URL: " + os_error_text(e.code().value()));
    }
}

void open_file_with_default_app(const std::string& path) {
    // An empty or relative path is refused before any program starts.
    if (path.empty() || path.front() != '/') throw PlainError("Failed to open " + path + ": the path must be absolute");
    try {
        start_program({"xdg-open", path});
    } catch (const std::system_error& e) {
        throw PlainError("Failed to open " + path + ": " + os_error_text(e.code().value()));
    }
}

}  // namespace k5
