#pragma once
#include <webkit2/webkit2.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace k5::shell {

// Finishes a request of the app scheme with a copy of `body`, under `status` and `content_type`, with the
// given response headers.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                           const std::string& body, std::initializer_list<std::pair<const char*, const char*>> headers);

}  // namespace k5::shell
