-- A job's schedule can be paused without losing it: a job turned off runs only by hand.
ALTER TABLE worker_jobs ADD COLUMN enabled INTEGER NOT NULL DEFAULT 1;
