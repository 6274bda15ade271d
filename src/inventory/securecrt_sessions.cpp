#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

#include "inventory/import_formats.hpp"

namespace k5 {

namespace {

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct XmlFree {
    void operator()(xmlChar* s) const { xmlFree(s); }
};

std::string attribute(xmlNode* node, const char* name) {
    std::unique_ptr<xmlChar, XmlFree> v(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
    return v ? reinterpret_cast<const char*>(v.get()) : "";
}

std::string content(xmlNode* node) {
    std::unique_ptr<xmlChar, XmlFree> v(xmlNodeGetContent(node));
    return v ? reinterpret_cast<const char*>(v.get()) : "";
}

bool is(xmlNode* node, const char* element) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(element)) == 0;
}

// The value elements directly under a key, by their name attribute.
std::string value_of(xmlNode* key, const char* name) {
    for (xmlNode* c = key->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && !is(c, "key") && attribute(c, "name") == name) return content(c);
    return {};
}

bool is_session(xmlNode* key) {
    for (xmlNode* c = key->children; c; c = c->next)
        if (is(c, "string") && attribute(c, "name") == "Hostname") return true;
    return false;
}

void add_session(ImportedHosts& out, xmlNode* key, const std::vector<std::string>& folder) {
    ImportedHost h;
    h.name = attribute(key, "name");
    std::string protocol = value_of(key, "Protocol Name");
    if (!protocol.empty() && !protocol.starts_with("SSH")) {
        out.warnings.push_back("\"" + h.name + "\" is a " + protocol + " session and is left out");
        return;
    }
    h.folder = folder;
    h.host = value_of(key, "Hostname");
    h.user = value_of(key, "Username");
    if (std::string port = value_of(key, "[SSH2] Port"); !port.empty()) {
        auto p = parse_port(port);
        if (!p) {
            out.warnings.push_back("\"" + h.name + "\" has port " + port + ", which is not a port; it is left out");
            return;
        }
        h.port = *p;
    }
    keep_host(out, std::move(h));
}

void walk(ImportedHosts& out, xmlNode* key, std::vector<std::string>& folder) {
    for (xmlNode* c = key->children; c; c = c->next) {
        if (!is(c, "key")) continue;
        if (is_session(c)) {
            add_session(out, c, folder);
        } else if (std::string name = attribute(c, "name"); !name.starts_with("__")) {
            folder.push_back(name);
            walk(out, c, folder);
            folder.pop_back();
        }
    }
}

}  // namespace

ImportedHosts parse_securecrt_xml(std::string_view text) {
    ImportedHosts out;
    // No network, no entity expansion: the file is only read.
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root) {
        out.warnings.push_back("The file is not readable XML");
        return out;
    }
    for (xmlNode* c = root->children; c; c = c->next) {
        if (!is(c, "key") || attribute(c, "name") != "Sessions") continue;
        std::vector<std::string> folder;
        walk(out, c, folder);
    }
    return out;
}

}  // namespace k5
