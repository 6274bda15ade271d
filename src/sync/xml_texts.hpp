#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace k5::sync {

// The texts of every element named `local_name` (any namespace), in document order. No DTD, entity or
// network is ever loaded. Throws the back-end error "<what> is not well-formed XML".
std::vector<std::string> xml_texts(std::string_view xml, const char* local_name, const std::string& what);

}  // namespace k5::sync
