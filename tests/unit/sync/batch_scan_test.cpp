/*
 * Checks that scan_batch, a direct reader of batch text, either gives the same ChangeBatch as the
 * general JSON reader or gives nothing and leaves the text to it. Text that neither reader can
 * accept must be refused by both. A table pairs each text with its expected outcome. Every text
 * that reads must read alike through batch_from_text and batch_from_json. A direct result must
 * also match in covers, version count and field values, compared type by type with same. Helpers
 * build a full snapshot, a respaced copy of any text, and a change batch around field text given
 * raw.
 */
#include "sync/batch_scan.hpp"

#include <gtest/gtest.h>

#include "core/app_error.hpp"

namespace k5::sync {
namespace {

// Equal, and every number of the same type (an unsigned 1 equals a signed 1).
bool same(const Json& a, const Json& b) {
    // The library's == takes an unsigned and a signed integer of equal value as equal, but type()
    // tells them apart, so this check is what makes same(1u, 1) false. Equal sizes also keep the
    // object walk below from running past the end of y.
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        // Both members are taken as the underlying object maps so that names can be compared along
        // with values.
        const auto &x = a.get_ref<const Json::object_t&>(), &y = b.get_ref<const Json::object_t&>();
        // `other` advances in step with x, so members are paired by position and must agree in
        // iteration order as well as in name.
        auto other = y.begin();
        for (const auto& [name, item] : x)
            if (name != other->first || !same(item, (other++)->second)) return false;
        return true;
    }
    // Sizes are already equal, so indexing b by a's positions stays in range.
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i])) return false;
        return true;
    }
    // Only scalars reach here, and their types already agree, so plain == decides.
    return a == b;
}

// The values are chosen to stress writing and reading: quotes, a backslash, a control byte and
// non-ASCII text, the uint64 maximum and int64 minimum, nested objects, null, and a mixed array
// holding empty containers. The second version is deleted, with empty fields and no changed or
// seen entries. Only the first carries seen clocks.
ChangeBatch written_snapshot() {
    ChangeBatch batch;
    batch.kind = ChangeBatch::Kind::snapshot;
    batch.device = "dev-a";
    batch.seq = 7;
    batch.versions.push_back({{"servers", "s-1"},
                              {1000, 2},
                              "dev-a",
                              false,
                              {{"name", "db \"1\" é \x01 \\ /"},
                               {"port", 22},
                               {"offset", -5},
                               {"big", 18446744073709551615u},
                               {"least", std::numeric_limits<std::int64_t>::min()},
                               {"key", {{"base64", "AAEC"}, {"none", nullptr}}},
                               {"tags", {"a", nullptr, 1.5, true, false, Json::array(), Json::object()}}},
                              {"name", "port"},
                              {{"dev-a", {900, 1}}, {"dev-b", {950, 0}}}});
    batch.versions.push_back({{"vault_notes", "n-1"}, {1001, 0}, "dev-a", true, Json::object(), {}, {}});
    // dev-a is covered to seq 7 and also holds taken-ahead entries 8 and 9, which are past it.
    // dev-b is covered to seq 3 with nothing ahead.
    batch.covers = {{"dev-a", {7, {1002, 2}, {{9, {1100, 1}}, {8, {1050, 0}}}}}, {"dev-b", {3, {900, 0}, {}}}};
    batch.objects = {"k5c-one", "k5c-two"};
    return batch;
}

// Adds space, newline, tab and carriage return after each comma, colon and opening bracket or
// brace outside strings, so the readers must skip all four JSON whitespace characters wherever
// they may occur.
std::string spaced(const std::string& text) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A quote preceded by a backslash is escaped inside a string, so it does not toggle the
        // in-string state.
        if (text[i] == '"' && (i == 0 || text[i - 1] != '\\')) quoted = !quoted;
        out += text[i];
        if (!quoted && (text[i] == ',' || text[i] == ':' || text[i] == '[' || text[i] == '{')) out += " \n\t\r";
    }
    // The leading space and trailing newline test whitespace before and after the whole batch.
    return " " + out + "\n";
}

// A change batch of one version of the fields given (their text as written).
std::string with_fields(const std::string& fields) {
    // The field text is spliced in unchecked, so a case can place malformed JSON exactly where the
    // fields are read. The version lists "name" as changed.
    return R"({"kind":"changes","device":"d","seq":1,"versions":[{"kind":"servers","id":"s","wall":1,"counter":0,)"
           R"("device":"d","deleted":false,"fields":)" +
           fields + R"(,"changed":["name"]}]})";
}

// The direct reader reads what the general one does, or leaves it to it: every case reads the same, or is
// refused the same, through batch_from_text.
TEST(BatchScan, ReadsWhatTheGeneralReaderReadsOrLeavesItToIt) {
    const std::string snapshot = batch_text(written_snapshot());
    const auto first = written_snapshot();
    // The change batch is written from device dev-a at seq 3, carrying both of the snapshot's
    // versions through pointers.
    const std::string changes = changes_text("dev-a", 3, {&first.versions[0], &first.versions[1]});
    std::string nested = "1";
    // This wraps 1 in 80 arrays, deeper than the 64 levels named by the case that expects the
    // direct reader to hand the text on.
    for (int i = 0; i < 80; ++i) nested = "[" + nested + "]";
    // direct: scan_batch reads the text. general: scan_batch gives nothing, but the general
    // readers still read it. refused: both general readers throw AppError.
    enum Outcome { direct, general, refused };
    // Among the direct cases, numbers just past the uint64 maximum and the int64 minimum must
    // still read alike. Among the general ones, valid JSON that the direct reader declines must go
    // to the general path rather than be refused.
    const struct {
        const char* what;
        std::string text;
        Outcome outcome;
    } cases[] = {
        {"a snapshot as written", snapshot, direct},
        {"a change batch as written", changes, direct},
        {"no versions", R"({"kind":"changes","device":"d","seq":1,"versions":[]})", direct},
        {"spacing", spaced(snapshot), direct},
        {"escapes", with_fields(R"({"n\u00e9\/":"\ud83d\ude00\b\f\n\r\t\u0000\"\\","a":"\u0041\u07ff\uffff"})"),
         direct},
        {"characters of every length",
         with_fields("{\"name\":\"\x7f\xc2\x80\xe0\xa0\x80\xed\x9f\xbf\xf0\x90\x80\x80"
                     "\xf4\x8f\xbf\xbf\"}"),
         direct},
        {"a member given twice", with_fields(R"({"name":"a","port":1,"name":"b"})"), direct},
        {"numbers",
         with_fields(R"({"a":-0,"b":0,"c":1e2,"d":-1.5E-3,"e":18446744073709551616,)"
                     R"("f":-9223372036854775809,"g":-9223372036854775808})"),
         direct},
        {"members in another order",
         R"({"device":"d","kind":"changes","seq":1,"versions":[{"id":"s","kind":"servers","wall":1,"counter":0,)"
         R"("device":"d","deleted":false,"fields":{},"changed":[]}]})",
         general},
        {"a member added", with_fields(R"({})").insert(1, R"("note":1,)"), general},
        {"a leading byte-order mark", "\xef\xbb\xbf" + changes, general},
        {"nesting past 64", with_fields(R"({"deep":)" + nested + "}"), general},
        {"taken-ahead that is no list",
         R"({"kind":"snapshot","device":"d","seq":0,"versions":[],"covers":{"e":{"seq":1,"wall":1,"counter":0,)"
         R"("ahead":null}},"objects":[]})",
         general},
        {"a device covered twice",
         R"({"kind":"snapshot","device":"d","seq":0,"versions":[],"covers":{"e":{"seq":1,"wall":1,"counter":0},)"
         R"("e":{"seq":2,"wall":2,"counter":0}},"objects":[]})",
         general},
        {"an escaped key", R"({"\u006bind":"changes","device":"d","seq":1,"versions":[]})", general},
        {"an overlong character", with_fields("{\"name\":\"\xc0\x80\"}"), refused},
        {"a surrogate as UTF-8", with_fields("{\"name\":\"\xed\xa0\x80\"}"), refused},
        {"past U+10FFFF", with_fields("{\"name\":\"\xf4\x90\x80\x80\"}"), refused},
        {"a cut character", with_fields("{\"name\":\"\xe2\x82\"}"), refused},
        {"a lone high surrogate", with_fields(R"({"name":"\ud800x"})"), refused},
        {"a lone low surrogate", with_fields(R"({"name":"\udc00"})"), refused},
        {"a bad escape", with_fields(R"({"name":"\x41"})"), refused},
        {"a control character", with_fields("{\"name\":\"a\tb\"}"), refused},
        {"a leading zero", with_fields(R"({"port":022})"), refused},
        {"a leading zero in a clock", R"({"kind":"changes","device":"d","seq":01,"versions":[]})", refused},
        {"a bare minus", with_fields(R"({"port":-})"), refused},
        {"a fraction without digits", with_fields(R"({"port":1.})"), refused},
        {"a number past a double", with_fields(R"({"port":1e999})"), refused},
        {"a trailing comma", with_fields(R"({"port":1,})"), refused},
        {"text after the batch", changes + "{}", refused},
        {"cut short", changes.substr(0, changes.size() - 3), refused},
        {"a fraction for a clock", R"({"kind":"changes","device":"d","seq":1.0,"versions":[]})", refused},
        {"a counter past 32 bits",
         R"({"kind":"changes","device":"d","seq":1,"versions":[{"kind":"servers","id":"s","wall":1,)"
         R"("counter":4294967296,"device":"d","deleted":false,"fields":{},"changed":[]}]})",
         refused},
        {"deleted not true or false", with_fields("{}").replace(with_fields("{}").find("false"), 5, "0"), refused},
        {"truth misspelt", with_fields(R"({"on":tru})"), refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto scanned = scan_batch(c.text);
        // scan_batch must hold a value for the direct cases only. A general or refused text must
        // give an empty result, not a wrong batch or an exception.
        EXPECT_EQ(scanned.has_value(), c.outcome == direct);
        if (c.outcome == refused) {
            EXPECT_THROW(batch_from_json(c.text), AppError);
            EXPECT_THROW(batch_from_text(c.text), AppError);
            continue;
        }
        // batch_from_json is the reference. Both other results are compared to it by their
        // rewritten text.
        const auto read = batch_from_json(c.text);
        EXPECT_EQ(batch_text(batch_from_text(c.text)), batch_text(read));
        // General cases stop here; only a direct result has more to check.
        if (!scanned) continue;
        EXPECT_EQ(batch_text(*scanned), batch_text(read));
        EXPECT_EQ(scanned->covers, read.covers);
        ASSERT_EQ(scanned->versions.size(), read.versions.size());
        // The text compare alone cannot tell an unsigned 1 from a signed 1, since both print as 1,
        // so the fields are also compared by type through same.
        for (std::size_t i = 0; i < read.versions.size(); ++i)
            EXPECT_TRUE(same(scanned->versions[i].fields, read.versions[i].fields)) << read.versions[i].fields;
    }
}

}  // namespace
}  // namespace k5::sync
