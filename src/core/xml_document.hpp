#pragma once
// An XML document from a peer or a file, read so that it reaches no further than its own bytes: no DTD is
// loaded, nothing is fetched, and a document that declares entities is refused before any is used (one
// entity used many times grows a small document into gigabytes once its text is read).
#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace k5 {

// Why a document was not read; the text completes a sentence about it ("The file " + what()).
class XmlRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class XmlDocument {
public:
    static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

    // Throws XmlRefused: "is larger than <n> MiB", "declares XML entities, which are refused",
    // "is not readable XML".
    explicit XmlDocument(std::string_view text, std::size_t max_bytes = kMaxBytes);

    xmlNode* root() const { return xmlDocGetRootElement(doc_.get()); }

private:
    struct Free {
        void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
    };
    std::unique_ptr<xmlDoc, Free> doc_;
};

// The text of `node` and of everything under it.
std::string xml_text(xmlNode* node);
// `node`'s attribute `name`; empty when it has none.
std::string xml_attribute(xmlNode* node, const char* name);

}  // namespace k5
