#pragma once
// XML a hostile peer or file sends: entities declared once and used many times, so that a reader that
// expands them grows a document of some kilobytes into gigabytes.
#include <string>

namespace k5::test {

// `head` + one entity of 100 KB used 10,000 times + `tail`: 140 KB that expand to 1 GB.
inline std::string one_big_entity(const std::string& head, const std::string& tail) {
    std::string doc =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY big \"" + std::string(100 * 1024, 'x') + "\">]>\n" + head;
    for (int i = 0; i < 10000; ++i) doc += "&big;";
    return doc + tail;
}

// The classic: ten levels of ten entities each, 10^10 copies of "lol".
inline std::string nested_entities(const std::string& head, const std::string& tail) {
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY l0 \"lol\">";
    for (int level = 1; level <= 10; ++level) {
        doc += "<!ENTITY l" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) doc += "&l" + std::to_string(level - 1) + ";";
        doc += "\">";
    }
    return doc + "]>\n" + head + "&l10;" + tail;
}

// An entity that names a local file, which a reader loading external entities would put in the text.
inline std::string file_entity(const std::string& head, const std::string& tail) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY f SYSTEM \"file:///etc/passwd\">]>\n" + head + "&f;" + tail;
}

}  // namespace k5::test
