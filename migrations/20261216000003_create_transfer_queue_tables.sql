-- The profile's transfer queue and its history. What an entry copies from and to, and its error text, are
-- in `record`, encrypted; `state` is kept beside it in clear for clearing the history.
CREATE TABLE IF NOT EXISTS transfer_queue (
    id TEXT PRIMARY KEY,
    position INTEGER NOT NULL,
    state TEXT NOT NULL,
    record TEXT NOT NULL,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
-- How the queue runs: the row with the empty server id holds how many transfers run at once; a server's
-- row its speed limit in bytes per second (0: none).
CREATE TABLE IF NOT EXISTS transfer_settings (
    server_id TEXT PRIMARY KEY,
    max_running INTEGER NOT NULL DEFAULT 0,
    bytes_per_second INTEGER NOT NULL DEFAULT 0
);
