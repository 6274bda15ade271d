#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace k5::sync {

// The texts of every element named `local_name` (any namespace), in document order. No DTD or network is
// ever loaded; a document that declares entities is refused. Throws the back-end error "<what> <why>" with
// XmlDocument's reasons ("The S3 listing declares XML entities, which are refused").
std::vector<std::string> xml_texts(std::string_view xml, const char* local_name, const std::string& what);

}  // namespace k5::sync
