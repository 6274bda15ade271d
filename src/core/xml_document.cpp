/*
 * Parses XML with libxml2 into a document whose root element must exist. The constructor checks
 * the size, installs two SAX callbacks that stop the parser at any entity declaration, parses with
 * network access and error output off, and tells a stop by those callbacks apart from other
 * failures. xml_text and xml_attribute copy library-allocated strings into std::string and free
 * them through StringFree.
 */
#include "core/xml_document.hpp"

#include <libxml/parser.h>

namespace k5 {

namespace {

struct ContextFree {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct StringFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// Stops the parse at the first entity declaration, before any reference to it is read.
void refuse_entity(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    // The context argument is cast back to the parser context so that the parse ends with
    // XML_ERR_USER_STOP, which the constructor checks.
    xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
}
void refuse_unparsed_entity(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
    xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
}

// XML_PARSE_NO_XXE is added only when LIBXML_VERSION is at least 21300; the entity callbacks stop
// the parse either way.
constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING
#if LIBXML_VERSION >= 21300
                         | XML_PARSE_NO_XXE
#endif
    ;

}  // namespace

XmlDocument::XmlDocument(std::string_view text, std::size_t max_bytes) {
    if (text.size() > max_bytes) throw XmlRefused("is larger than " + std::to_string(max_bytes >> 20) + " MiB");
    std::unique_ptr<xmlParserCtxt, ContextFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) throw std::bad_alloc();
    ctxt->sax->entityDecl = refuse_entity;
    ctxt->sax->unparsedEntityDecl = refuse_unparsed_entity;
    doc_.reset(xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr, kOptions));
    // A stopped parse may still have built a partial tree; it is dropped before the refusal is
    // thrown.
    if (ctxt->errNo == XML_ERR_USER_STOP) {
        doc_.reset();
        throw XmlRefused("declares XML entities, which are refused");
    }
    // A parse that yields no document, or a document with no root element such as empty text, is
    // refused.
    if (!doc_ || !root()) throw XmlRefused("is not readable XML");
}

std::string xml_text(xmlNode* node) {
    std::unique_ptr<xmlChar, StringFree> text(xmlNodeGetContent(node));
    return text ? reinterpret_cast<const char*>(text.get()) : "";
}

std::string xml_attribute(xmlNode* node, const char* name) {
    std::unique_ptr<xmlChar, StringFree> value(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
    return value ? reinterpret_cast<const char*>(value.get()) : "";
}

}  // namespace k5
