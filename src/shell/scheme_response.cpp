/*
 * Completes a request of the app scheme from a string held in memory: the body is copied into a
 * memory stream, which is wrapped in a response carrying the status, content type and headers, and
 * the request is finished with it.
 */
#include "shell/scheme_response.hpp"

#include <libsoup/soup.h>

#include "shell/gobject_ptr.hpp"

namespace k5::shell {

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                           const std::string& body,
                           std::initializer_list<std::pair<const char*, const char*>> headers) {
    gsize size = body.size();
    // The stream owns a copy made with g_memdup2 and frees it with g_free, so `body` need not
    // outlive this call.
    GPtr<GInputStream> stream(g_memory_input_stream_new_from_data(g_memdup2(body.data(), size), size, g_free));
    GPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    SoupMessageHeaders* list = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(list, name, value);
    webkit_uri_scheme_response_set_http_headers(response.get(), list);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace k5::shell
