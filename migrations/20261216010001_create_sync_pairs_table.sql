-- Saved folder synchronisations; a pair names servers and paths, so it is stored encrypted.
CREATE TABLE IF NOT EXISTS sync_pairs (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    pair TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
