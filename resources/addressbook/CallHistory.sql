-- The device's call log ("/var/wireless/Library/CallHistory/call_history.db"): one row per call, newest
-- last. id is the address-book record id of the other party, or -1 when the number belongs to nobody in
-- the address book; date is seconds since 1970, duration seconds; flags 4 an incoming call, 5 an outgoing
-- one.

PRAGMA user_version = 1;

CREATE TABLE call (
    ROWID INTEGER PRIMARY KEY AUTOINCREMENT,
    address TEXT,
    date INTEGER,
    duration INTEGER,
    flags INTEGER,
    id INTEGER
);
CREATE INDEX call_id ON call (id);
