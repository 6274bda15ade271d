-- Changes made in an external editor are not synchronised until the user turns that on.
UPDATE editor_preferences SET auto_sync = 0 WHERE id = 1;
