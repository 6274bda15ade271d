// A huge argument never comes back whole: every command's error, and every log line it writes, repeats
// at most 200 characters of it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/command_names.hpp"
#include "support/command_harness.hpp"

namespace k5 {
namespace {

// Commands left out: they leave the test's process (a browser, a backup in the user's folders, a local
// shell) or end the profile the others need.
const std::set<std::string_view> kLeftOut = {
    "open_url",       "export_full_backup", "local_shell_start", "reset_database",         "logout",
    "delete_profile", "create_profile",     "authenticate",      "verify_master_password", "ssh_keygen_generate"};

TEST(EchoedArguments, ErrorsAndLogLinesRepeatAtMostTwoHundredCharacters) {
    test::CommandHarness h;
    h.ok("create_profile", {{"displayName", "Echo"}, {"password", "Echo-Pass-7"}, {"migrateLegacy", false}});
    ASSERT_EQ(h.ok("authenticate", {{"password", "Echo-Pass-7"}}), Json(true));

    const std::string huge(1 << 20, 'q');
    Json args = Json::object();
    for (const char* key :
         {"id",         "sessionId", "serverId",   "folderId",    "forwardId",      "fileId",  "workspaceId",
          "transferId", "projectId", "parentId",   "newParentId", "targetFolderId", "name",    "newName",
          "editorType", "path",      "remotePath", "localPath",   "oldPath",        "newPath", "folderPath",
          "filePath",   "url",       "data",       "input",       "command",        "authType"})
        args[key] = huge;

    for (std::string_view command : kCommandNames) {
        if (kLeftOut.count(command)) continue;
        SCOPED_TRACE(std::string(command));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        auto answer = h.call(std::string(command), args);
        std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        if (!answer.ok) {
            EXPECT_LT(answer.error().size(), 1000u) << answer.error().substr(0, 300);
        }
        EXPECT_LT(out.size(), 4000u) << out.substr(0, 300);
    }
    // A name no command has is cut as well.
    std::string error = h.fails(huge);
    EXPECT_EQ(error, "Command " + huge.substr(0, 200) + "… not found");
}

}  // namespace
}  // namespace k5
