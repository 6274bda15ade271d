#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "core/secret.hpp"

namespace k5::sync {

struct HttpResponse {
    long status = 0;
    std::vector<std::uint8_t> body;
};

// How requests authenticate: basic user and password, or AWS Signature V4 (libcurl's own) when
// `aws_sigv4` holds its "aws:amz:<region>:s3" parameter, with the key id and secret as user and password.
struct HttpAuth {
    std::string user;
    SecretText password;
    std::string aws_sigv4;
};

// The answer was longer than the request's limit: the back-end error naming it.
class AnswerTooLarge : public AppError {
public:
    explicit AnswerTooLarge(const std::string& text) : AppError(ErrorKind::Io, "Sync back-end: " + text) {}
};

// One libcurl easy handle, kept between requests so its connection is reused. Only http and https, no
// redirects followed; a connect waits at most 15 s, a stalled transfer 60 s, a whole request 10 minutes,
// and an answer's body is bounded. Not thread-safe: one owner at a time.
class HttpClient {
public:
    explicit HttpClient(HttpAuth auth);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Throws the back-end error "<method> <url> failed: <libcurl's text>" when no answer came; any HTTP
    // status is the caller's to judge.
    // `answer_limit` (bytes, 0 for the default of an object's bound) ends a longer answer as AnswerTooLarge.
    HttpResponse send(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                      std::span<const std::uint8_t> body = {}, std::size_t answer_limit = 0);

    // A request in progress ends as a failure once *flag is true.
    void stop_when(const std::atomic<bool>* flag) { stop_ = flag; }

private:
    struct Handle;
    const std::atomic<bool>* stop_ = nullptr;
    HttpAuth auth_;
    std::unique_ptr<Handle> handle_;
};

// The percent-encoded and decoded forms of a URL path segment or query value.
std::string url_escape(const std::string& text);
std::string url_unescape(const std::string& text);
// Throws the back-end error naming what is wrong: not http or https, no host, or a user name or password
// written into the address (they have fields of their own).
void check_base_url(const std::string& url);
// "401 Unauthorized" and the like, for error texts.
std::string status_text(long status);

}  // namespace k5::sync
