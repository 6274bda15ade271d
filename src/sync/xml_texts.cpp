#include "sync/xml_texts.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

#include "sync/backend.hpp"

namespace k5::sync {
namespace {

void collect(xmlNode* node, const char* name, std::vector<std::string>& out) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0) {
            xmlChar* text = xmlNodeGetContent(node);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            xmlFree(text);
        }
        collect(node->children, name, out);
    }
}

}  // namespace

std::vector<std::string> xml_texts(std::string_view xml, const char* local_name, const std::string& what) {
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (!doc) throw backend_error(what + " is not well-formed XML");
    std::vector<std::string> out;
    collect(xmlDocGetRootElement(doc.get()), local_name, out);
    return out;
}

}  // namespace k5::sync
