#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "core/json.hpp"
#include "core/stream_flow.hpp"

namespace k5 {

// Sends named events to the page. Callable from any thread; the window receives them in the order sent.
// A session's events (its output stream and its status) are held by the page for the first listener of
// their name, so what a session says before the page has subscribed is not lost.
class EventSink {
public:
    virtual ~EventSink() = default;
    // False when the event could not be handed to the window.
    virtual bool emit(const std::string& name, const Json& payload) = 0;

    // A session event other than its output (its status): held until the page listens to `name`.
    virtual bool emit_held(const std::string& name, const Json& payload) { return emit(name, payload); }

    // A flow-controlled output stream under the event name `name`; the page's acknowledgements reach the
    // flow for as long as its holder keeps it.
    virtual std::shared_ptr<StreamFlow> open_stream(const std::string& name) {
        return std::make_shared<StreamFlow>(name, StreamFlow::kUnlimited, StreamFlow::kUnlimited);
    }
    // One chunk of a stream: `bytes` count against the flow until the page has consumed the chunk.
    // Held, like emit_held, until the page listens.
    virtual bool emit_stream(StreamFlow& flow, const Json& payload, std::size_t bytes) {
        flow.sent(bytes);
        bool sent = emit(flow.event(), payload);
        flow.acknowledged(bytes);  // nobody acknowledges here
        return sent;
    }
};

}  // namespace k5
