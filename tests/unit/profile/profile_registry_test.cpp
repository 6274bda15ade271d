/*
 * Checks the registry of profiles that lives in profiles.json in the data directory. Constructing
 * a ProfileRegistry reads that file. modify changes the in-memory RegistryData, read queries it,
 * and save writes it back. A document that does not parse leaves the registry empty and is copied
 * aside under a "profiles.json.unreadable-" name. A file that cannot be read at all makes
 * setup_app_state throw. Saves from many threads at once must still leave a file that
 * ProfileRegistry::parse accepts.
 */
#include "profile/profile_registry.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/setup.hpp"
#include "core/app_error.hpp"
#include "support/command_harness.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;

TEST(ProfileRegistry, FirstStartCreatesTheDirectoryButNoFile) {
    test::CommandHarness h;
    EXPECT_TRUE(fs::is_directory(h.data_dir()));
    EXPECT_EQ(h.ok("check_setup_needed"), Json(true));
    EXPECT_EQ(h.ok("get_profiles"), Json::array());
    // The directory exists after a first start, but the file is only written by a save.
    EXPECT_FALSE(fs::exists(h.data_dir() / "profiles.json"));
}

TEST(ProfileRegistry, SavedFileHasTheExactFormAndListIsNewestFirst) {
    test::TempDir tmp;
    ProfileRegistry reg(tmp.path());
    reg.save();
    // The exact form: two-space indent, a null active id, an empty profiles object and no trailing
    // newline.
    EXPECT_EQ(test::read_file(tmp / "profiles.json"), "{\n  \"active_profile_id\": null,\n  \"profiles\": {}\n}");

    reg.modify([](RegistryData& d) {
        // The three times share one second and differ only in their fraction: none here, .120 for
        // b and .120500 for c. The expected c, b, a order therefore needs list to compare past
        // whole seconds.
        d.profiles["a"] = {"a", "Alpha", "2024-03-10T14:05:09+00:00", "/x/a.db"};
        d.profiles["b"] = {"b", "Beta", "2024-03-10T14:05:09.120+00:00", "/x/b.db"};
        d.profiles["c"] = {"c", "Gamma", "2024-03-10T14:05:09.120500+00:00", "/x/c.db"};
        d.active_profile_id = "b";
    });
    reg.save();
    // A second registry reads the saved file back, so the checks below cover the round trip
    // through disk.
    ProfileRegistry again(tmp.path());
    auto list = again.list();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, "c");
    EXPECT_EQ(list[1].id, "b");
    EXPECT_EQ(list[2].id, "a");
    EXPECT_EQ(again.read([](const RegistryData& d) { return d.active_profile_id; }), "b");
    // Keys come out in camelCase, in the order id, displayName, lastUsedAt, dbPath.
    EXPECT_EQ(to_json(list[0]).dump(),
              R"({"id":"c","displayName":"Gamma","lastUsedAt":"2024-03-10T14:05:09.120500+00:00","dbPath":"/x/c.db"})");
}

TEST(ProfileRegistry, UnparsableDocumentsStartEmptyAndAreKeptAside) {
    // Each document fails in its own way: it is not JSON, has no profiles, has a profile without
    // dbPath, has a non-string displayName, repeats a key, or has text after the object.
    const char* docs[] = {
        "not json",
        R"({"active_profile_id": null})",
        R"({"profiles": {"a": {"id": "a", "displayName": "A", "lastUsedAt": "t"}}})",
        R"({"profiles": {"a": {"id": "a", "displayName": 5, "lastUsedAt": "t", "dbPath": "p"}}})",
        R"({"profiles": {}, "profiles": {}})",
        R"({"profiles": {}} trailing)",
    };
    for (const char* doc : docs) {
        SCOPED_TRACE(doc);
        test::TempDir tmp;
        test::write_file(tmp / "profiles.json", doc);
        ProfileRegistry reg(tmp.path());
        EXPECT_TRUE(reg.list().empty());
        bool kept = false;
        // The kept copy's name carries an unknown suffix after the prefix. So the directory is
        // scanned for the prefix, and the copy must match the original byte for byte.
        for (const auto& e : fs::directory_iterator(tmp.path()))
            if (e.path().filename().string().starts_with("profiles.json.unreadable-"))
                kept = test::read_file(e.path()) == doc;
        EXPECT_TRUE(kept);
    }
}

TEST(ProfileRegistry, ToleratesMissingActiveIdAndExtraMembers) {
    test::TempDir tmp;
    test::write_file(
        tmp / "profiles.json",
        R"({"extra": 1, "profiles": {"a": {"dbPath": "p", "id": "a", "lastUsedAt": "t", "displayName": "A", "x": 2}}})");
    ProfileRegistry reg(tmp.path());
    ASSERT_EQ(reg.list().size(), 1u);
    EXPECT_FALSE(reg.read([](const RegistryData& d) { return d.active_profile_id.has_value(); }));
    reg.save();
    // Unknown members are not carried through a save.
    EXPECT_EQ(test::read_file(tmp / "profiles.json").find("extra"), std::string::npos);
}

TEST(ProfileRegistry, UnreadableFilesFailStartUp) {
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& tmp)> prepare;  // lays out the temp dir, answers the data dir
        const char* failure;
    };
    const Case cases[] = {
        {"profiles.json is not UTF-8",
         [](const fs::path& tmp) {
             // The \xFF byte is not valid UTF-8. This counts as an I/O failure that stops
             // start-up, not as an unparsable document that would start empty.
             test::write_file(tmp / "profiles.json", "{\"profiles\": {}, \"x\": \"\xFF\"}");
             return tmp;
         },
         "Failed to init ProfileRegistry: Database(Io(Custom { kind: InvalidData, error: \"stream did not contain "
         "valid UTF-8\" }))"},
        {"profiles.json is a directory",
         [](const fs::path& tmp) {
             fs::create_directory(tmp / "profiles.json");
             return tmp;
         },
         "Failed to init ProfileRegistry: Database(Io(Os { code: 21, kind: IsADirectory, message: \"Is a "
         "directory\" }))"},
        {"the data directory's parent is a file",
         [](const fs::path& tmp) {
             test::write_file(tmp / "blocker", "a file");
             // The data directory would sit under a regular file, so creating it fails.
             return tmp / "blocker" / "data";
         },
         "Failed to create app directory: Not a directory (os error 20)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        fs::path data_dir = c.prepare(tmp.path());
        try {
            // The failure must be a std::runtime_error whose text equals the expected one exactly.
            setup_app_state(data_dir);
            ADD_FAILURE() << "expected a failure";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.failure);
        }
    }
}

TEST(ProfileRegistry, OverlappingSavesAlwaysLeaveAReadableFile) {
    test::TempDir tmp;
    ProfileRegistry reg(tmp.path());
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                std::string id = std::to_string(t) + "-" + std::to_string(i);
                reg.modify([&](RegistryData& d) {
                    // entries of very different lengths, so a torn write would show
                    d.profiles[id] = {id, std::string((t * 37 + i) % 200, 'n'), "2024-01-01T00:00:00+00:00", "p"};
                    if (i % 3 == 0) d.profiles.erase(id);
                });
                reg.save();
            }
        });
    }
    for (auto& w : writers) w.join();
    auto parsed = ProfileRegistry::parse(test::read_file(tmp / "profiles.json"));
    ASSERT_TRUE(parsed.has_value());
    // Beyond parsing, the file on disk must hold as many profiles as memory does after all threads
    // have joined.
    EXPECT_EQ(parsed->profiles.size(), reg.list().size());
}

}  // namespace
}  // namespace k5
