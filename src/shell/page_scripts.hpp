#pragma once
#include <string>

#include "core/json.hpp"
#include "shell/event_channel.hpp"

namespace k5::shell {

// Name of the script message handler the bridge posts to.
inline constexpr const char* kBridgeHandler = "k5bridge";

// The operating-system facts the page may read (window.__K5_OS__), taken from uname at start.
Json os_facts();

// Everything the host adds to the app's top frame at document start, before the app's own code: the bridge
// (window.__K5_BRIDGE__), the drag region, external-link handling and the operating-system facts.
std::string page_scripts(const Json& os);

// The script that hands a batch of core events to the page's listeners.
std::string event_delivery_script(const EventBatch& batch);

}  // namespace k5::shell
