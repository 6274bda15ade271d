// The XML of a WebDAV or S3 server, read as a hostile server would send it.
#include "sync/xml_texts.hpp"

#include <gtest/gtest.h>

#include "core/app_error.hpp"
#include "support/hostile_xml.hpp"

namespace k5::sync {
namespace {

// The heads leave the element open and the tails close it, so whatever a case puts between them,
// whether a name or the entity a hostile-XML helper builds, lands inside the text being read: for
// example, kDavHead + "a" + kDavTail reads as "/k5/a".
const std::string kDavHead = "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/k5/";
const std::string kDavTail = "</d:href></d:response></d:multistatus>";
const std::string kS3Head = "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Contents><Key>k5";
const std::string kS3Tail = "</Key></Contents></ListBucketResult>";

// Returns the caught error's message, or on success a "read N bytes" line that sums the sizes of
// every text found, so a document that gets through shows up as a mismatched string in EXPECT_EQ
// instead of passing silently.
std::string failure(const std::string& xml, const char* element, const std::string& what) {
    try {
        auto texts = xml_texts(xml, element, what);
        std::size_t bytes = 0;
        for (const auto& t : texts) bytes += t.size();
        return "read " + std::to_string(bytes) + " bytes";
    } catch (const AppError& e) {
        return e.what();
    }
}

TEST(SyncXml, DocumentsThatDeclareEntitiesAreRefusedBeforeAnyIsUsed) {
    struct Case {
        const char* name;
        std::string xml;
        const char* element;
        std::string what;
    };
    // Every case, whatever its entity does (one large one, nested ones, a local file), must fail
    // with the same message, so refusal comes from the declaration itself, before any expansion;
    // the last case checks that an S3 error body is held to the same rule.
    const std::vector<Case> cases = {
        {"WebDAV, one big entity", test::one_big_entity(kDavHead, kDavTail), "href", "The WebDAV listing"},
        {"WebDAV, nested entities", test::nested_entities(kDavHead, kDavTail), "href", "The WebDAV listing"},
        {"WebDAV, a local file", test::file_entity(kDavHead, kDavTail), "href", "The WebDAV listing"},
        {"S3, one big entity", test::one_big_entity(kS3Head, kS3Tail), "Key", "The S3 listing"},
        {"S3, nested entities", test::nested_entities(kS3Head, kS3Tail), "Key", "The S3 listing"},
        {"S3's error, one big entity", test::one_big_entity("<Error><Code>", "</Code></Error>"), "Code", "S3's error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure(c.xml, c.element, c.what),
                  "IO error: Sync back-end: " + c.what + " declares XML entities, which are refused");
    }
}

TEST(SyncXml, ListingsAreReadAndWhatIsNotXmlOrTooLargeIsSaidSo) {
    // A comment holding an entity reference is skipped, while predefined and numeric references in
    // text are decoded: "&amp;&#65;" after "k5" gives "k5&A".
    EXPECT_EQ(xml_texts(kDavHead + "a" + kDavTail + "<!-- &amp; -->", "href", "The WebDAV listing"),
              std::vector<std::string>{"/k5/a"});
    EXPECT_EQ(xml_texts(kS3Head + "&amp;&#65;" + kS3Tail, "Key", "The S3 listing"), std::vector<std::string>{"k5&A"});
    // The head alone leaves its elements unclosed.
    EXPECT_EQ(failure(kDavHead, "href", "The WebDAV listing"),
              "IO error: Sync back-end: The WebDAV listing is not readable XML");
    // A reference to an entity that was never declared is unreadable XML, not a refused
    // declaration.
    EXPECT_EQ(failure(kS3Head + "&undeclared;" + kS3Tail, "Key", "The S3 listing"),
              "IO error: Sync back-end: The S3 listing is not readable XML");
    // 65 << 20 is 65 MiB of text, one MiB past the bound.
    std::string huge = kS3Head + std::string(65 << 20, 'k') + kS3Tail;
    EXPECT_EQ(failure(huge, "Key", "The S3 listing"), "IO error: Sync back-end: The S3 listing is larger than 64 MiB");
}

}  // namespace
}  // namespace k5::sync
