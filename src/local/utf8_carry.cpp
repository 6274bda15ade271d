/*
 * Buffers bytes between calls so only whole UTF-8 sequences are decoded: feed keeps the incomplete
 * tail in pending_, and finish flushes it lossily.
 */
#include "local/utf8_carry.hpp"

#include "core/utf8.hpp"

namespace k5 {

std::string Utf8Carry::feed(std::string_view bytes) {
    pending_.append(bytes);
    std::size_t complete = utf8_complete_prefix(pending_);
    std::string text = utf8_lossy(std::string_view(pending_).substr(0, complete));
    pending_.erase(0, complete);
    return text;
}

std::string Utf8Carry::finish() {
    std::string text = utf8_lossy(pending_);
    pending_.clear();
    return text;
}

}  // namespace k5
