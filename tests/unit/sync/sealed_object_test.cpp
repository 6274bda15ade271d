/*
 * Checks how change batches are sealed into back-end objects, and checks the sync key's text code.
 * seal_batch and open_batch take the same key and object name. The tests open a sealed batch, then
 * feed open_batch altered, cut, foreign, renamed and reformatted bytes, and match words in the
 * SyncRefused detail. A last test round-trips a key through its code.
 */
#include "sync/sealed_object.hpp"

#include <gtest/gtest.h>

#include "sync/sync_error.hpp"

namespace k5::sync {
namespace {

// Builds one device's batch of versions with fields host and password, timestamps 1000, 1001 and
// so on. records = 0 gives an empty batch.
ChangeBatch batch_of(int records) {
    ChangeBatch batch;
    batch.device = "dev-a";
    batch.seq = 1;
    for (int i = 0; i < records; ++i)
        batch.versions.push_back({{"server", "s-" + std::to_string(i)},
                                  {1000u + static_cast<std::uint64_t>(i), 0},
                                  "dev-a",
                                  false,
                                  {{"host", "db.internal.example"}, {"password", "hunter2"}},
                                  {"host", "password"}});
    return batch;
}

// Returns the refusal detail, or "taken in" when open_batch accepts the bytes, so a case can match
// the reason. Other exceptions propagate.
std::string refusal(const SyncKey& key, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    try {
        open_batch(key, name, bytes);
    } catch (const SyncRefused& e) {
        return e.detail();
    }
    return "taken in";
}

TEST(SealedObject, OpensWithItsKeyAndNameAndShowsNothingReadable) {
    const auto key = new_sync_key();
    const auto name = new_object_name(ChangeBatch::Kind::changes);
    const auto sealed = seal_batch(key, name, batch_of(3));
    const auto opened = open_batch(key, name, sealed);
    ASSERT_EQ(opened.versions.size(), 3u);
    EXPECT_EQ(opened.versions[2].fields["password"], "hunter2");
    const std::string raw(sealed.begin(), sealed.end());
    // No field value, record kind or device name may appear in the sealed bytes.
    for (const char* secret : {"hunter2", "db.internal", "server", "dev-a"}) EXPECT_EQ(raw.find(secret), raw.npos);
    EXPECT_TRUE(is_object_name(name));
    // Each new name differs from the last.
    EXPECT_NE(new_object_name(ChangeBatch::Kind::changes), name);
}

TEST(SealedObject, SizesSayLittleAboutHowManyRecordsAreInside) {
    const auto key = new_sync_key();
    const auto name = new_object_name(ChangeBatch::Kind::changes);
    // One record and eight records must seal to the same size.
    EXPECT_EQ(seal_batch(key, name, batch_of(1)).size(), seal_batch(key, name, batch_of(8)).size());
}

TEST(SealedObject, RefusesEveryAlteredTruncatedForeignRenamedOrOtherFormatObject) {
    const auto key = new_sync_key();
    const auto name = new_object_name(ChangeBatch::Kind::changes);
    const auto sealed = seal_batch(key, name, batch_of(2));
    // Every single-bit flip, at any offset, must be refused.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        auto flipped = sealed;
        flipped[i] ^= 0x01;
        ASSERT_NE(refusal(key, name, flipped), "taken in") << "byte " << i;
    }
    // Every prefix shorter than the object, down to empty, must be refused.
    for (std::size_t n = 0; n < sealed.size(); ++n)
        ASSERT_NE(refusal(key, name, {sealed.begin(), sealed.begin() + static_cast<std::ptrdiff_t>(n)}), "taken in")
            << "length " << n;

    struct Case {
        const char* what;
        std::function<std::vector<std::uint8_t>()> object;
        std::string name;
        const char* says;
    };
    // Sets the byte at offset 4 to 0 or 2; the refusal must name that number as the format.
    const auto older = [&] {
        auto o = sealed;
        o[4] = 0;
        return o;
    };
    const auto newer = [&] {
        auto o = sealed;
        o[4] = 2;
        return o;
    };
    const std::vector<Case> cases = {
        {"another key", [&] { return seal_batch(new_sync_key(), name, batch_of(2)); }, name, "another sync key"},
        {"older format", older, name, "older format (0)"},
        {"newer format", newer, name, "newer format (2)"},
        {"renamed", [&] { return sealed; }, new_object_name(ChangeBatch::Kind::changes), "authentication failed"},
        {"not ours", [] { return std::vector<std::uint8_t>(2000, 'x'); }, name, "not a K5-WorkSpace sync object"},
        {"short", [&] { return std::vector<std::uint8_t>(sealed.begin(), sealed.begin() + 30); }, name, "truncated"},
        {"kind swapped", [&] { return seal_batch(key, "k5s-" + name.substr(4), batch_of(2)); }, "k5s-" + name.substr(4),
         "kind"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(refusal(key, c.name, c.object()).find(c.says), std::string::npos) << refusal(key, c.name, c.object());
    }
}

TEST(SyncKey, CodeRoundTripsWithOrWithoutDashesInEitherCaseAndCatchesATypo) {
    const auto key = new_sync_key();
    // Fifteen groups joined by 14 dashes give 60 + 14 = 74 characters.
    const auto code = sync_key_code(key);
    ASSERT_EQ(code.size(), 74u);  // 60 characters in 15 groups of four
    std::string plain;
    // The same code without dashes and in lower case must parse to the same key.
    for (char c : code.view())
        if (c != '-') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(parse_sync_key(code.view()).bytes, key.bytes);
    EXPECT_EQ(parse_sync_key(plain).bytes, key.bytes);
    std::string typo(code.view());
    // Changing a single character must be caught.
    typo[0] = typo[0] == '0' ? '1' : '0';
    EXPECT_THROW(parse_sync_key(typo), AppError);
    EXPECT_THROW(parse_sync_key("not a key"), AppError);
}

}  // namespace
}  // namespace k5::sync
