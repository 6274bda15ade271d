/*
 * Stores each server's typed commands encrypted in the database, under settings kept in a single
 * row with id 1. settings_in serves both the pool and an open transaction, so add reads the
 * settings inside the same transaction that writes. Writes end in trim, which keeps the highest
 * ids, so ids must grow with insertion for newest to hold. list and add decrypt rows one at a time
 * and pass over any that fail.
 */
#include "inventory/command_history.hpp"

#include <algorithm>

#include "core/app_error.hpp"

namespace k5 {
namespace {

CommandHistorySettings settings_in(auto& db) {
    CommandHistorySettings s;
    // With no settings row yet the defaults apply: history off, 500 per server.
    if (auto row = db.query_optional("SELECT enabled, per_server FROM command_history_settings WHERE id = 1")) {
        s.enabled = row->template get<bool>("enabled");
        s.per_server = row->template get<std::int64_t>("per_server");
    }
    return s;
}

// Only the newest `keep` commands of the server stay.
void trim(db::Connection& tx, const std::string& server_id, std::int64_t keep) {
    // A server with 600 rows and keep 500 loses its 100 lowest ids.
    tx.execute(
        "DELETE FROM command_history WHERE server_id = ? AND id NOT IN "
        "(SELECT id FROM command_history WHERE server_id = ? ORDER BY id DESC LIMIT ?)",
        server_id, server_id, keep);
}

bool one_line(const std::string& command) {
    return std::none_of(command.begin(), command.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Every control byte, tab included, and DEL count against a single line; bytes from 0x80
        // up are allowed, so UTF-8 text passes.
        return u < 0x20 || u == 0x7f;
    });
}

}  // namespace

Json to_json(const CommandHistorySettings& s) { return {{"enabled", s.enabled}, {"perServer", s.per_server}}; }

CommandHistorySettings CommandHistory::settings() const { return settings_in(pool_); }

void CommandHistory::save_settings(const CommandHistorySettings& s) const {
    if (s.per_server < 1 || s.per_server > CommandHistorySettings::kMostPerServer)
        throw AppError::invalid_input("A server's history keeps 1 to 10000 commands");
    // After the new limit is stored, every server that has history is trimmed in the same
    // transaction, so lowering 500 to 100 drops each full server's 400 oldest commands at once.
    pool_.transaction([&](db::Connection& tx) {
        tx.execute(
            "INSERT INTO command_history_settings (id, enabled, per_server) VALUES (1, ?, ?) "
            "ON CONFLICT(id) DO UPDATE SET enabled = excluded.enabled, per_server = excluded.per_server",
            s.enabled, s.per_server);
        for (const db::Row& r : tx.query("SELECT DISTINCT server_id FROM command_history"))
            trim(tx, r.get<std::string>("server_id"), s.per_server);
    });
}

std::vector<std::string> CommandHistory::list(const std::string& server_id) const {
    std::vector<std::string> out;
    if (!settings().enabled) return out;
    for (const db::Row& r :
         pool_.query("SELECT command FROM command_history WHERE server_id = ? ORDER BY id DESC", server_id)) {
        try {
            // Only an AppError from decrypt skips the record; any other exception propagates out
            // of list.
            out.emplace_back(crypto::decrypt(crypto_, r.get<db::Blob>("command")).view());
        } catch (const AppError&) {
            // written under another key, or altered: not offered
        }
    }
    return out;
}

bool CommandHistory::add(const std::string& server_id, const std::string& command) const {
    if (command.empty() || command.size() > kLongestCommand || !one_line(command))
        throw AppError::invalid_input("A command to keep is one line of 1 to 4096 bytes");
    // Encryption runs before the transaction, so a failure there throws without touching the
    // database.
    const auto sealed = crypto::encrypt(crypto_, command);
    return pool_.transaction([&](db::Connection& tx) {
        const CommandHistorySettings s = settings_in(tx);
        // While off, nothing is written and the server is not even looked up, so an unknown id
        // returns false rather than NotFound.
        if (!s.enabled) return false;
        if (!tx.query_optional("SELECT 1 FROM servers WHERE id = ?", server_id))
            throw AppError::not_found("Server not found: " + server_id);
        // Equal texts seal differently, so the earlier copy is found by opening each.
        for (const db::Row& r : tx.query("SELECT id, command FROM command_history WHERE server_id = ?", server_id)) {
            try {
                if (crypto::decrypt(crypto_, r.get<db::Blob>("command")).view() != command) continue;
            } catch (const AppError&) {
                continue;
            }
            // Every earlier equal copy is deleted, so the row inserted below is the command's only
            // one and the newest.
            tx.execute("DELETE FROM command_history WHERE id = ?", r.get<std::int64_t>("id"));
        }
        tx.execute("INSERT INTO command_history (server_id, command) VALUES (?, ?)", server_id,
                   std::span<const std::uint8_t>(sealed));
        // Trimming after the insert keeps at most per_server rows, the new one included.
        trim(tx, server_id, s.per_server);
        return true;
    });
}

void CommandHistory::clear(const std::optional<std::string>& server_id) const {
    // Each branch is a single statement, run without an explicit transaction.
    if (server_id)
        pool_.execute("DELETE FROM command_history WHERE server_id = ?", *server_id);
    else
        pool_.execute("DELETE FROM command_history");
}

}  // namespace k5
