-- Two kinds of records that travel with the profile's sync. The host keys the user trusted while this
-- profile was open, one row per host, port and key type (the id names all three, so two machines trusting
-- the same host write the same record); the app's known_hosts file stays what connections check. And the
-- page's preferences that are not about one machine, one row per preference, its value as JSON text.
CREATE TABLE IF NOT EXISTS trusted_host_keys (
    id TEXT PRIMARY KEY,
    host TEXT NOT NULL,
    port INTEGER NOT NULL,
    key_type TEXT NOT NULL,
    key_base64 TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS profile_preferences (
    id TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
