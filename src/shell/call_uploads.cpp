#include "shell/call_uploads.hpp"

#include <vector>

#include "shell/gobject_ptr.hpp"
#include "shell/main_thread.hpp"
#include "shell/scheme_response.hpp"

namespace k5::shell {

namespace {

constexpr gsize kChunk = 4u << 20;

struct Received {
    int status = 200;
    std::string error;  // empty: `message` holds the call
    PageMessage message;
};

// The whole body, then parsed. Read in chunks and joined once: WebKit declares no length, and a buffer that
// doubles as it fills costs twice the copying and page faults.
Received read_body(GInputStream& body) {
    std::vector<std::string> chunks;
    std::size_t total = 0;
    for (;;) {
        std::string chunk(kChunk, '\0');
        gsize n = 0;
        GError* error = nullptr;
        if (!g_input_stream_read_all(&body, chunk.data(), chunk.size(), &n, nullptr, &error)) {
            Received failed{400, error ? error->message : "The call's arguments could not be read", {}};
            g_clear_error(&error);
            return failed;
        }
        total += n;
        if (total > CallUploads::kMaxBody)
            return {413,
                    "The call's arguments are larger than " + std::to_string(CallUploads::kMaxBody >> 20) + " MiB",
                    {}};
        if (n == 0) break;
        chunk.resize(n);
        chunks.push_back(std::move(chunk));
        if (n < kChunk) break;
    }
    std::string text;
    text.reserve(total);
    for (auto& chunk : chunks) {
        text += chunk;
        std::string().swap(chunk);
    }
    return {200, {}, read_uploaded_call(text)};
}

void answer(WebKitURISchemeRequest* request, int status, const std::string& text) {
    finish_scheme_request(request, status, "text/plain", text, {{"Cache-Control", "no-store"}});
}

}  // namespace

struct CallUploads::Reading {
    CallUploads* owner;
    unsigned generation;
    GPtr<WebKitURISchemeRequest> request;  // main thread only
    GPtr<GInputStream> body;               // the worker's while it reads
};

void CallUploads::receive(WebKitURISchemeRequest* request) {
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (!body) return answer(request, 400, "The call came without its arguments");
    auto* reading =
        new Reading{this, generation_, GPtr<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
                    GPtr<GInputStream>(body)};
    // Read and parsed on a worker (a stream is for one thread at a time, and this one is the worker's until
    // it is done); the reading, with its request, comes back to this thread to be answered.
    runtime_.spawn([reading] {
        Received received = read_body(*reading->body);
        reading->body.reset();
        run_on_main([reading, received = std::move(received)]() mutable {
            std::unique_ptr<Reading> done(reading);
            done->owner->parsed(*done, received.status, received.error, std::move(received.message));
        });
    });
}

void CallUploads::parsed(Reading& reading, int status, const std::string& error, PageMessage message) {
    if (!error.empty()) return answer(reading.request.get(), status, error);
    if (reading.generation != generation_) return answer(reading.request.get(), 410, "The page has changed");
    GPtr<char, g_free> token(g_uuid_string_random());
    bodies_[token.get()] = std::move(message);
    order_.push_back(token.get());
    while (order_.size() > kMaxWaiting) {
        bodies_.erase(order_.front());
        order_.pop_front();
    }
    answer(reading.request.get(), 200, token.get());
}

PageMessage CallUploads::take(const std::string& token) {
    PageMessage body;
    auto it = bodies_.find(token);
    if (it == bodies_.end()) {
        body.error = "The call's arguments sent ahead are no longer here";
        return body;
    }
    body = std::move(it->second);
    bodies_.erase(it);
    std::erase(order_, token);
    if (body.kind != PageMessage::Kind::Call && body.kind != PageMessage::Kind::Malformed) {
        body.kind = PageMessage::Kind::Malformed;
        body.error = "Malformed bridge call";
    }
    return body;
}

void CallUploads::clear() {
    ++generation_;
    bodies_.clear();
    order_.clear();
}

}  // namespace k5::shell
