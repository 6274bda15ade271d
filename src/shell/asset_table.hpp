#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace k5::shell {

// One front-end file as embedded in the binary: its absolute path and its Brotli-compressed bytes.
struct EmbeddedFile {
    std::string_view path;
    const unsigned char* data;
    std::size_t size;
};

// The table generated at build time from the front-end build (linked into the app only).
std::span<const EmbeddedFile> embedded_ui_files();

struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::string body;
};

// Content type by file extension; unknown extensions are served as bytes.
std::string content_type_for(std::string_view path);

// Brotli-decompresses `data`; throws std::runtime_error on a damaged stream.
std::string brotli_decompress(const unsigned char* data, std::size_t size);

// Serves the embedded files by exact path, decompressing afresh on every request.
class AssetTable {
public:
    explicit AssetTable(std::span<const EmbeddedFile> files) : files_(files) {}

    bool contains(std::string_view path) const { return find(path) != nullptr; }
    // 200 with the decompressed file, or 404 for a path that is not in the table.
    AssetResponse serve(std::string_view path) const;

private:
    const EmbeddedFile* find(std::string_view path) const;
    std::span<const EmbeddedFile> files_;
};

}  // namespace k5::shell
