/*
 * Reads a CSV list of hosts: csv_rows splits the text into records of fields, parse_hosts_csv maps
 * columns either by a header row or by the fixed order, and each remaining row becomes an
 * ImportedHost handed to keep_host for the last checks. A row whose port is not a port is left out
 * with a warning naming its record.
 */
#include <algorithm>
#include <map>

#include "inventory/import_formats.hpp"

namespace k5 {

namespace {

// RFC 4180 rows: fields split at commas, quoted fields may hold commas, line breaks and doubled quotes.
std::vector<std::vector<std::string>> csv_rows(std::string_view text) {
    // Starts with one open row so the first field has somewhere to go; an empty row left at the
    // end is dropped below, so empty text gives no rows.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    // any tells whether the current line has seen a character, so text that ends without a line
    // break still closes its last field.
    bool quoted = false, any = false;
    auto end_field = [&] {
        rows.back().push_back(std::move(field));
        field.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        any = true;
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            // A quote outside quoted mode opens quoting wherever it stands in the field; the quote
            // characters themselves are not kept.
            quoted = true;
        } else if (c == ',') {
            end_field();
        } else if (c == '\n') {
            end_field();
            rows.emplace_back();
            any = false;
        } else if (c != '\r') {
            field += c;
        }
    }
    if (any) end_field();
    // A final line break leaves an empty row behind, as in "a,b\n"; dropping it keeps that from
    // reading as a row with no fields.
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

ImportedHosts parse_hosts_csv(std::string_view text) {
    ImportedHosts out;
    auto rows = csv_rows(text);
    // A header names the columns; without one they are name, host, port, user, folder.
    std::map<std::string, std::size_t> column = {{"name", 0}, {"host", 1}, {"port", 2}, {"user", 3}, {"folder", 4}};
    std::size_t first = 0;
    // The first row is a header when any of its cells reads "host" in any case, as in
    // "Name,HOST,Port"; its cells then replace the fixed order, and of two equal names the first
    // wins, since emplace keeps the earlier.
    if (!rows.empty() &&
        std::any_of(rows[0].begin(), rows[0].end(), [](const std::string& f) { return lower(f) == "host"; })) {
        column.clear();
        for (std::size_t i = 0; i < rows[0].size(); ++i) column.emplace(lower(rows[0][i]), i);
        first = 1;
    }
    for (std::size_t r = first; r < rows.size(); ++r) {
        const auto& row = rows[r];
        // A column the header lacks, or a row too short to reach it, gives an empty cell.
        auto cell = [&](const char* name) {
            auto it = column.find(name);
            return it == column.end() || it->second >= row.size() ? std::string() : row[it->second];
        };
        // Rows of only empty cells, such as blank lines, are passed over without a warning.
        if (std::all_of(row.begin(), row.end(), [](const std::string& f) { return f.empty(); })) continue;
        ImportedHost h;
        h.name = cell("name");
        h.host = cell("host");
        h.user = cell("user");
        h.folder = split_folder_path(cell("folder"), "/");
        if (std::string port = cell("port"); !port.empty()) {
            auto p = parse_port(port);
            if (!p) {
                // r + 1 counts records from one with the header included, so a quoted line break
                // makes it differ from the file's line.
                out.warnings.push_back("Row " + std::to_string(r + 1) + " has port " + port +
                                       ", which is not a port; it is left out");
                continue;
            }
            h.port = *p;
        }
        if (std::string password = cell("password"); !password.empty()) h.password = SecretText(password);
        keep_host(out, std::move(h));
    }
    return out;
}

}  // namespace k5
