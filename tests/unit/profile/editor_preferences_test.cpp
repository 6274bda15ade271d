/*
 * Checks that load_editor_preferences reads row 1 of editor_preferences in a freshly migrated
 * profile, that to_json writes it with camelCase keys and null for a missing custom command, that
 * a stored non-boolean flag surfaces as the database layer's decoding error, and that an empty
 * table yields the defaults.
 */
#include "profile/editor_preferences.hpp"

#include <gtest/gtest.h>

#include "profile/profile_database.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace k5 {
namespace {

TEST(EditorPreferences, ComeFromRowOneOrTheDefaults) {
    test::TempDir tmp;
    auto database = ProfileDatabase::open((tmp / "p.db").string());
    db::Pool& pool = *database->pool;

    // The migrated row: autoSync is false here, matching the row's stored value.
    EXPECT_EQ(to_json(load_editor_preferences(pool)).dump(),
              R"({"enabled":true,"editorType":"vscode","customCommand":null,"autoSync":false,"cleanupOnClose":true})");

    pool.execute(
        "UPDATE editor_preferences SET enabled = 0, editor_type = 'custom', custom_command = ?, auto_sync = 1, "
        "cleanup_on_close = 0",
        "vim {file}");
    EXPECT_EQ(
        to_json(load_editor_preferences(pool)).dump(),
        R"({"enabled":false,"editorType":"custom","customCommand":"vim {file}","autoSync":true,"cleanupOnClose":false})");

    // 'yes' is stored as TEXT and cannot decode as BOOLEAN, so loading throws instead of guessing.
    pool.execute("UPDATE editor_preferences SET enabled = 'yes'");
    EXPECT_EQ(test::error_text([&] { load_editor_preferences(pool); }),
              "Database error: error occurred while decoding column \"enabled\": mismatched types; expected BOOLEAN, "
              "found TEXT");

    // With no row left, the defaults come back as the same JSON the migrated row gave.
    pool.execute("DELETE FROM editor_preferences");
    EXPECT_EQ(to_json(load_editor_preferences(pool)).dump(),
              R"({"enabled":true,"editorType":"vscode","customCommand":null,"autoSync":false,"cleanupOnClose":true})");
}

}  // namespace
}  // namespace k5
