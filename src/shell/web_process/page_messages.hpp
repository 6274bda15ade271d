#pragma once

// The user messages between the host's web view and the page extension in its web process, shared by both
// sides. Only the app's own page sends or takes them.
namespace k5::shell::page_messages {

// Extension to view: the extension is loaded for the page just committed, so batches may go as bytes.
inline constexpr const char* kReady = "k5.page-ready";
// View to extension: one batch of events, its parameters "(say)": the batch's JSON text and its bytes.
inline constexpr const char* kEvents = "k5.events";
inline constexpr const char* kEventsType = "(say)";

// The extension's file, in its own folder: WebKit loads every module of the folder it is given.
inline constexpr const char* kExtensionFile = "k5-page-extension.so";
// That folder: beside the executable in the build tree, and where the package installs it.
inline constexpr const char* kBuildFolder = "web-extensions";
inline constexpr const char* kInstalledFolder = "../lib/k5-workspace/web-extensions";

}  // namespace k5::shell::page_messages
