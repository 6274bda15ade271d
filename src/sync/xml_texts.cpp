/*
 * Collects the texts of the elements with a given name from an XML answer by walking the parsed
 * tree depth-first. A document XmlDocument refuses becomes a back-end error prefixed by `what`.
 */
#include "sync/xml_texts.hpp"

#include <cstring>

#include "core/xml_document.hpp"
#include "sync/backend.hpp"

namespace k5::sync {
namespace {

void collect(xmlNode* node, const char* name, std::vector<std::string>& out) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        // An element's own text is taken before its descendants' texts, which keeps document
        // order. Only node->name is compared, so any namespace prefix is ignored.
        if (std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0) out.push_back(xml_text(node));
        collect(node->children, name, out);
    }
}

}  // namespace

std::vector<std::string> xml_texts(std::string_view xml, const char* local_name, const std::string& what) {
    try {
        XmlDocument doc(xml);
        std::vector<std::string> out;
        collect(doc.root(), local_name, out);
        return out;
    } catch (const XmlRefused& e) {
        throw backend_error(what + " " + e.what());
    }
}

}  // namespace k5::sync
