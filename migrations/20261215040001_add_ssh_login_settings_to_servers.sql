-- How an SSH server logs in and is reached: two more kinds of authentication ('agent', 'keyFile'), the key
-- file's path and its remembered passphrase (sealed like every secret), agent forwarding (off), the
-- keep-alive interval in seconds (0 = off) and the saved server it is reached through. The wider check on
-- auth_type needs the table built anew; every row and column is carried over as it is.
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
    protocol TEXT NOT NULL DEFAULT 'ssh' CHECK (protocol IN ('ssh', 'ftp', 'ftps')),
    use_passive_mode INTEGER DEFAULT 1,
    key_path TEXT,
    encrypted_key_passphrase BLOB,
    agent_forwarding INTEGER NOT NULL DEFAULT 0,
    keep_alive_interval INTEGER NOT NULL DEFAULT 30 CHECK (keep_alive_interval BETWEEN 0 AND 86400),
    jump_server_id TEXT,
    FOREIGN KEY (folder_id) REFERENCES folders(id) ON DELETE SET NULL
);

INSERT INTO servers_next (id, name, host, port, username, auth_type, encrypted_password, encrypted_private_key,
                          folder_id, created_at, updated_at, protocol, use_passive_mode)
SELECT id, name, host, port, username, auth_type, encrypted_password, encrypted_private_key,
       folder_id, created_at, updated_at, protocol, use_passive_mode
FROM servers;

DROP TABLE servers;
ALTER TABLE servers_next RENAME TO servers;

CREATE INDEX IF NOT EXISTS idx_servers_folder_id ON servers(folder_id);
CREATE INDEX IF NOT EXISTS idx_servers_name ON servers(name);
CREATE INDEX IF NOT EXISTS idx_servers_protocol ON servers(protocol);
