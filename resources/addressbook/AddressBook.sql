-- The device's address book ("/var/mobile/Library/AddressBook/AddressBook.sqlitedb").
--
-- A person is a row of ABPerson; its record id is the row id, which the ROWID column names so that
-- "SELECT *" returns it. Single-valued properties are columns of ABPerson. Every multi-valued property is a
-- set of ABMultiValue rows of the person (record_id), one per value, in the order of their UID:
--   property    the property number (3 phones, 4 e-mails, 5 addresses, 21 dates, 22 instant messages,
--               23 URLs, 24 related names; 16 holds the person's own call ringtone and text tone)
--   identifier  the value's identifier, stable while the value exists (0, 1, 2 ... within the property)
--   label       the ROWID of the label's text in ABMultiValueLabel, or NULL for a value without a label
--   value       the text (dates: seconds since 1970 as text); NULL for a dictionary value, whose entries
--               are ABMultiValueEntry rows (parent_id = the value's UID, key = ROWID of ABMultiValueEntryKey)
-- Tone rows: property 16, identifier -1 (call ringtone) or -2 (text tone), label 1, value "itunes:<GUID>",
-- "system:<name>", "texttone:<name>" or "<default>".
-- Pictures: the full picture and its thumbnail, PNG or JPEG bytes, one row per person.

PRAGMA user_version = 1;

CREATE TABLE ABPerson (
    ROWID INTEGER PRIMARY KEY AUTOINCREMENT,
    First TEXT,
    Last TEXT,
    Middle TEXT,
    FirstPhonetic TEXT,
    MiddlePhonetic TEXT,
    LastPhonetic TEXT,
    Organization TEXT,
    Department TEXT,
    Note TEXT,
    Kind INTEGER,
    Birthday REAL,
    JobTitle TEXT,
    Nickname TEXT,
    Prefix TEXT,
    Suffix TEXT,
    CreationDate REAL,
    ModificationDate REAL
);

CREATE TABLE ABMultiValue (
    UID INTEGER PRIMARY KEY,
    record_id INTEGER,
    property INTEGER,
    identifier INTEGER,
    label INTEGER,
    value TEXT
);
CREATE INDEX ABMultiValueRecord ON ABMultiValue (record_id, property);

CREATE TABLE ABMultiValueLabel (value TEXT UNIQUE);

CREATE TABLE ABMultiValueEntry (parent_id INTEGER, key INTEGER, value TEXT, UNIQUE (parent_id, key));

CREATE TABLE ABMultiValueEntryKey (value TEXT UNIQUE);

CREATE TABLE ABFullSizeImage (record_id INTEGER PRIMARY KEY, data BLOB);

CREATE TABLE ABThumbnailImage (record_id INTEGER PRIMARY KEY, data BLOB);

-- The label numbers of the system's own labels; a label a person types is added after them.
INSERT INTO ABMultiValueLabel (ROWID, value) VALUES
    (1, '_$!<Mobile>!$_'),
    (2, 'iPhone'),
    (3, '_$!<Home>!$_'),
    (4, '_$!<Work>!$_'),
    (5, '_$!<Main>!$_'),
    (6, '_$!<HomeFAX>!$_'),
    (7, '_$!<WorkFAX>!$_'),
    (8, '_$!<Pager>!$_'),
    (9, '_$!<Other>!$_'),
    (10, '_$!<HomePage>!$_'),
    (11, '_$!<Anniversary>!$_');

INSERT INTO ABMultiValueEntryKey (ROWID, value) VALUES
    (1, 'Street'),
    (2, 'City'),
    (3, 'State'),
    (4, 'ZIP'),
    (5, 'Country'),
    (6, 'CountryCode'),
    (7, 'service'),
    (8, 'username');
