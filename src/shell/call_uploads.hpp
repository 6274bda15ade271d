#pragma once
#include <webkit2/webkit2.h>

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "core/runtime.hpp"
#include "shell/bridge_wire.hpp"

namespace k5::shell {

// A call message too large for a script message comes ahead as the body of a POST to the app scheme, read
// and parsed on a worker, so a big argument never holds up the window. The answer is a
// token, and the page then posts {"upload": token} in the call's place, so calls still reach the host in
// the order the page made them. Main thread only.
class CallUploads {
public:
    static constexpr std::size_t kMaxBody = 256u << 20;
    // Bodies nobody has claimed yet; past this many the oldest goes.
    static constexpr std::size_t kMaxWaiting = 8;

    explicit CallUploads(Runtime& runtime) : runtime_(runtime) {}
    CallUploads(const CallUploads&) = delete;
    CallUploads& operator=(const CallUploads&) = delete;

    // Reads and parses the request's body, then answers its token; or an error text for a body that is too
    // large.
    void receive(WebKitURISchemeRequest* request);
    // The call sent ahead under `token`, once; a Malformed message saying why for a token that is unknown
    // or already taken, or for a body that was not a call.
    PageMessage take(const std::string& token);
    // A new page: what the old one sent ahead is no longer wanted, and bodies still arriving are dropped.
    void clear();

private:
    struct Reading;
    // Back on the main thread: the message, or the status and error text to answer.
    void parsed(Reading& reading, int status, const std::string& error, PageMessage message);

    Runtime& runtime_;
    std::map<std::string, PageMessage> bodies_;
    std::deque<std::string> order_;
    unsigned generation_ = 0;
};

}  // namespace k5::shell
