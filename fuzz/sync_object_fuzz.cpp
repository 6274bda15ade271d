// A sync object from the back-end, at each layer a damaged one can reach: the sealed bytes (opened with a
// fixed key), the compressed batch inside, and the batch's JSON text. The first byte picks the layer. A text
// the direct reader takes must read the same through the general one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "core/app_error.hpp"
#include "sync/batch_scan.hpp"
#include "sync/sealed_object.hpp"

namespace {

void same_as_general(const k5::sync::ChangeBatch& scanned, std::string_view text) {
    try {
        const auto general = k5::sync::batch_from_json(text);
        if (k5::sync::batch_text(scanned) == k5::sync::batch_text(general) && scanned.covers == general.covers) return;
    } catch (const k5::AppError&) {
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    try {
        switch (data[0] % 3) {
            case 0: {
                const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
                if (const auto scanned = k5::sync::scan_batch(text)) same_as_general(*scanned, text);
                (void)k5::sync::batch_from_text(text);
                break;
            }
            case 1:
                (void)k5::sync::decompress_batch(rest);
                break;
            default: {
                k5::sync::SyncKey key;
                (void)k5::sync::open_batch(key, "k5c-aaaaaaaaaaaaaaaaaaaaaaaaaa", rest);
            }
        }
    } catch (const k5::AppError&) {
    }
    return 0;
}
