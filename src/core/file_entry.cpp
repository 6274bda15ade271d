#include "core/file_entry.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <unicode/ucasemap.h>

namespace k5 {

Json to_json(const FileEntry& e) {
    return Json{{"name", e.name},     {"path", e.path},
                {"size", e.size},     {"modified", e.modified},
                {"is_directory", e.is_directory}, {"permissions", e.permissions}};
}

namespace {
struct CaseMapCloser {
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
};
using CaseMap = std::unique_ptr<UCaseMap, CaseMapCloser>;

// The root locale: no language-specific rules (Turkish dotless i and the like).
CaseMap open_root_case_map() {
    UErrorCode status = U_ZERO_ERROR;
    CaseMap map(ucasemap_open("", 0, &status));
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU case map: ") + u_errorName(status));
    return map;
}

std::string lower_with(const UCaseMap* map, const std::string& text) {
    // Lower-casing can grow UTF-8 text (for example U+0130 becomes two characters), so retry once with
    // the size ICU asks for.
    std::string out(text.size() + 8, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                         static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(n), '\0');
            continue;
        }
        if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU lower-casing: ") + u_errorName(status));
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    throw std::runtime_error("ICU lower-casing: buffer size changed");
}
}  // namespace

void sort_entries(std::vector<FileEntry>& entries) {
    CaseMap map = open_root_case_map();
    struct Keyed {
        bool not_directory;
        std::string key;
        FileEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (auto& e : entries) keyed.push_back({!e.is_directory, lower_with(map.get(), e.name), std::move(e)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.not_directory != b.not_directory) return b.not_directory;
        return a.key < b.key;  // std::string compares as unsigned bytes
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) entries[i] = std::move(keyed[i].entry);
}

}  // namespace k5
