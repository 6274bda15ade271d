-- A colour ("#rrggbb") and a short label ("PROD") per server and per folder; a server without its own takes
-- its folder's, or the nearest parent folder's. Existing rows have none.
ALTER TABLE servers ADD COLUMN color TEXT;
ALTER TABLE servers ADD COLUMN label TEXT;
ALTER TABLE folders ADD COLUMN color TEXT;
ALTER TABLE folders ADD COLUMN label TEXT;
