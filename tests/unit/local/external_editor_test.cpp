#include "local/external_editor.hpp"

#include <gtest/gtest.h>

#include "profile/profile_database.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace k5 {
namespace {

TEST(ExternalEditor, PreferencesComeFromRowOneOrTheDefaults) {
    test::TempDir tmp;
    auto database = ProfileDatabase::open((tmp / "p.db").string());
    ExternalEditor editor(tmp / "external_editor_temp", database->pool);

    EXPECT_EQ(to_json(editor.load_editor_preferences()).dump(),
              R"({"enabled":true,"editorType":"vscode","customCommand":null,"autoSync":false,"cleanupOnClose":true})");

    database->pool->execute(
        "UPDATE editor_preferences SET enabled = 0, editor_type = 'custom', custom_command = ?, auto_sync = 1, "
        "cleanup_on_close = 0",
        "vim {file}");
    EXPECT_EQ(
        to_json(editor.load_editor_preferences()).dump(),
        R"({"enabled":false,"editorType":"custom","customCommand":"vim {file}","autoSync":true,"cleanupOnClose":false})");

    database->pool->execute("UPDATE editor_preferences SET enabled = 'yes'");
    EXPECT_EQ(test::error_text([&] { editor.load_editor_preferences(); }),
              "Database error: error occurred while decoding column \"enabled\": mismatched types; expected BOOLEAN, "
              "found TEXT");

    database->pool->execute("DELETE FROM editor_preferences");
    EXPECT_EQ(to_json(editor.load_editor_preferences()).dump(),
              R"({"enabled":true,"editorType":"vscode","customCommand":null,"autoSync":false,"cleanupOnClose":true})");
}

}  // namespace
}  // namespace k5
