-- How terminal sessions are logged, per server; the row with the empty server id is the default for all.
CREATE TABLE IF NOT EXISTS session_log_settings (
    server_id TEXT PRIMARY KEY,
    enabled BOOLEAN NOT NULL DEFAULT 0,
    folder TEXT NOT NULL,
    name_template TEXT NOT NULL,
    raw BOOLEAN NOT NULL DEFAULT 0,
    timestamps BOOLEAN NOT NULL DEFAULT 0,
    max_bytes INTEGER NOT NULL DEFAULT 0,
    keep_files INTEGER NOT NULL DEFAULT 5
);
