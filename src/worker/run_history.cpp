/*
 * Keeps finished runs in worker_history: each run's request and per-host output are encrypted
 * together as one JSON record, while the label, times, summary and encrypted size sit in plain
 * columns. Every save, and every change of the limit, prunes the oldest runs so the stored sizes
 * fit the MiB limit kept in worker_settings. list decrypts every row to search it
 * case-insensitively, so its cost grows with the whole history. get returns one run with its full
 * record, and csv turns that record into a table.
 */
#include "worker/run_history.hpp"

#include <algorithm>
#include <cctype>

#include "core/app_error.hpp"
#include "core/echoed.hpp"

namespace k5::worker {

namespace {

std::string lower(std::string text) {
    // Each byte goes through unsigned char, as std::tolower requires, so negative char values are
    // not passed to it.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

Json record_of(const WorkerRun& run) {
    Json hosts = Json::array();
    const auto records = run.records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Each host's summary and output are merged into one object, which also gets the host's
        // index.
        Json h = host_summary_json(records[i], i);
        h.update(host_output_json(records[i]));
        hosts.push_back(std::move(h));
    }
    return {{"request", to_json(run.request())}, {"hosts", hosts}};
}

Json listed(const db::Row& row, const Json& record) {
    Json names = Json::array();
    for (const auto& h : record["hosts"]) names.push_back(h["name"]);
    auto job = row.get<std::optional<std::string>>("job_id");
    return {{"id", row.get<std::string>("id")},
            {"label", row.get<std::string>("label")},
            {"jobId", job ? Json(*job) : Json(nullptr)},
            {"startedAt", row.get<std::int64_t>("started_at")},
            {"finishedAt", row.get<std::int64_t>("finished_at")},
            {"summary", Json::parse(row.get<std::string>("summary"))},
            {"text", record["request"]["text"]},
            {"hosts", names}};
}

bool matches(const db::Row& row, const Json& record, const std::string& needle) {
    // The needle is already lowercased by list; an empty query matches every run.
    if (needle.empty()) return true;
    auto has = [&](const std::string& text) { return lower(text).find(needle) != std::string::npos; };
    if (has(row.get<std::string>("label")) || has(record["request"]["text"].get<std::string>())) return true;
    return std::any_of(record["hosts"].begin(), record["hosts"].end(), [&](const Json& h) {
        return has(h["name"].get<std::string>()) || has(h["stdout"].get<std::string>()) ||
               has(h["stderr"].get<std::string>());
    });
}

}  // namespace

void RunHistory::save(const WorkerRun& run) const {
    const std::string text = record_of(run).dump();
    const auto sealed = crypto::encrypt(*crypto_, text);
    const auto& origin = run.origin();
    pool_->execute(
        "INSERT INTO worker_history (id, job_id, label, started_at, finished_at, summary, record, size) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        run.id(), origin.job_id.empty() ? std::optional<std::string>() : origin.job_id, origin.label,
        run.started_at_ms(), run.finished_at_ms().value_or(run.started_at_ms()), to_json(run.summary()).dump(),
        std::span<const std::uint8_t>(sealed), static_cast<std::int64_t>(sealed.size()));
    prune();
}

void RunHistory::prune() const {
    // Megabytes to bytes: a limit of 50 gives 52 428 800.
    const std::int64_t limit = limit_mib() << 20;
    std::int64_t total = 0;
    for (const db::Row& row : pool_->query("SELECT id, size FROM worker_history ORDER BY started_at DESC, id")) {
        total += row.get<std::int64_t>("size");
        // The newest run stays whatever its size: it was just asked for.
        if (total > limit && total != row.get<std::int64_t>("size"))
            pool_->execute("DELETE FROM worker_history WHERE id = ?", row.get<std::string>("id"));
    }
}

Json RunHistory::open_record(const db::Row& row) const {
    SecretText plain = crypto::decrypt(*crypto_, row.get<db::Blob>("record"));
    return Json::parse(plain.view());
}

Json RunHistory::list(const std::string& query) const {
    const std::string needle = lower(query);
    Json out = Json::array();
    for (const db::Row& row : pool_->query("SELECT * FROM worker_history ORDER BY started_at DESC, id")) {
        Json record = open_record(row);
        if (matches(row, record, needle)) out.push_back(listed(row, record));
    }
    return out;
}

Json RunHistory::get(const std::string& id) const {
    auto row = pool_->query_optional("SELECT * FROM worker_history WHERE id = ?", id);
    if (!row) throw AppError::not_found("Run not found in the history: " + echoed(id));
    Json record = open_record(*row);
    Json out = listed(*row, record);
    // The list of host names from listed is replaced by the full host records, and the request is
    // added.
    out["request"] = record["request"];
    out["hosts"] = record["hosts"];
    return out;
}

std::string csv_cell(const std::string& text) {
    std::string cell = text;
    // A cell starting with =, +, - or @ gets a leading apostrophe so spreadsheets do not read it
    // as a formula.
    if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@')) cell = "'" + cell;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    // Doubles each quote inside the cell: a"b,c becomes "a""b,c".
    for (char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string RunHistory::csv(const std::string& id) const {
    Json run = get(id);
    // Lines end in CRLF; a null exit status leaves its cell empty.
    std::string out = "server,host,port,state,exit_status,duration_ms,error,stdout,stderr\r\n";
    for (const auto& h : run["hosts"]) {
        out += csv_cell(h["name"]) + "," + csv_cell(h["host"]) + "," + std::to_string(h["port"].get<int>()) + "," +
               csv_cell(h["state"]) + "," +
               (h["exitStatus"].is_null() ? "" : std::to_string(h["exitStatus"].get<int>())) + "," +
               std::to_string(h["durationMs"].get<std::int64_t>()) + "," + csv_cell(h["error"]) + "," +
               csv_cell(h["stdout"]) + "," + csv_cell(h["stderr"]) + "\r\n";
    }
    return out;
}

// No existence check: an unknown id deletes nothing and throws nothing.
void RunHistory::remove(const std::string& id) const { pool_->execute("DELETE FROM worker_history WHERE id = ?", id); }

std::int64_t RunHistory::limit_mib() const {
    auto row = pool_->query_optional("SELECT history_limit_mib FROM worker_settings WHERE id = 1");
    // With no settings row, kDefaultLimitMib applies.
    return row ? row->get<std::int64_t>("history_limit_mib") : kDefaultLimitMib;
}

void RunHistory::set_limit_mib(std::int64_t mib) const {
    // Values outside 1 to kMaxLimitMib are refused before anything is written.
    if (mib < 1 || mib > kMaxLimitMib)
        throw AppError::invalid_input("The history may keep from 1 to " + std::to_string(kMaxLimitMib) + " MiB");
    pool_->execute(
        "INSERT INTO worker_settings (id, history_limit_mib) VALUES (1, ?) "
        "ON CONFLICT (id) DO UPDATE SET history_limit_mib = excluded.history_limit_mib",
        mib);
    // Pruning right away makes a lowered limit take effect at once, not at the next save.
    prune();
}

}  // namespace k5::worker
