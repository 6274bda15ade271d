#include "shell/page_transport.hpp"

#include <cstring>
#include <system_error>

#include "shell/web_process/page_messages.hpp"

namespace k5::shell {

namespace {

// The width of a container's framing offsets: the smallest that can address the whole container
// (GVariant's serialisation format).
std::size_t offset_width(std::size_t body, std::size_t offsets) {
    if (body + offsets <= 0xffu) return 1;
    if (body + 2 * offsets <= 0xffffu) return 2;
    if (body + 4 * offsets <= 0xffffffffu) return 4;
    return 8;
}

void put(char*& at, const std::string& bytes) {
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    at += bytes.size();
}

}  // namespace

VariantPtr batch_message_parameters(const EventBatch& batch) {
    // A tuple of a string and a byte array: the string with its NUL, the bytes, then one framing offset
    // (where the string ends), little-endian.
    std::size_t text = 2 + (batch.empty() ? 0 : batch.size() - 1), blob = 0;
    for (const auto& e : batch) {
        text += e.json.size();
        blob += e.blob.size();
    }
    const std::size_t body = text + 1 + blob;
    const std::size_t width = offset_width(body, 1);
    const std::size_t size = body + width;
    char* data = static_cast<char*>(g_malloc(size));
    char* at = data;
    *at++ = '[';
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (i) *at++ = ',';
        put(at, batch[i].json);
    }
    *at++ = ']';
    *at++ = '\0';
    for (const auto& e : batch) put(at, e.blob);
    for (std::size_t i = 0, end = text + 1; i < width; ++i) *at++ = static_cast<char>((end >> (8 * i)) & 0xff);
    GVariant* value =
        g_variant_new_from_data(G_VARIANT_TYPE(page_messages::kEventsType), data, size, TRUE, g_free, data);
    return VariantPtr(g_variant_ref_sink(value));
}

std::optional<std::filesystem::path> page_extension_folder(const std::filesystem::path& executable) {
    const std::filesystem::path home = executable.parent_path();
    for (const char* folder : {page_messages::kBuildFolder, page_messages::kInstalledFolder}) {
        std::error_code error;
        auto candidate = std::filesystem::weakly_canonical(home / folder, error);
        if (!error && std::filesystem::is_regular_file(candidate / page_messages::kExtensionFile, error))
            return candidate;
    }
    return std::nullopt;
}

}  // namespace k5::shell
