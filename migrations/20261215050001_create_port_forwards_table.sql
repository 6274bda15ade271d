CREATE TABLE IF NOT EXISTS port_forwards (
    id TEXT PRIMARY KEY,
    server_id TEXT NOT NULL,
    name TEXT NOT NULL,
    type TEXT NOT NULL,
    local_port INTEGER NOT NULL,
    remote_host TEXT NOT NULL,
    remote_port INTEGER NOT NULL,
    auto_start BOOLEAN NOT NULL DEFAULT 0,
    auto_reconnect BOOLEAN NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_port_forwards_server_id ON port_forwards(server_id);
