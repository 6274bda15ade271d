/*
 * Serves front-end files embedded in the binary: a lookup by exact path, a content type picked
 * from the extension, and a Brotli stream decompressed in 64 KiB steps on each request.
 */
#include "shell/asset_table.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <utility>

namespace k5::shell {

std::string content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypes{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".svg", "image/svg+xml"},
        {".md", "text/markdown"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain"},
    }};
    // Only the last path segment's extension counts, so a dot in a folder name, as in "/v1.2/app",
    // does not give the file a type.
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        // The extension keeps its dot and is compared case-sensitively: "a.min.js" is JavaScript,
        // while "a.JS" is served as bytes.
        auto ext = name.substr(dot);
        for (const auto& [suffix, type] : kTypes)
            if (ext == suffix) return std::string(type);
    }
    return "application/octet-stream";
}

std::string brotli_decompress(const unsigned char* data, std::size_t size) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!state) throw std::runtime_error("out of memory");
    std::string out;
    std::size_t avail_in = size;
    const uint8_t* next_in = data;
    // Starting from NEEDS_MORE_OUTPUT makes the loop run at least once, even for empty input.
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    std::array<uint8_t, 64 * 1024> chunk;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t avail_out = chunk.size();
        uint8_t* next_out = chunk.data();
        result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        // Each pass appends what the decoder wrote into the chunk; the loop repeats only while the
        // decoder reports that its output buffer filled.
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - avail_out);
    }
    // A stream that stops early (NEEDS_MORE_INPUT) and one with bytes after its end both count as
    // damaged.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0)
        throw std::runtime_error("damaged compressed front-end file");
    return out;
}

const EmbeddedFile* AssetTable::find(std::string_view path) const {
    for (const auto& f : files_)
        if (f.path == path) return &f;
    return nullptr;
}

AssetResponse AssetTable::serve(std::string_view path) const {
    const EmbeddedFile* file = find(path);
    if (!file) return {404, "text/plain", "Not found"};
    return {200, content_type_for(path), brotli_decompress(file->data, file->size)};
}

}  // namespace k5::shell
