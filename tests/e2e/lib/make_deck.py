"""Writes a deck package in the flashcard program's older format (schema 11, zipped).

Reads the deck as JSON on standard input:
  {"decks": {"10": "Name"}, "types": {"20": {"name": "Basic", "fields": ["Front", "Back"]}},
   "notes": [{"type": 20, "deck": 10, "fields": ["a", "b"], "reviews": [[ms, ease, kind]], "suspended": false}]}
and writes the package to the path given as the only argument.
"""
import json
import os
import sqlite3
import sys
import tempfile
import zipfile

SCHEMA = """
CREATE TABLE col (id integer PRIMARY KEY, crt integer NOT NULL, mod integer NOT NULL, scm integer NOT NULL,
    ver integer NOT NULL, dty integer NOT NULL, usn integer NOT NULL, ls integer NOT NULL, conf text NOT NULL,
    models text NOT NULL, decks text NOT NULL, dconf text NOT NULL, tags text NOT NULL);
CREATE TABLE notes (id integer PRIMARY KEY, guid text NOT NULL, mid integer NOT NULL, mod integer NOT NULL,
    usn integer NOT NULL, tags text NOT NULL, flds text NOT NULL, sfld integer NOT NULL, csum integer NOT NULL,
    flags integer NOT NULL, data text NOT NULL);
CREATE TABLE cards (id integer PRIMARY KEY, nid integer NOT NULL, did integer NOT NULL, ord integer NOT NULL,
    mod integer NOT NULL, usn integer NOT NULL, type integer NOT NULL, queue integer NOT NULL, due integer NOT NULL,
    ivl integer NOT NULL, factor integer NOT NULL, reps integer NOT NULL, lapses integer NOT NULL,
    left integer NOT NULL, odue integer NOT NULL, odid integer NOT NULL, flags integer NOT NULL, data text NOT NULL);
CREATE TABLE revlog (id integer PRIMARY KEY, cid integer NOT NULL, usn integer NOT NULL, ease integer NOT NULL,
    ivl integer NOT NULL, lastIvl integer NOT NULL, factor integer NOT NULL, time integer NOT NULL,
    type integer NOT NULL);
CREATE TABLE graves (usn integer NOT NULL, oid integer NOT NULL, type integer NOT NULL);
CREATE INDEX ix_cards_nid ON cards (nid);
CREATE INDEX ix_revlog_cid ON revlog (cid);
"""


def main():
    deck = json.load(sys.stdin)
    decks = {key: {"id": int(key), "name": name, "dyn": 0} for key, name in deck["decks"].items()}
    models = {
        key: {"id": int(key), "name": t["name"], "type": 0,
              "flds": [{"name": name, "ord": i} for i, name in enumerate(t["fields"])]}
        for key, t in deck["types"].items()
    }
    with tempfile.TemporaryDirectory() as folder:
        collection = os.path.join(folder, "collection.anki21")
        db = sqlite3.connect(collection)
        db.executescript(SCHEMA)
        db.execute("INSERT INTO col VALUES (1, 1600000000, 1600000000000, 1600000000000, 11, 0, 0, 0, '{}', ?, ?, '{}', '{}')",
                   (json.dumps(models), json.dumps(decks)))
        for number, note in enumerate(deck["notes"], start=1):
            db.execute("INSERT INTO notes VALUES (?, ?, ?, 0, 0, '', ?, 0, 0, 0, '')",
                       (number, f"g{number}", note["type"], "\x1f".join(note["fields"])))
            queue = -1 if note.get("suspended") else 2
            db.execute("INSERT INTO cards VALUES (?, ?, ?, 0, 0, 0, 2, ?, 0, 1, 2500, 1, 0, 0, 0, 0, 0, '')",
                       (number, number, note["deck"], queue))
            for at_ms, ease, kind in note.get("reviews", []):
                db.execute("INSERT INTO revlog VALUES (?, ?, 0, ?, 1, 0, 2500, 6000, ?)", (at_ms, number, ease, kind))
        db.commit()
        db.close()
        with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as package:
            package.write(collection, "collection.anki21")
            package.writestr("media", "{}")


if __name__ == "__main__":
    main()
