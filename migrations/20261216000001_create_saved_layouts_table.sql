-- Pane layouts saved by name; the layout names servers and folders, so it is stored encrypted.
CREATE TABLE IF NOT EXISTS saved_layouts (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    layout TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
