#pragma once
#include <glib.h>

#include <filesystem>
#include <optional>

#include "shell/event_channel.hpp"
#include "shell/gobject_ptr.hpp"

namespace k5::shell {

using VariantPtr = GPtr<GVariant, g_variant_unref>;

// A batch's parameters for the page extension (web_process/page_messages.hpp): the "(say)" of its JSON text
// (batch_text) and its bytes (batch_blob), written once, straight into the variant's serialised form, which
// is what WebKit sends as it is.
VariantPtr batch_message_parameters(const EventBatch& batch);

// The folder holding the page extension for the program at `executable`: beside it in the build tree, or
// where the package installs it; nullopt when neither holds the extension.
std::optional<std::filesystem::path> page_extension_folder(const std::filesystem::path& executable);

}  // namespace k5::shell
