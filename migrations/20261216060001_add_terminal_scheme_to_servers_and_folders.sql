-- The colour scheme a server's terminals are drawn with, by name ("Dracula", or one the user imported); a
-- server without one takes its folder's, or the nearest parent folder's, else the default. Existing rows have none.
ALTER TABLE servers ADD COLUMN terminal_scheme TEXT;
ALTER TABLE folders ADD COLUMN terminal_scheme TEXT;
