/*
 * Converts file entries to JSON and orders listings. Folders come first, then names by their
 * lower-cased form under ICU's root locale, compared byte by byte. entry_order() lower-cases each
 * name once into a key and stable-sorts an index array. sort_entries() then moves the entries into
 * that order, and entries with equal keys keep their input order.
 */
#include "core/file_entry.hpp"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace k5 {

Json to_json(const FileEntry& e) {
    return Json{{"name", e.name},
                {"path", e.path},
                {"size", e.size},
                {"modified", e.modified},
                {"is_directory", e.is_directory},
                {"permissions", e.permissions}};
}

namespace {
struct CaseMapCloser {
    // Deleter for the unique_ptr, so the case map is closed on every exit path, including throws.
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
            // On overflow ICU reports the needed length in n. The buffer is resized to exactly
            // that and the call is repeated once.
            out.assign(static_cast<std::size_t>(n), '\0');
            continue;
        }
        if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU lower-casing: ") + u_errorName(status));
        // Trims the spare bytes of the first buffer down to what ICU wrote.
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    // Reached only when the second, exactly sized attempt also overflows.
    throw std::runtime_error("ICU lower-casing: buffer size changed");
}
}  // namespace

std::vector<std::size_t> entry_order(const std::vector<FileEntry>& entries) {
    // One case map serves the whole sort, and a failure to open it throws before anything is
    // reordered.
    CaseMap map = open_root_case_map();
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    // Keys are computed up front, not inside the comparator, so each name is lower-cased once
    // instead of on every comparison.
    for (const auto& e : entries) keys.push_back(lower_with(map.get(), e.name));
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // When the kinds differ, a sorts first exactly when a is the folder.
        if (entries[a].is_directory != entries[b].is_directory) return entries[a].is_directory;
        return keys[a] < keys[b];  // std::string compares as unsigned bytes
    });
    return order;
}

void sort_entries(std::vector<FileEntry>& entries) {
    std::vector<FileEntry> sorted;
    sorted.reserve(entries.size());
    // Each entry is moved out of the input once. The emptied input is then replaced wholesale by
    // the sorted vector.
    for (std::size_t i : entry_order(entries)) sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

}  // namespace k5
