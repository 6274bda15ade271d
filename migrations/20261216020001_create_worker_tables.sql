-- Worker-K5: runs saved as jobs, and the history of runs. What runs where (targets, command, environment
-- values) and what each host answered may hold secrets, so both are stored encrypted.
CREATE TABLE IF NOT EXISTS worker_jobs (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    request BLOB NOT NULL,
    schedule TEXT,
    last_run_at INTEGER,
    missed_runs INTEGER NOT NULL DEFAULT 0,
    last_missed_at INTEGER,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS worker_history (
    id TEXT PRIMARY KEY,
    job_id TEXT,
    label TEXT NOT NULL,
    started_at INTEGER NOT NULL,
    finished_at INTEGER NOT NULL,
    summary TEXT NOT NULL,
    record BLOB NOT NULL,
    size INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_worker_history_started_at ON worker_history (started_at);

CREATE TABLE IF NOT EXISTS worker_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    history_limit_mib INTEGER NOT NULL DEFAULT 64
);
