#pragma once
#include <string>

#include "core/json.hpp"
#include "shell/event_channel.hpp"

namespace k5::shell {

// Name of the script message handler the bridge posts to.
inline constexpr const char* kBridgeHandler = "k5bridge";

// The operating-system facts the page may read (window.__K5_OS__), taken from uname at start, and the
// desktop's text scale (1.25 for 125 % text), which the page's type follows.
Json os_facts(double text_scale = 1.0);

// The text scale of a screen whose fonts GTK draws at `dpi` (GDK_DPI_SCALE, the desktop's text scaling
// factor): 96 dpi is 1. Unknown or absurd values give 1; the rest is kept within 0.5 to 3.
double text_scale_of(double dpi);

// Everything the host adds to the app's top frame at document start, before the app's own code: the bridge
// (window.__K5_BRIDGE__), the drag region, external-link handling and the operating-system facts.
std::string page_scripts(const Json& os);

// The body of the function that hands a batch of core events (its JSON text `text`, and its bytes as base64
// `blob`) to the page's listeners. The script stays the same for every batch, so the engine compiles it once.
inline constexpr const char* kEventDeliveryBody = "window.__K5_DELIVER__ && window.__K5_DELIVER__(text, blob);";

}  // namespace k5::shell
