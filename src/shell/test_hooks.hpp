#pragma once
#include <filesystem>
#include <optional>

namespace k5::shell {

// Test-only stand-ins for what a person does outside the page, honoured only with --automation:
// K5_TEST_HOOKS_DIR names a directory where
//   dialog-answers.json   {"open": ..., "save": ..., "confirm": ...} answers the native dialogs (re-read on each use;
//                         a missing kind is answered as a cancelled dialog),
//   dialog-requests.jsonl receives one line per dialog asked for ({"kind", "options"}),
//   opened-urls.jsonl     receives each address handed to the desktop opener instead of starting it.
struct TestHooks {
    std::filesystem::path dir;
    std::filesystem::path dialog_answers() const { return dir / "dialog-answers.json"; }
    std::filesystem::path dialog_requests() const { return dir / "dialog-requests.jsonl"; }
    std::filesystem::path opened_urls() const { return dir / "opened-urls.jsonl"; }
};

std::optional<TestHooks> test_hooks_from_env(bool automation);

// Appends one line to a hook file.
void append_line(const std::filesystem::path& file, const std::string& line);

}  // namespace k5::shell
