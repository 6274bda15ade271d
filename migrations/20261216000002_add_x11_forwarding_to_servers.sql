-- Whether a server's X11 clients may show their windows on the local display: off, untrusted (the X
-- SECURITY extension's limits) or trusted. Every server starts off.
ALTER TABLE servers ADD COLUMN x11_forwarding TEXT NOT NULL DEFAULT 'off'
    CHECK (x11_forwarding IN ('off', 'untrusted', 'trusted'));
