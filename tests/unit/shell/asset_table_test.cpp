/*
 * Tests AssetTable, which serves embedded Brotli-compressed files. `pack` compresses text into a
 * byte vector, and each EmbeddedFile points into such a vector, so the vectors must outlive the
 * table. The tests check that `serve` returns the exact decompressed bytes with a content type and
 * 404 for any path that is not an exact key. They also check that a cut or padded stream throws
 * and that `content_type_for` maps by case-sensitive extension.
 */
#include "shell/asset_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace k5::shell {
namespace {

// The buffer is the encoder's worst case plus 16 bytes of slack. `size` goes in as the buffer's
// capacity and comes out as the compressed length, which `resize` then trims to.
std::vector<unsigned char> pack(const std::string& text) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

TEST(AssetTable, ServesExactPathsDecompressedWithTheirTypes) {
    std::string page = "<!doctype html><title>K5</title>";
    // At 300 KiB, the file needs more than one decoder chunk. The pattern (i * 7919) % 251 keeps
    // it from being a single repeated byte.
    std::string big(300 * 1024, '\0');  // more than one decoder chunk
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) % 251);
    auto packed_page = pack(page);
    auto packed_big = pack(big);
    std::vector<EmbeddedFile> files = {{"/index.html", packed_page.data(), packed_page.size()},
                                       {"/assets/index-abc.js", packed_big.data(), packed_big.size()}};
    AssetTable table(files);

    AssetResponse r = table.serve("/index.html");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, "text/html");
    EXPECT_EQ(r.body, page);
    r = table.serve("/assets/index-abc.js");
    EXPECT_EQ(r.content_type, "text/javascript");
    EXPECT_EQ(r.body, big);
    // Lookups are exact: case, a missing leading slash, a trailing slash and `..` all miss, and
    // "/" is not mapped to index.html.
    for (const char* path : {"/", "/Index.html", "index.html", "/index.html/", "/assets/../index.html"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(table.serve(path).status, 404);
    }
}

TEST(AssetTable, DamagedStreamsAreErrorsNotTruncatedFiles) {
    auto packed = pack(std::string(5000, 'x'));
    // Only the first half of a complete stream, which must throw rather than return a short body.
    EmbeddedFile cut{"/a.js", packed.data(), packed.size() / 2};
    EXPECT_THROW(AssetTable({&cut, 1}).serve("/a.js"), std::runtime_error);
    std::vector<unsigned char> trailing = packed;
    // One byte after a complete stream is also refused.
    trailing.push_back(0x42);
    EmbeddedFile extra{"/a.js", trailing.data(), trailing.size()};
    EXPECT_THROW(AssetTable({&extra, 1}).serve("/a.js"), std::runtime_error);
}

TEST(AssetTable, ContentTypesByExtension) {
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"/index.html", "text/html"},
        {"/assets/x.js", "text/javascript"},
        {"/assets/x.css", "text/css"},
        {"/favicon.svg", "image/svg+xml"},
        {"/BRANDING.md", "text/markdown"},
        {"/assets/geist.woff2", "font/woff2"},
        {"/data.json", "application/json"},
        {"/README", "application/octet-stream"},
        {"/dir.js/file", "application/octet-stream"},
        {"/x.JS", "application/octet-stream"},
    };
    // The type comes from the extension of the last path component only, so "/dir.js/file" has
    // none. ".JS" is not matched to ".js".
    for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace k5::shell
