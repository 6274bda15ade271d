/*
 * Writes ChangeBatch values to text and reads them back with batch_from_text, checking that
 * nothing is lost and that optional keys appear only when they have content. A table of malformed
 * shapes must each throw AppError. A last test covers DeviceProgress: missing lists the gaps below
 * the taken-ahead entries, and absorb merges in another device's progress, moving seq past
 * whatever gaps that closes.
 */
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
    // The three versions differ on purpose. The one at i == 2 is deleted, only the one at i == 1
    // has seen versions, and wall times run 1000, 1001, 1002 with counter 2.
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
    // dev-a is covered to seq 7 with one taken-ahead entry at 9. dev-b is covered to 3 with none,
    // so only dev-a should write an ahead list.
    batch.covers = {{"dev-a", {7, {1002, 2}, {{9, {1100, 1}}}}}, {"dev-b", {3, {900, 0}, {}}}};
    batch.objects = {"k5c-one", "k5c-two"};

    // Writing the read-back batch again must give identical text, which catches any field that is
    // dropped, retyped or reordered in the round trip.
    const auto back = batch_from_text(batch_text(batch));
    EXPECT_EQ(batch_text(back), batch_text(batch));
    ASSERT_EQ(back.versions.size(), 3u);
    EXPECT_EQ(back.versions[2].fields["key"]["base64"], "AAEC");
    EXPECT_TRUE(back.versions[2].deleted);
    EXPECT_EQ(back.versions[1].seen, batch.versions[1].seen);
    // find equal to rfind means the key occurs at most once. Versions with no seen entries must
    // leave the key out rather than write an empty list.
    EXPECT_EQ(batch_text(batch).find("seen"), batch_text(batch).rfind("seen")) << "only the version that has one";
    EXPECT_EQ(back.covers.at("dev-b").seq, 3u);
    EXPECT_EQ(back.covers.at("dev-a"), batch.covers.at("dev-a"));  // what was taken past a missing one
    // Likewise, only dev-a's cover has taken-ahead entries, so "ahead" may appear at most once.
    EXPECT_EQ(batch_text(batch).find("ahead"), batch_text(batch).rfind("ahead")) << "only where there is some";
}

TEST(ChangeBatchText, EveryMalformedShapeIsRefusedNamingIt) {
    // This is a shared version prefix without fields and changed; each case completes it with its
    // own broken member.
    const std::string version = R"({"kind":"servers","id":"s","wall":1,"counter":0,"device":"d","deleted":false,)";
    // Each text breaks one rule of shape or range. Examples: a wall past 2^64, a counter of 2^32,
    // a fractional or negative seq, a snapshot missing covers, or a taken-ahead entry given as a
    // bare list without its clock.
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
        {"a clock past 64 bits", R"({"kind":"changes","device":"d","seq":1,"versions":[{"kind":"servers","id":"s",)"
                                 R"("wall":177777777700000000000,"counter":0,"device":"d","deleted":false,)"
                                 R"("fields":{},"changed":[]}]})"},
        {"a counter past 32 bits", R"({"kind":"changes","device":"d","seq":1,"versions":[{"kind":"servers","id":"s",)"
                                   R"("wall":1,"counter":4294967296,"device":"d","deleted":false,)"
                                   R"("fields":{},"changed":[]}]})"},
        {"a fraction for a sequence", R"({"kind":"changes","device":"d","seq":1.5,"versions":[]})"},
        {"a negative sequence", R"({"kind":"changes","device":"d","seq":-1,"versions":[]})"},
        {"a snapshot without covers", R"({"kind":"snapshot","device":"d","seq":0,"versions":[],"objects":[]})"},
        {"a taken-ahead entry without its clock",
         R"({"kind":"snapshot","device":"d","seq":0,"versions":[],"objects":[],)"
         R"("covers":{"e":{"seq":1,"wall":1,"counter":0,"ahead":[[3]]}}})"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(batch_from_text(text), AppError);
    }
}

// What is missing of a device, and how what another device took of it closes the gaps.
TEST(DeviceProgress, TheMissingNumbersAndTheGapsClosedByWhatAnotherTook) {
    using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // Taken through seq 1, with 4, 5 and 8 taken ahead, the gaps are 2–3 and 6–7. Nothing past 8
    // counts as missing.
    DeviceProgress p{1, {10, 0}, {{4, {40, 0}}, {5, {50, 0}}, {8, {80, 0}}}};
    EXPECT_EQ(p.missing(), (Ranges{{2, 3}, {6, 7}}));
    // Examples of absorb. "The first gap, in order": other has seq 3, so 1–3 join the held 4 and 5
    // and seq reaches 5, leaving 6–7. "A later one ahead" also adds 12, so the gaps become 6–7 and
    // 9–11. With other at 9, every number through 9 is held and nothing is missing.
    const struct {
        const char* what;
        DeviceProgress other;
        std::uint64_t seq;
        Ranges missing;
    } cases[] = {
        {"nothing new", {1, {10, 0}, {}}, 1, {{2, 3}, {6, 7}}},
        {"the first gap, in order", {3, {30, 0}, {}}, 5, {{6, 7}}},
        {"the first gap, taken ahead", {1, {10, 0}, {{2, {20, 0}}, {3, {30, 0}}}}, 5, {{6, 7}}},
        {"past everything", {9, {90, 0}, {}}, 9, {}},
        {"a later one ahead", {3, {30, 0}, {{12, {120, 0}}}}, 5, {{6, 7}, {9, 11}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case works on a copy, so every absorb starts from the same p.
        DeviceProgress q = p;
        q.absorb(c.other);
        EXPECT_EQ(q.seq, c.seq);
        EXPECT_EQ(q.missing(), c.missing);
    }
}

}  // namespace
}  // namespace k5::sync
