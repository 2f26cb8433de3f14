#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "db/sqlite.hpp"
#include "sync/change.hpp"

namespace quillory::db {

// The word book's side of keeping in step through a folder.
//
// Every write to what is kept in step is noted by triggers of ours in an outbox while keeping in
// step is on (and not while another computer's changes are being applied: a one-row table says
// which, so that any program writing the book is noted alike). Taking the pending changes turns
// those notes into stamped changes and remembers each field's winning stamp in a register;
// applying another computer's changes merges them into the registers and writes the book from
// them. Words, topics and grades carry an identity that is the same on every computer.
//
// Kinds and fields (every field optional in a change; a change sets each field it carries at its
// stamp, and the later stamp wins field by field):
//   "topic"  id "t" + 32 hex digits, made from the topic's name when it was made (so one name made
//            on two computers is one topic)
//            "name": text, "active": bool, "language": text or null, "deleted": true
//   "word"   id "w" + 32 hex digits, made from its topic's name, the word and the meaning when it
//            was added (so the same word added twice in one topic is one word)
//            "topic": a topic's id, "word": text, "meaning": text, "created_at": text,
//            "known": bool, "deleted": true
//   "grade"  id "<computer id>:<number>", one grade, never changed once made
//            "word": a word's id, "grade": 1..4, "graded_at": "YYYY-MM-DD HH:MM:SS", "day": integer
//   "undo"   id the grade's id; no fields: that one grade is taken back everywhere
//   "preferences"  id "learner"
//            "retention": number, "spaced": bool, "quiz": bool, "relearning_steps": [integers],
//            "weights": [numbers] or null (the defaults), "weights_reviews": integer
//
// A "deleted" field is a tombstone: a word or topic is gone while its tombstone's stamp is later
// than every other field's; an edit made after the delete brings it back, with its grades.
// Topics going by one name are one topic in the book (switched and spoken as the latest writer
// among them says). A word is in the book while it lives and its topic does; one whose topic is
// gone, or not yet known, is kept aside and comes back with it. A word's memory is the replay of
// its grades not taken back, ordered by learning day, time, computer and number, through the
// model with the weights and retention in use; a change of either replays every word.

// Made after every other table, as its triggers watch theirs.
Result<void> create_sync_tables(Connection& connection);

// This computer's own: never kept in step, never in a change.
struct SyncSettings {
    std::optional<std::string> folder;
    std::string computer_id;
    std::string computer_name;
};

Result<SyncSettings> sync_settings(Connection& connection);
// A null folder stops keeping in step (the book and the registers stay); a null name keeps the
// one set before, or `default_name` when none was. `machine_key` names this computer and this
// book (the machine's id and the book's path): a book that finds another key than its own, a
// copied data folder, takes a new computer id. Turning keeping in step on from off records the
// whole book as changes, so that every other computer gets all of it.
Result<SyncSettings> set_sync_settings(Connection& connection, std::optional<std::string> folder,
                                       std::optional<std::string> computer_name, const std::string& default_name,
                                       const std::string& machine_key);

// What a start asks before keeping in step goes on: a book that finds another `machine_key` than
// its own (a data folder copied to another place or machine) takes a new computer id there and
// then, so that two books never write as one computer. Nothing changes for a book never set.
Result<SyncSettings> confirm_computer(Connection& connection, const std::string& machine_key);

struct PendingChanges {
    sync::Changes changes;
    // What to hand mark_changes_written once they are safely written.
    std::int64_t up_to = 0;
};
// Up to `limit` of this computer's changes not yet written, oldest first, each stamped by this
// computer's clock (read with `wall_now_ms` as the wall time).
Result<PendingChanges> take_pending_changes(Connection& connection, std::size_t limit, std::int64_t wall_now_ms);
Result<void> mark_changes_written(Connection& connection, std::int64_t up_to);

struct ApplyOutcome {
    bool words_changed = false;
    bool settings_changed = false;
    // Changes left out as unreadable: an unknown kind, a field missing or of the wrong type, a
    // text over the book's bounds, an identity the book does not know of.
    std::size_t skipped = 0;
};
// Merges another computer's changes in one transaction. The result depends only on the set of
// changes ever applied, not on their order nor on how often each came.
Result<ApplyOutcome> apply_changes(Connection& connection, const sync::Changes& changes, std::int64_t wall_now_ms);

// A merge reads and writes pages all over the book; between its batches the page cache it
// grew is kept while `merging` (so that each batch does not read them anew), and given back after.
Result<void> keep_merge_cache(Connection& connection, bool merging);

// This computer's changes that still win, its grades and its undos: what replaces its change files.
Result<sync::Changes> own_snapshot(Connection& connection);

// What of keeping in step belongs to this computer rather than to one state of its book: read
// from the book a restore sets aside, and carried into the backup put in its place.
struct SyncCarry {
    std::optional<SyncSettings> settings;
    std::string machine_key;
    sync::Stamp clock;
};
// Nothing when the book cannot say (a damaged one, say).
std::optional<SyncCarry> sync_carry(Connection& connection);
// A restored book goes on with this computer's folder and name, under a new computer id (its own
// old stamps may have been given out again since the backup was made, with other contents),
// and with a clock no earlier than either book's. Its own changes since the backup come back
// from the old id's files as any other computer's would: keeping in step never loses what was
// sent, so a restore takes back only what never left this computer.
Result<void> carry_sync(Connection& restored, const std::optional<SyncCarry>& carried);

}  // namespace quillory::db
