-- The batches of a device taken in past one of its batches still missing, as JSON [[seq, wall, counter]...];
-- none while nothing is missing. Older builds read the progress without it.
ALTER TABLE sync_progress ADD COLUMN ahead TEXT;
