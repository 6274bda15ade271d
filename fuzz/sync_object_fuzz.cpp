// A sync object from the back-end, at each layer a damaged one can reach: the sealed bytes (opened with a
// fixed key), the compressed batch inside, and the batch's JSON text. The first byte picks the layer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/app_error.hpp"
#include "sync/sealed_object.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    try {
        switch (data[0] % 3) {
            case 0:
                (void)k5::sync::batch_from_text({reinterpret_cast<const char*>(rest.data()), rest.size()});
                break;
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
