#pragma once
#include <string>

#include "core/json.hpp"

namespace k5 {

// Sends named events to the page. Callable from any thread; the window receives them in the order sent.
class EventSink {
public:
    virtual ~EventSink() = default;
    // False when the event could not be handed to the window.
    virtual bool emit(const std::string& name, const Json& payload) = 0;
};

}  // namespace k5
