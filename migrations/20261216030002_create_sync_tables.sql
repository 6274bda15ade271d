-- End-to-end encrypted sync of the profile between devices. This device's settings (the sync key and the
-- back-end's secret sealed like every secret), every version of every synced record with its hybrid logical
-- clock and device (the fields sealed too), how far each device's objects were taken in, the objects seen
-- or still to send, and the records changed locally since the last sync. Triggers note each change of a
-- synced table while capture is on (sync enabled, and not while remote changes are being written).
CREATE TABLE IF NOT EXISTS sync_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    enabled BOOLEAN NOT NULL DEFAULT 0,
    capture BOOLEAN NOT NULL DEFAULT 0,
    device_id TEXT,
    backend TEXT,
    encrypted_backend_secret BLOB,
    encrypted_sync_key BLOB,
    since_snapshot INTEGER NOT NULL DEFAULT 0,
    last_synced_at TEXT,
    last_error TEXT
);
INSERT OR IGNORE INTO sync_settings (id) VALUES (1);

CREATE TABLE IF NOT EXISTS sync_outbox (
    kind TEXT NOT NULL,
    record_id TEXT NOT NULL,
    PRIMARY KEY (kind, record_id)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS sync_versions (
    kind TEXT NOT NULL,
    record_id TEXT NOT NULL,
    wall INTEGER NOT NULL,
    counter INTEGER NOT NULL,
    device TEXT NOT NULL,
    deleted BOOLEAN NOT NULL,
    encrypted_version BLOB NOT NULL,
    PRIMARY KEY (kind, record_id, wall, counter, device)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS sync_progress (
    device TEXT PRIMARY KEY,
    seq INTEGER NOT NULL,
    wall INTEGER NOT NULL,
    counter INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS sync_objects (
    name TEXT PRIMARY KEY,
    state TEXT NOT NULL CHECK (state IN ('seen', 'own', 'pending')),
    position INTEGER NOT NULL DEFAULT 0,
    encrypted_batch BLOB
);

CREATE TRIGGER IF NOT EXISTS sync_capture_folders_insert AFTER INSERT ON folders
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('folders', NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_folders_update AFTER UPDATE ON folders
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('folders', NEW.id);
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('folders', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_folders_delete AFTER DELETE ON folders
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('folders', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_servers_insert AFTER INSERT ON servers
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('servers', NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_servers_update AFTER UPDATE ON servers
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('servers', NEW.id);
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('servers', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_servers_delete AFTER DELETE ON servers
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('servers', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_port_forwards_insert AFTER INSERT ON port_forwards
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('port_forwards', NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_port_forwards_update AFTER UPDATE ON port_forwards
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('port_forwards', NEW.id);
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('port_forwards', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_port_forwards_delete AFTER DELETE ON port_forwards
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('port_forwards', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_snippets_insert AFTER INSERT ON snippets
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('snippets', NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_snippets_update AFTER UPDATE ON snippets
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('snippets', NEW.id);
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('snippets', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_snippets_delete AFTER DELETE ON snippets
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('snippets', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_saved_layouts_insert AFTER INSERT ON saved_layouts
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('saved_layouts', NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_saved_layouts_update AFTER UPDATE ON saved_layouts
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('saved_layouts', NEW.id);
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('saved_layouts', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_saved_layouts_delete AFTER DELETE ON saved_layouts
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('saved_layouts', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_projects_insert AFTER INSERT ON vault_projects
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_projects', NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_projects_update AFTER UPDATE ON vault_projects
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_projects', NEW.id);
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_projects', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_projects_delete AFTER DELETE ON vault_projects
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_projects', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_notes_insert AFTER INSERT ON vault_notes
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_notes', NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_notes_update AFTER UPDATE ON vault_notes
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_notes', NEW.id);
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_notes', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_notes_delete AFTER DELETE ON vault_notes
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_notes', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_credentials_insert AFTER INSERT ON vault_credentials
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_credentials', NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_credentials_update AFTER UPDATE ON vault_credentials
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_credentials', NEW.id);
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_credentials', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_credentials_delete AFTER DELETE ON vault_credentials
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_credentials', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_ssh_records_insert AFTER INSERT ON vault_ssh_records
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_ssh_records', NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_ssh_records_update AFTER UPDATE ON vault_ssh_records
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_ssh_records', NEW.id);
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_ssh_records', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_ssh_records_delete AFTER DELETE ON vault_ssh_records
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_ssh_records', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_api_keys_insert AFTER INSERT ON vault_api_keys
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_api_keys', NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_api_keys_update AFTER UPDATE ON vault_api_keys
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_api_keys', NEW.id);
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_api_keys', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_api_keys_delete AFTER DELETE ON vault_api_keys
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_api_keys', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_commands_insert AFTER INSERT ON vault_commands
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_commands', NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_commands_update AFTER UPDATE ON vault_commands
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_commands', NEW.id);
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_commands', OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS sync_capture_vault_commands_delete AFTER DELETE ON vault_commands
WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1
BEGIN
    INSERT OR IGNORE INTO sync_outbox (kind, record_id) VALUES ('vault_commands', OLD.id);
END;
