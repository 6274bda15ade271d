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

// The body of the function that hands a batch of core events (its JSON text `text`, and its bytes as base64
// `blob`) to the page's listeners, when the page extension is not there to hand them over as bytes. The
// script stays the same for every batch, so the engine compiles it once.
inline constexpr const char* kEventDeliveryBody = "window.__K5_DELIVER__ && window.__K5_DELIVER__(text, blob);";

}  // namespace k5::shell
