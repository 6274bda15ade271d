#include "shell/desktop_opener.hpp"

#include "core/json.hpp"
#include "tools/link_opener.hpp"

namespace k5::shell {

void DesktopOpener::open(const std::string& url) const {
    if (!hooks_) return open_url(url);
    if (!is_openable_url(url)) return open_url(url);  // refused with the opener's own text
    append_line(hooks_->opened_urls(), json_text(Json(url)));
}

}  // namespace k5::shell
