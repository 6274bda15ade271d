/*
 * Reads SecureCRT's XML export with libxml2: parse_securecrt_xml finds each top-level "Sessions"
 * key, walk descends its nested keys and builds the folder path on the way, and add_session turns
 * each key holding a Hostname string into an ImportedHost. A document that XmlDocument refuses
 * becomes one warning.
 */
#include "core/xml_document.hpp"
#include "inventory/import_formats.hpp"

namespace k5 {

namespace {

bool is(xmlNode* node, const char* element) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(element)) == 0;
}

// The value elements directly under a key, by their name attribute.
std::string value_of(xmlNode* key, const char* name) {
    // Only direct children count, nested keys excluded; the first element with that name attribute
    // gives the text, and none gives an empty text.
    for (xmlNode* c = key->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && !is(c, "key") && xml_attribute(c, "name") == name) return xml_text(c);
    return {};
}

bool is_session(xmlNode* key) {
    // A key is a session when it directly holds a string named Hostname; otherwise walk treats it
    // as a folder.
    for (xmlNode* c = key->children; c; c = c->next)
        if (is(c, "string") && xml_attribute(c, "name") == "Hostname") return true;
    return false;
}

void add_session(ImportedHosts& out, xmlNode* key, const std::vector<std::string>& folder) {
    ImportedHost h;
    h.name = xml_attribute(key, "name");
    std::string protocol = value_of(key, "Protocol Name");
    // An empty protocol, or one starting with "SSH" such as "SSH2", is kept.
    if (!protocol.empty() && !protocol.starts_with("SSH")) {
        out.warnings.push_back("\"" + h.name + "\" is a " + protocol + " session and is left out");
        return;
    }
    // A named firewall entry (SOCKS, HTTP or a jump host) is SecureCRT's own: the route is not kept.
    if (std::string firewall = value_of(key, "Firewall Name"); !firewall.empty() && firewall != "None") {
        leave_out_proxied(out, h.name, "through the firewall \"" + firewall.substr(0, 200) + "\"", "kept");
        return;
    }
    h.folder = folder;
    h.host = value_of(key, "Hostname");
    h.user = value_of(key, "Username");
    // When "[SSH2] Port" is absent or empty the default 22 stays.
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
        } else if (std::string name = xml_attribute(c, "name"); !name.starts_with("__")) {
            folder.push_back(name);
            walk(out, c, folder);
            folder.pop_back();
        }
    }
}

}  // namespace

ImportedHosts parse_securecrt_xml(std::string_view text) {
    ImportedHosts out;
    try {
        XmlDocument doc(text);
        // Only direct children of the root named "Sessions" are read, each with a fresh folder
        // path.
        for (xmlNode* c = doc.root()->children; c; c = c->next) {
            if (!is(c, "key") || xml_attribute(c, "name") != "Sessions") continue;
            std::vector<std::string> folder;
            walk(out, c, folder);
        }
    } catch (const XmlRefused& e) {
        // The refusal's text completes the sentence after "The file ".
        out.warnings.push_back(std::string("The file ") + e.what());
    }
    return out;
}

}  // namespace k5
