// A WebDAV PROPFIND answer or an S3 listing, as the sync back-ends read them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/app_error.hpp"
#include "sync/xml_texts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view xml(reinterpret_cast<const char*>(data), size);
    for (const char* element : {"href", "Key"}) {
        try {
            (void)k5::sync::xml_texts(xml, element, "The listing");
        } catch (const k5::AppError&) {
        }
    }
    return 0;
}
