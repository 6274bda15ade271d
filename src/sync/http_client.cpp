/*
 * Sends HTTP requests through one reusable libcurl easy handle and returns the status with a
 * size-bounded body. It also has helpers for URL escaping, checking base addresses and status
 * text. Each send resets the handle, sets every option again, and runs the transfer. During the
 * transfer, collect fills the body and stop_check polls the stop flag; either callback can abort
 * it.
 */
#include "sync/http_client.hpp"

#include <curl/curl.h>

#include <mutex>

#include "sync/backend.hpp"

namespace k5::sync {
namespace {

// The bound used when send gets a limit of 0: one object's bound plus 1 MiB (1u << 20 = 1,048,576
// bytes).
constexpr std::size_t kMaxAnswerBytes = kMaxObjectBytes + (1u << 20);

// curl_global_init must run once before any easy handle exists; call_once keeps it to one call
// even when clients are built on several threads.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::vector<std::uint8_t>* body;
    std::size_t limit;
    bool overflow = false;
};

// libcurl's write callback. Returning 0 instead of n makes libcurl abort with a write error, and
// the overflow flag marks why. With a limit of 10 and 8 bytes held, a 3-byte chunk gives 11 > 10
// and aborts, while 2 bytes reaching exactly 10 are kept.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    if (sink->body->size() + n > sink->limit) {
        sink->overflow = true;
        return 0;
    }
    sink->body->insert(sink->body->end(), data, data + n);
    return n;
}

// A nonzero return aborts the transfer; a null flag never stops it.
int stop_check(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return flag && static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// Frees the header list when send returns or throws, after curl_easy_perform has used it.
struct Headers {
    curl_slist* list = nullptr;
    ~Headers() { curl_slist_free_all(list); }
};

}  // namespace

struct HttpClient::Handle {
    CURL* curl = nullptr;
    ~Handle() { curl_easy_cleanup(curl); }
};

HttpClient::HttpClient(HttpAuth auth) : auth_(std::move(auth)), handle_(std::make_unique<Handle>()) {
    global_init();
    handle_->curl = curl_easy_init();
    if (!handle_->curl) throw backend_error("libcurl could not start");
}

HttpClient::~HttpClient() = default;

HttpResponse HttpClient::send(const std::string& method, const std::string& url,
                              const std::vector<std::string>& headers, std::span<const std::uint8_t> body,
                              std::size_t answer_limit) {
    CURL* c = handle_->curl;
    curl_easy_reset(c);  // keeps the connection cache
    HttpResponse response;
    Sink sink{&response.body, answer_limit == 0 ? kMaxAnswerBytes : answer_limit};
    Headers list;
    for (const auto& h : headers) list.list = curl_slist_append(list.list, h.c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
    // A stall means under 1 byte per second for 60 seconds.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 600L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // Progress callbacks are off by default; turning them on is what makes stop_check run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, stop_check);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, stop_);
    curl_easy_setopt(c, CURLOPT_USERNAME, auth_.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, auth_.password.c_str());
    if (!auth_.aws_sigv4.empty())
        curl_easy_setopt(c, CURLOPT_AWS_SIGV4, auth_.aws_sigv4.c_str());
    else if (!auth_.user.empty())
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    // The reset cleared the last method, so each send sets its own: HEAD asks for no body, GET is
    // libcurl's default, and other verbs are sent as written.
    if (method == "HEAD")
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    else if (method != "GET")
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    // libcurl reads the body from the caller's span during perform. A PUT always gets a body, a
    // zero-length one when empty. The empty Expect: header stops libcurl waiting for a
    // 100-continue reply before sending it.
    if (!body.empty() || method == "PUT") {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        list.list = curl_slist_append(list.list, "Expect:");
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.list);
    const CURLcode rc = curl_easy_perform(c);
    // Checked before rc, because collect's abort also fails perform; this order reports
    // AnswerTooLarge instead of a write error. A limit of 32 << 20 reads as "32 MiB".
    if (sink.overflow)
        throw AnswerTooLarge(
            method + " " + url + ": the answer is larger than " +
            (answer_limit == 0 ? std::string("the limit") : std::to_string(answer_limit >> 20) + " MiB"));
    if (rc != CURLE_OK) throw backend_error(method + " " + url + " failed: " + curl_easy_strerror(rc));
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

std::string url_escape(const std::string& text) {
    char* out = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    std::string s = out ? out : "";
    curl_free(out);
    return s;
}

std::string url_unescape(const std::string& text) {
    int length = 0;
    // The decoded length is kept, so "a%00b" gives a three-byte string.
    char* out = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
    std::string s = out ? std::string(out, static_cast<std::size_t>(length)) : "";
    curl_free(out);
    return s;
}

void check_base_url(const std::string& url) {
    CURLU* u = curl_url();
    const bool parsed = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char *scheme = nullptr, *host = nullptr, *user = nullptr, *password = nullptr;
    if (parsed) {
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(u, CURLUPART_HOST, &host, 0);
        curl_url_get(u, CURLUPART_USER, &user, 0);
        curl_url_get(u, CURLUPART_PASSWORD, &password, 0);
    }
    const std::string s = scheme ? scheme : "";
    const bool has_host = host && *host;
    const bool has_login = user || password;
    for (char* part : {scheme, host, user, password}) curl_free(part);
    curl_url_cleanup(u);
    if (!parsed || (s != "http" && s != "https") || !has_host)
        throw backend_error("the address must be an http:// or https:// URL with a host");
    if (has_login) throw backend_error("put the user name and password in their own fields, not in the address");
}

// Other statuses come back as bare numbers: 500 gives "500".
std::string status_text(long status) {
    switch (status) {
        case 401:
            return "401 Unauthorized (the user name or password was refused)";
        case 403:
            return "403 Forbidden";
        case 404:
            return "404 Not Found";
        case 405:
            return "405 Method Not Allowed";
        case 409:
            return "409 Conflict";
        case 412:
            return "412 Precondition Failed";
        case 507:
            return "507 Insufficient Storage";
        default:
            return std::to_string(status);
    }
}

}  // namespace k5::sync
