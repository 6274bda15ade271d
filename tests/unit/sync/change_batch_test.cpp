#include "sync/change_batch.hpp"

#include <gtest/gtest.h>

#include "core/app_error.hpp"

namespace k5::sync {
namespace {

TEST(ChangeBatchText, ASnapshotReadsBackAsItWasWritten) {
    ChangeBatch batch;
    batch.kind = ChangeBatch::Kind::snapshot;
    batch.device = "dev-a";
    batch.seq = 7;
    for (int i = 0; i < 3; ++i)
        batch.versions.push_back(
            {{"servers", "s-" + std::to_string(i)},
             {1000u + static_cast<std::uint64_t>(i), 2},
             "dev-a",
             i == 2,
             {{"name", "db \"" + std::to_string(i) + "\""},
              {"port", 22},
              {"key", {{"base64", "AAEC"}}},
              {"tags", {"a", nullptr, 1.5}}},
             {"name", "port"},
             i == 1 ? std::vector<SeenVersion>{{"dev-a", {900, 1}}, {"dev-b", {950, 0}}} : std::vector<SeenVersion>{}});
    batch.covers = {{"dev-a", {7, {1002, 2}, {{9, {1100, 1}}}}}, {"dev-b", {3, {900, 0}, {}}}};
    batch.objects = {"k5c-one", "k5c-two"};

    const auto back = batch_from_text(batch_text(batch));
    EXPECT_EQ(batch_text(back), batch_text(batch));
    ASSERT_EQ(back.versions.size(), 3u);
    EXPECT_EQ(back.versions[2].fields["key"]["base64"], "AAEC");
    EXPECT_TRUE(back.versions[2].deleted);
    EXPECT_EQ(back.versions[1].seen, batch.versions[1].seen);
    EXPECT_EQ(batch_text(batch).find("seen"), batch_text(batch).rfind("seen")) << "only the version that has one";
    EXPECT_EQ(back.covers.at("dev-b").seq, 3u);
    EXPECT_EQ(back.covers.at("dev-a"), batch.covers.at("dev-a"));  // what was taken past a missing one
    EXPECT_EQ(batch_text(batch).find("ahead"), batch_text(batch).rfind("ahead")) << "only where there is some";
}

TEST(ChangeBatchText, EveryMalformedShapeIsRefusedNamingIt) {
    const std::string version = R"({"kind":"servers","id":"s","wall":1,"counter":0,"device":"d","deleted":false,)";
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", R"({"kind":"changes","device":"d","seq":1,"versions":[)"},
        {"an unknown kind", R"({"kind":"other","device":"d","seq":1,"versions":[]})"},
        {"no versions", R"({"kind":"changes","device":"d","seq":1})"},
        {"versions not a list", R"({"kind":"changes","device":"d","seq":1,"versions":{"a":1}})"},
        {"a version not an object", R"({"kind":"changes","device":"d","seq":1,"versions":[1]})"},
        {"a list in the versions", R"({"kind":"changes","device":"d","seq":1,"versions":[[]]})"},
        {"fields not an object",
         R"({"kind":"changes","device":"d","seq":1,"versions":[)" + version + R"("fields":1,"changed":[]}]})"},
        {"changed not a list",
         R"({"kind":"changes","device":"d","seq":1,"versions":[)" + version + R"("fields":{},"changed":"x"}]})"},
        {"seen not a list", R"({"kind":"changes","device":"d","seq":1,"versions":[)" + version +
                                R"("fields":{},"changed":[],"seen":{"d":1}}]})"},
        {"a seen version without its clock", R"({"kind":"changes","device":"d","seq":1,"versions":[)" + version +
                                                 R"("fields":{},"changed":[],"seen":[{"device":"e"}]}]})"},
        {"a snapshot without covers", R"({"kind":"snapshot","device":"d","seq":0,"versions":[],"objects":[]})"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(batch_from_text(text), AppError);
    }
}

}  // namespace
}  // namespace k5::sync
