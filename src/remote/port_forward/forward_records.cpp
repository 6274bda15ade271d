/*
 * Reads and writes forward definitions in the port_forwards table through the pool, one row per
 * forward keyed by id. load_all fills only the saved fields of each PortForward, leaving status,
 * byte count and error at their defaults. insert, update and remove each run one parameterised
 * statement. update never touches id, server_id or created_at, and update or remove on an unknown
 * id matches no row.
 */
#include "remote/port_forward/forward_records.hpp"

namespace k5::forward_records {

// Creation order, not row order: a sync inserts rows in its own order on the other machine.
std::vector<PortForward> load_all(db::Pool& pool) {
    std::vector<PortForward> out;
    // rowid breaks ties between rows with the same created_at, so the order is stable across
    // loads.
    for (const db::Row& r : pool.query("SELECT * FROM port_forwards ORDER BY created_at, rowid")) {
        PortForward f;
        f.id = r.get<std::string>("id");
        f.server_id = r.get<std::string>("server_id");
        f.input.name = r.get<std::string>("name");
        f.input.type = r.get<std::string>("type");
        // Ports are read back as 64-bit integers and cast to the 16-bit fields that insert and
        // update write.
        f.input.local_port = static_cast<std::uint16_t>(r.get<std::int64_t>("local_port"));
        f.input.remote_host = r.get<std::string>("remote_host");
        f.input.remote_port = static_cast<std::uint16_t>(r.get<std::int64_t>("remote_port"));
        f.input.auto_start = r.get<bool>("auto_start");
        f.input.auto_reconnect = r.get<bool>("auto_reconnect");
        f.created_at = r.get<std::string>("created_at");
        out.push_back(std::move(f));
    }
    return out;
}

void insert(db::Pool& pool, const PortForward& f) {
    const PortForwardInput& in = f.input;
    pool.execute(
        "INSERT INTO port_forwards (id, server_id, name, type, local_port, remote_host, remote_port, auto_start, "
        "auto_reconnect, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        f.id, f.server_id, in.name, in.type, in.local_port, in.remote_host, in.remote_port, in.auto_start,
        in.auto_reconnect, f.created_at);
}

void update(db::Pool& pool, const std::string& forward_id, const PortForwardInput& in) {
    pool.execute(
        "UPDATE port_forwards SET name = ?, type = ?, local_port = ?, remote_host = ?, remote_port = ?, "
        "auto_start = ?, auto_reconnect = ? WHERE id = ?",
        in.name, in.type, in.local_port, in.remote_host, in.remote_port, in.auto_start, in.auto_reconnect, forward_id);
}

void remove(db::Pool& pool, const std::string& forward_id) {
    pool.execute("DELETE FROM port_forwards WHERE id = ?", forward_id);
}

}  // namespace k5::forward_records
