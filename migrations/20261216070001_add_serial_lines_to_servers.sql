-- Serial lines are servers of the inventory too: the protocol check gains 'serial', and such a server keeps
-- its line's settings (device, speed, framing, flow control, Enter) as one JSON record in serial_settings,
-- which only a serial line has. Widening a check needs the table built anew; every row and column is carried
-- over as it is. Dropping the old table would take each server's command history with it (the cascade runs
-- even for a drop), so the history is set aside and put back.
CREATE TEMP TABLE kept_command_history AS SELECT id, server_id, command FROM command_history;

CREATE TABLE servers_next (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    host TEXT NOT NULL,
    port INTEGER NOT NULL,
    username TEXT NOT NULL,
    auth_type TEXT NOT NULL CHECK (auth_type IN ('password', 'privateKey', 'agent', 'keyFile')),
    encrypted_password BLOB,
    encrypted_private_key BLOB,
    folder_id TEXT,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    protocol TEXT NOT NULL DEFAULT 'ssh' CHECK (protocol IN ('ssh', 'ftp', 'ftps', 'telnet', 'serial')),
    use_passive_mode INTEGER DEFAULT 1,
    key_path TEXT,
    encrypted_key_passphrase BLOB,
    agent_forwarding INTEGER NOT NULL DEFAULT 0,
    keep_alive_interval INTEGER NOT NULL DEFAULT 30 CHECK (keep_alive_interval BETWEEN 0 AND 86400),
    jump_server_id TEXT,
    x11_forwarding TEXT NOT NULL DEFAULT 'off' CHECK (x11_forwarding IN ('off', 'untrusted', 'trusted')),
    color TEXT,
    label TEXT,
    terminal_scheme TEXT,
    serial_settings TEXT CHECK (serial_settings IS NULL OR json_valid(serial_settings)),
    CHECK ((protocol = 'serial') = (serial_settings IS NOT NULL)),
    FOREIGN KEY (folder_id) REFERENCES folders(id) ON DELETE SET NULL
);

INSERT INTO servers_next (id, name, host, port, username, auth_type, encrypted_password, encrypted_private_key,
                          folder_id, created_at, updated_at, protocol, use_passive_mode, key_path,
                          encrypted_key_passphrase, agent_forwarding, keep_alive_interval, jump_server_id,
                          x11_forwarding, color, label, terminal_scheme)
SELECT id, name, host, port, username, auth_type, encrypted_password, encrypted_private_key,
       folder_id, created_at, updated_at, protocol, use_passive_mode, key_path,
       encrypted_key_passphrase, agent_forwarding, keep_alive_interval, jump_server_id,
       x11_forwarding, color, label, terminal_scheme
FROM servers;

DROP TABLE servers;
ALTER TABLE servers_next RENAME TO servers;

CREATE INDEX IF NOT EXISTS idx_servers_folder_id ON servers(folder_id);
CREATE INDEX IF NOT EXISTS idx_servers_name ON servers(name);
CREATE INDEX IF NOT EXISTS idx_servers_protocol ON servers(protocol);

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

INSERT INTO command_history (id, server_id, command) SELECT id, server_id, command FROM kept_command_history;
DROP TABLE kept_command_history;
