-- Commands typed in a server's terminals, offered again as the user types. Only kept while the user has
-- turned the history on; a command line may hold a secret, so its text is stored encrypted. The history
-- stays on this machine: it is not among the records the profile's sync sends.
CREATE TABLE IF NOT EXISTS command_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id TEXT NOT NULL,
    command BLOB NOT NULL,
    FOREIGN KEY (server_id) REFERENCES servers(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_command_history_server_id ON command_history (server_id);

CREATE TABLE IF NOT EXISTS command_history_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    enabled BOOLEAN NOT NULL DEFAULT 0,
    per_server INTEGER NOT NULL DEFAULT 500
);
