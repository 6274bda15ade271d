#include "shell/page_transport.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "shell/web_process/page_messages.hpp"

namespace k5::shell {
namespace {

// The parameters written by hand equal GLib's own serialisation of the same tuple, at every width of the
// framing offset, and read back as the batch's text and bytes.
TEST(PageTransport, BatchParametersAreGLibsOwnSerialisation) {
    // Two events: `json` bytes of JSON beside `["a"]` make a text of json + 8 and a body (text, NUL, bytes) of
    // json + 9 + blob; GVariant's offsets take one byte up to a body of 254, two up to 65533.
    struct Case {
        const char* what;
        std::size_t json, blob;
    };
    const std::vector<Case> cases = {
        {"an empty batch", 0, 0},
        {"small, one-byte offsets", 20, 30},
        {"the largest with one-byte offsets", 100, 254 - 109},
        {"the smallest with two-byte offsets", 100, 255 - 109},
        {"the largest with two-byte offsets", 1000, 65533 - 1009},
        {"the smallest with four-byte offsets", 1000, 65534 - 1009},
        {"a large batch", 300000, 3 << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EventBatch batch;
        if (c.json || c.blob) {
            std::string blob(c.blob, '\0');
            for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7 + 3);
            batch.push_back({"[\"a\"]", blob.substr(0, c.blob / 2)});
            batch.push_back({std::string(c.json, 'j'), blob.substr(c.blob / 2)});
        }
        const std::string text = batch_text(batch), blob = batch_blob(batch);
        VariantPtr ours = batch_message_parameters(batch);
        ASSERT_TRUE(g_variant_is_of_type(ours.get(), G_VARIANT_TYPE(page_messages::kEventsType)));
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, blob.data(), blob.size(), 1);
        VariantPtr glib(g_variant_ref_sink(g_variant_new("(s@ay)", text.c_str(), bytes)));
        ASSERT_EQ(g_variant_get_size(ours.get()), g_variant_get_size(glib.get()));
        EXPECT_EQ(
            std::memcmp(g_variant_get_data(ours.get()), g_variant_get_data(glib.get()), g_variant_get_size(glib.get())),
            0);
        // As the web process gets it: untrusted bytes, checked as they are read.
        GBytes* sent = g_variant_get_data_as_bytes(ours.get());
        VariantPtr received(
            g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(page_messages::kEventsType), sent, FALSE)));
        g_bytes_unref(sent);
        EXPECT_TRUE(g_variant_is_normal_form(received.get()));
        VariantPtr got_text(g_variant_get_child_value(received.get(), 0));
        VariantPtr got_bytes(g_variant_get_child_value(received.get(), 1));
        EXPECT_EQ(g_variant_get_string(got_text.get(), nullptr), text);
        gsize size = 0;
        const char* data = static_cast<const char*>(g_variant_get_fixed_array(got_bytes.get(), &size, 1));
        EXPECT_EQ(std::string(data ? data : "", size), blob);
    }
}

// The extension is found beside the program in the build tree, else where the package puts it, and only
// where its file is.
TEST(PageTransport, FindsTheExtensionBesideTheProgramOrWhereInstalled) {
    char pattern[] = "/tmp/k5-extension-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path root = pattern;
    const auto place = [](const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / page_messages::kExtensionFile) << "module";
    };
    const std::filesystem::path program = root / "usr/bin/k5-workspace";
    std::filesystem::create_directories(program.parent_path());
    EXPECT_EQ(page_extension_folder(program), std::nullopt) << "nowhere";
    std::filesystem::create_directories(root / "usr/bin/web-extensions");
    EXPECT_EQ(page_extension_folder(program), std::nullopt) << "a folder without the module";
    place(root / "usr/lib/k5-workspace/web-extensions");
    EXPECT_EQ(page_extension_folder(program), root / "usr/lib/k5-workspace/web-extensions");
    place(root / "usr/bin/web-extensions");
    EXPECT_EQ(page_extension_folder(program), root / "usr/bin/web-extensions") << "the build tree's first";
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace k5::shell
