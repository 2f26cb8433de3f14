#include "commands/deck_commands.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/desktop.hpp"
#include "core/json_writer.hpp"
#include "core/text_bounds.hpp"
#include "core/unicode_text.hpp"
#include "core/utf8.hpp"
#include "db/deck_imports.hpp"
#include "db/learning.hpp"
#include "db/memory_weights.hpp"
#include "db/word_lists.hpp"
#include "db/word_store.hpp"
#include "decks/collection.hpp"
#include "decks/deck_archive.hpp"
#include "decks/field_text.hpp"
#include "decks/history.hpp"
#include "platform/local_time.hpp"

namespace quillory {

// The deck names to import.
struct DeckNames {
    std::vector<std::string> names;
};

// Which field of a note type is the word and which the meaning, by index.
struct FieldChoice {
    // These defaults serve a note type the page made no choice for: its first field is the word,
    // its second the meaning.
    std::int64_t word = 0;
    std::int64_t meaning = 1;
};
struct FieldChoices {
    // Keyed by note type name. A type missing here is no error: the import falls back to a default
    // FieldChoice.
    std::map<std::string, FieldChoice, std::less<>> by_type;
};

// The first element that is not a string refuses the whole list. An empty array is valid and
// chooses no deck, whereas leaving the argument out chooses them all.
template <>
struct JsonReader<DeckNames> {
    static Result<DeckNames> read(const ArgValue& arg) {
        if (!arg.json.is_array()) return unexpected(arg.json, "an array of deck names");
        DeckNames decks;
        for (const Json& name : arg.json) {
            if (!name.is_string()) return unexpected(name, "a deck name");
            decks.names.push_back(name.get<std::string>());
        }
        return decks;
    }
};

// Reads an object such as {"Basic": {"word": 0, "meaning": 2}}. Both keys are required for each
// type named, so a half-made choice is refused rather than filled in from the defaults.
template <>
struct JsonReader<FieldChoices> {
    static Result<FieldChoices> read(const ArgValue& arg) {
        if (!arg.json.is_object()) return unexpected(arg.json, "an object of note types");
        FieldChoices choices;
        for (const auto& [type, choice] : arg.json.items()) {
            if (!choice.is_object()) return unexpected(choice, R"(an object {"word": index, "meaning": index})");
            FieldChoice read;
            // Each key is paired with the address of the member it fills, so one loop body checks
            // both alike.
            for (auto [key, place] : {std::pair{"word", &read.word}, std::pair{"meaning", &read.meaning}}) {
                const auto found = choice.find(key);
                if (found == choice.end()) return fail(std::string("missing key ") + key + " for note type " + type);
                auto index = JsonReader<std::int64_t>::read(ArgValue{*found, {}});
                if (!index) return std::move(index).take_error();
                // map_note checks an index only against the upper end before casting it to an
                // unsigned type, so a negative one has to be stopped here. One that is too large
                // passes and reads as an empty field.
                if (*index < 0) return fail(std::string("a field index cannot be negative: ") + key);
                *place = *index;
            }
            choices.by_type[type] = read;
        }
        return choices;
    }
};

namespace commands {
namespace {

constexpr std::size_t preview_size = 20;
// Words of each note type in its own preview: enough to see that a field choice is wrong.
constexpr std::size_t type_preview_size = 3;
constexpr std::size_t batch_size = 2048;
constexpr std::size_t batch_grades_size = 32768;
constexpr std::size_t sample_characters = 120;
constexpr const char* cancelled_text = decks::cancelled;
constexpr const char* busy_text = "Another deck is being imported";
constexpr const char* progress_event = "deck-import-progress";

// One import at a time: its take-back removes whatever unfinished batches there are.
struct DeckImports {
    std::atomic<bool> running{false};
    // Set by the cancel command while the import runs as a task, hence atomic. The import only
    // polls it, so it stops at its next check, not at once.
    std::atomic<bool> cancel{false};
};

// Claims the single import slot for its own lifetime, so every return from import_deck frees it.
// The caller must ask owns() before doing any work.
class RunningImport {
public:
    explicit RunningImport(DeckImports& imports) : imports_(imports) {
        bool idle = false;
        // The exchange tests and sets in one step, so of two imports starting together exactly one
        // gets the slot.
        owns_ = imports_.running.compare_exchange_strong(idle, true);
        // Cleared only by the winner: a refused second call would otherwise wipe out a cancel
        // meant for the import under way.
        if (owns_) imports_.cancel = false;
    }
    RunningImport(const RunningImport&) = delete;
    RunningImport& operator=(const RunningImport&) = delete;
    ~RunningImport() {
        // A refused instance leaves the flag alone, as it belongs to the import still running.
        if (owns_) imports_.running = false;
    }
    [[nodiscard]] bool owns() const { return owns_; }

private:
    DeckImports& imports_;
    bool owns_ = false;
};

// While a deck's rows move into the book, the book's page cache grows with the deck (half its
// inflated size, from SQLite's usual 2 MiB up to 64 MiB) and goes back to what it was after:
// the words, the memories and the grades of a deck reach the book's indexes in no order of
// theirs, and a cache of a fixed size would make each thousand rows cost more than the last.
class BookCacheForDeck {
public:
    BookCacheForDeck(db::Connection& connection, std::uintmax_t deck_bytes) : connection_(connection) {
        constexpr std::uintmax_t least_kib = 2000;
        constexpr std::uintmax_t most_kib = 64 * 1024;
        const std::uintmax_t kib = std::clamp<std::uintmax_t>(deck_bytes / 2048, least_kib, most_kib);
        auto asked = connection_.prepare("PRAGMA cache_size");
        if (!asked) return;
        auto size = db::first_integer(*asked);
        if (!size || !*size) return;
        was_ = **size;
        changed_ = static_cast<bool>(connection_.execute_batch(("PRAGMA cache_size = -" + std::to_string(kib)).c_str()));
    }
    BookCacheForDeck(const BookCacheForDeck&) = delete;
    BookCacheForDeck& operator=(const BookCacheForDeck&) = delete;
    ~BookCacheForDeck() {
        if (changed_) static_cast<void>(connection_.execute_batch(("PRAGMA cache_size = " + std::to_string(was_)).c_str()));
    }

private:
    db::Connection& connection_;
    std::int64_t was_ = 0;
    bool changed_ = false;
};

// What an import leaves on the disk: the deck's private copy and its staged rows, hundreds of
// MiB for a large deck, whose removal takes tens of milliseconds that no answer (a cancel's
// above all) need wait for. So when the import ends they go to the pool: the copy closed first
// (Windows removes no open file), then the staged rows, then their folder.
class DeckFilesAway {
public:
    DeckFilesAway(Desktop& desktop, decks::PrivateFolder& folder, std::optional<decks::Collection>& collection,
                  std::optional<db::StagedImport>& staged)
        : desktop_(desktop), folder_(folder), collection_(collection), staged_(staged) {}
    DeckFilesAway(const DeckFilesAway&) = delete;
    DeckFilesAway& operator=(const DeckFilesAway&) = delete;
    ~DeckFilesAway() {
        collection_.reset();
        auto files = std::make_shared<Files>(std::move(folder_), std::move(staged_));
        desktop_.spawn(Work::Local, [files]() mutable { files.reset(); });
    }

private:
    struct Files {
        Files(decks::PrivateFolder f, std::optional<db::StagedImport> s) : folder(std::move(f)), staged(std::move(s)) {}
        // Dropped in the reverse order: the staged rows, then the folder that holds them.
        decks::PrivateFolder folder;
        std::optional<db::StagedImport> staged;
    };
    Desktop& desktop_;
    decks::PrivateFolder& folder_;
    std::optional<decks::Collection>& collection_;
    std::optional<db::StagedImport>& staged_;
};

struct MappedNote {
    std::string word;
    std::string meaning;
    // A field chosen was too long to clean: the note is skipped.
    bool over_bound = false;
};

// How every field of an import is made text.
struct FieldReading {
    decks::Readings readings = decks::Readings::after;
    const std::atomic<bool>* cancel = nullptr;
};

// The note's word and meaning by the chosen fields: a cloze note's word is its lowest
// deletion's answer, its meaning the text around it, then the meaning field when that is
// another field. Both are in NFC, as every text the book stores.
MappedNote map_note(const decks::Note& note, const FieldChoice& choice, const FieldReading& reading) {
    const auto fields = decks::split_fields(note.fields);
    const auto field = [&](std::int64_t index) {
        return index < static_cast<std::int64_t>(fields.size()) ? fields[static_cast<std::size_t>(index)] : std::string_view();
    };
    MappedNote mapped;
    // Looked at before a byte is cleaned: a field of megabytes costs nothing.
    if (field(choice.word).size() > decks::most_field_bytes || field(choice.meaning).size() > decks::most_field_bytes) {
        mapped.over_bound = true;
        return mapped;
    }
    if (note.type->cloze) {
        auto cloze = decks::cloze_text(field(choice.word), reading.readings, reading.cancel);
        mapped.word = std::move(cloze.word);
        mapped.meaning = std::move(cloze.meaning);
        if (choice.meaning != choice.word) {
            const std::string extra = decks::field_text(field(choice.meaning), reading.readings, reading.cancel);
            if (!extra.empty()) mapped.meaning.append(mapped.meaning.empty() ? "" : "\n").append(extra);
        }
    } else {
        mapped.word = decks::field_text(field(choice.word), reading.readings, reading.cancel);
        mapped.meaning = decks::field_text(field(choice.meaning), reading.readings, reading.cancel);
    }
    mapped.word = to_nfc(mapped.word);
    mapped.meaning = to_nfc(mapped.meaning);
    return mapped;
}

// A field as the field chooser shows it: its text, a cloze's with every answer in place.
std::string sample_text(const decks::NoteType& type, std::string_view raw, const FieldReading& reading) {
    if (raw.size() > decks::most_field_bytes) return {};
    std::string text = type.cloze ? decks::cloze_text(raw, reading.readings, reading.cancel).text
                                  : decks::field_text(raw, reading.readings, reading.cancel);
    return clipped_text(to_nfc(text), sample_characters);
}

// One review with an ease from 1 to 4 and a type other than 4 is enough. A note without any such
// review is imported with no memory and no grades, and its reviews are never replayed.
bool counts_as_history(const decks::Note& note) {
    return std::any_of(note.reviews.begin(), note.reviews.end(),
                       [](const decks::Review& r) { return r.ease >= 1 && r.ease <= 4 && r.type != 4; });
}

// "present" counts the words the book had; "repeated" those that came earlier in the package.
struct DeckCounts {
    std::int64_t notes = 0;
    std::int64_t with_history = 0;
    std::int64_t present = 0;
    std::int64_t repeated = 0;
};

// A note type as the dialog shows it: its first note's fields, how many notes it has, and the
// first few words it gives with the fields chosen.
struct Sample {
    const decks::NoteType* type = nullptr;
    std::vector<std::string> texts;
    std::int64_t notes = 0;
    std::vector<db::NewWord> preview;
};

std::string dry_run_answer(const std::map<std::string, DeckCounts>& decks, const std::vector<Sample>& samples,
                           const std::vector<db::NewWord>& preview) {
    JsonWriter out;
    out.raw(R"({"decks":[)");
    bool first = true;
    for (const auto& [name, counts] : decks) {
        out.raw(first ? R"({"name":)" : R"(,{"name":)");
        first = false;
        out.string(name);
        out.raw(R"(,"notes":)");
        out.integer(counts.notes);
        out.raw(R"(,"withHistory":)");
        out.integer(counts.with_history);
        out.raw(R"(,"present":)");
        out.integer(counts.present);
        out.raw(R"(,"repeated":)");
        out.integer(counts.repeated);
        out.raw("}");
    }
    out.raw(R"(],"noteTypes":[)");
    for (std::size_t i = 0; i < samples.size(); ++i) {
        out.raw(i == 0 ? R"({"name":)" : R"(,{"name":)");
        out.string(samples[i].type->name);
        out.raw(R"(,"fields":[)");
        for (std::size_t f = 0; f < samples[i].type->fields.size(); ++f) {
            if (f > 0) out.raw(",");
            out.string(samples[i].type->fields[f]);
        }
        out.raw(R"(],"sample":[)");
        for (std::size_t f = 0; f < samples[i].texts.size(); ++f) {
            if (f > 0) out.raw(",");
            out.string(samples[i].texts[f]);
        }
        out.raw(R"(],"notes":)");
        out.integer(samples[i].notes);
        out.raw(R"(,"preview":[)");
        for (std::size_t w = 0; w < samples[i].preview.size(); ++w) {
            if (w > 0) out.raw(",");
            write_json(out, samples[i].preview[w]);
        }
        out.raw("]}");
    }
    out.raw(R"(],"preview":[)");
    for (std::size_t i = 0; i < preview.size(); ++i) {
        if (i > 0) out.raw(",");
        write_json(out, preview[i]);
    }
    out.raw("]}");
    return std::move(out).take();
}

struct ImportCounts {
    std::int64_t topics = 0;
    std::int64_t added = 0;
    std::int64_t duplicates = 0;
    std::int64_t with_history = 0;
    std::int64_t known = 0;
    std::int64_t skipped = 0;
    std::int64_t media = 0;
    std::int64_t repeated = 0;
};

std::string import_answer(const ImportCounts& counts) {
    JsonWriter out;
    const std::pair<const char*, std::int64_t> keys[] = {
        {R"({"topics":)", counts.topics}, {R"(,"added":)", counts.added},   {R"(,"duplicates":)", counts.duplicates},
        {R"(,"withHistory":)", counts.with_history}, {R"(,"known":)", counts.known}, {R"(,"skipped":)", counts.skipped},
        {R"(,"media":)", counts.media}, {R"(,"repeated":)", counts.repeated}};
    for (const auto& [key, value] : keys) {
        out.raw(key);
        out.integer(value);
    }
    out.raw("}");
    return std::move(out).take();
}

// The readings argument: "after" (the default) or "leftOut".
Result<decks::Readings> readings_of(const Call& call) {
    if (!call.has("readings")) return decks::Readings::after;
    auto named = call.fetch(arg<std::optional<std::string>>("readings"));
    if (!named) return std::move(named).take_error();
    if (!*named || **named == "after") return decks::Readings::after;
    if (**named == "leftOut") return decks::Readings::left_out;
    return fail(R"(invalid args `readings` for command `import_deck`: expected "after" or "leftOut")");
}

// The note types the learner left out ("leftOutTypes", an addition): none unless given.
Result<std::unordered_set<std::string>> left_out_types(const Call& call) {
    if (!call.has("leftOutTypes")) return std::unordered_set<std::string>{};
    auto named = call.fetch(arg<std::optional<DeckNames>>("leftOutTypes"));
    if (!named) return std::move(named).take_error();
    if (!*named) return std::unordered_set<std::string>{};
    return std::unordered_set<std::string>((*named)->names.begin(), (*named)->names.end());
}

Outcome import_deck(DeckImports& imports, const Call& call) {
    auto in = call.read(state<DbState>("state"), state<Desktop>("desktop"), arg<std::string>("path"),
                        arg<bool>("dryRun"), arg<std::optional<DeckNames>>("decks"),
                        arg<std::optional<FieldChoices>>("fields"));
    if (!in) return std::move(in).take_error();
    // Named one by one: the lambdas below capture them, which not every compiler allows for
    // structured bindings.
    const auto& db = std::get<0>(*in);
    const auto& desktop = std::get<1>(*in);
    const auto& path = std::get<2>(*in);
    const bool dry_run = std::get<3>(*in);
    const auto& chosen_decks = std::get<4>(*in);
    const auto& field_choices = std::get<5>(*in);
    auto readings = readings_of(call);
    if (!readings) return std::move(readings).take_error();
    auto left_out = left_out_types(call);
    if (!left_out) return std::move(left_out).take_error();
    const RunningImport running(imports);
    if (!running.owns()) return fail(busy_text);
    const FieldReading reading{*readings, &imports.cancel};
    // Known to the store from here, so a restore waits until it ends.
    std::optional<db::DeckImportId> import_id;
    if (!dry_run) {
        auto connection = db->lock();
        if (!connection) return std::move(connection).take_error();
        auto begun = db::begin_deck_import(**connection);
        if (!begun) return std::move(begun).take_error();
        import_id = *begun;
    }
    const auto take_back = [&]() -> Result<void> {
        if (!import_id) return {};
        auto connection = db->lock();
        if (!connection) return std::move(connection).take_error();
        return db::undo_deck_import(**connection, *import_id);
    };
    const auto failed = [&](Error error) -> Outcome {
        if (auto undone = take_back(); !undone) return std::move(undone).take_error();
        return error;
    };

    auto unpacked = decks::unpack_deck(path_from_utf8(path), {}, &imports.cancel);
    if (!unpacked) return failed(std::move(unpacked).take_error());
    std::optional<decks::Collection> collection;
    {
        auto opened = decks::Collection::open(unpacked->collection, {}, &imports.cancel);
        if (!opened) return failed(std::move(opened).take_error());
        collection.emplace(std::move(*opened));
    }
    // The rows wait beside the deck's private copy until the import ends; dropped with it.
    std::optional<db::StagedImport> staged;
    if (!dry_run) {
        auto made = db::StagedImport::create(unpacked->folder.path() / "staged-rows.sqlite");
        if (!made) return failed(std::move(made).take_error());
        staged.emplace(std::move(*made));
    }
    const DeckFilesAway files_away(*desktop, unpacked->folder, collection, staged);

    // What the book holds already and the retention to schedule by, read in one short hold.
    std::unordered_set<std::string> book_keys;
    double retention = 0.9;
    learning::Weights weights = learning::default_weights;
    {
        auto read = [&]() -> Result<void> {
            auto connection = db->lock();
            if (!connection) return std::move(connection).take_error();
            auto keys = db::word_keys(**connection);
            if (!keys) return std::move(keys).take_error();
            book_keys = std::move(*keys);
            auto preferences = db::read_preferences(**connection);
            if (!preferences) return std::move(preferences).take_error();
            retention = preferences->retention;
            auto model = db::stored_weights(**connection);
            if (!model) return std::move(model).take_error();
            weights = model->weights;
            return {};
        }();
        if (!read) return failed(std::move(read).take_error());
    }
    std::unordered_set<std::string> package_keys;

    std::unordered_set<std::string> wanted;
    if (chosen_decks) {
        for (const std::string& name : chosen_decks->names) wanted.insert(to_nfc(name));
    }
    const auto is_wanted = [&](const std::string& deck) { return !chosen_decks || wanted.contains(deck); };
    const auto choice_for = [&](const decks::NoteType& type) {
        if (field_choices) {
            if (const auto found = field_choices->by_type.find(type.name); found != field_choices->by_type.end()) {
                return found->second;
            }
        }
        return FieldChoice{};
    };
    // Deck names become topics: in NFC from the start, so the choice, the counts and the book agree.
    std::unordered_map<std::int64_t, std::string> deck_names;
    for (const auto& [id, name] : collection->decks()) deck_names.emplace(id, to_nfc(name));
    const auto deck_name = [&](std::int64_t id) -> const std::string& {
        static const std::string fallback = "Default";
        const auto found = deck_names.find(id);
        return found != deck_names.end() ? found->second : fallback;
    };

    std::error_code unsized;
    const std::uintmax_t deck_bytes = std::filesystem::file_size(unpacked->collection, unsized);

    std::map<std::string, DeckCounts> deck_counts;
    std::vector<Sample> samples;
    std::unordered_map<const decks::NoteType*, std::size_t> sample_of;
    std::vector<db::NewWord> preview;
    ImportCounts counts;
    counts.media = unpacked->media;
    std::vector<db::ImportedWord> batch;
    std::size_t batch_grades = 0;
    const decks::LocalTime local_time = [](std::time_t when) { return platform::local_moment(when); };
    const auto flush = [&](const std::string& deck, std::int64_t done, std::int64_t total) -> Result<void> {
        if (batch.empty()) return {};
        if (imports.cancel) return fail(cancelled_text);
        {
            // A book replaced since the import began ends it at once.
            auto connection = db->lock();
            if (!connection) return std::move(connection).take_error();
            if (auto known = db::check_deck_import(**connection, *import_id); !known) return known;
        }
        if (auto added = staged->add(batch); !added) return added;
        batch.clear();
        JsonWriter progress;
        progress.raw(R"({"deck":)");
        progress.string(deck);
        progress.raw(R"(,"done":)");
        progress.integer(done);
        progress.raw(R"(,"total":)");
        progress.integer(total);
        progress.raw("}");
        desktop->emit_event(progress_event, std::move(progress).take());
        return {};
    };

    std::string last_deck;
    std::int64_t total = 0;
    auto walked = collection->for_each_note([&](const decks::Note& note) -> Result<void> {
        if (imports.cancel) return fail(cancelled_text);
        total = note.count;
        const std::string& deck = deck_name(note.deck);
        Sample* sample = nullptr;
        if (dry_run) {
            auto [found, first] = sample_of.emplace(note.type, samples.size());
            if (first) {
                Sample made{note.type, {}, 0, {}};
                const auto fields = decks::split_fields(note.fields);
                for (std::size_t i = 0; i < note.type->fields.size(); ++i) {
                    made.texts.push_back(i < fields.size() ? sample_text(*note.type, fields[i], reading) : std::string());
                }
                samples.push_back(std::move(made));
            }
            sample = &samples[found->second];
            ++sample->notes;
        }
        const bool history = counts_as_history(note);
        DeckCounts& in_deck = deck_counts[deck];
        ++in_deck.notes;
        if (history) ++in_deck.with_history;
        // A dry run counts every deck, so the list shows each one's figures whichever are chosen;
        // a deck's notes only ever meet words of its own topic.
        const bool wanted_deck = is_wanted(deck);
        // Notes of a type left out are counted in their deck and never read further.
        if (left_out->contains(note.type->name) || (!dry_run && !wanted_deck)) return {};

        MappedNote mapped = map_note(note, choice_for(*note.type), reading);
        if (imports.cancel) return fail(cancelled_text);
        // No word, or a text no word the user writes could be: skipped, as a word list's row is.
        const auto over = [](const std::string& text) { return text.size() > most_text_bytes; };
        if (mapped.over_bound || mapped.word.empty() || over(mapped.word) || over(mapped.meaning) || over(deck)) {
            ++counts.skipped;
            return {};
        }
        db::NewWord word{std::move(mapped.word), std::move(mapped.meaning), deck};
        // Already in the book, or earlier in this same package: counted apart.
        std::string key = db::word_key(word.word, word.meaning, word.topic);
        if (book_keys.contains(key)) {
            ++in_deck.present;
            ++counts.duplicates;
            return {};
        }
        if (!package_keys.insert(std::move(key)).second) {
            ++in_deck.repeated;
            ++counts.repeated;
            return {};
        }
        if (dry_run) {
            if (!wanted_deck) return {};
            if (sample->preview.size() < type_preview_size) sample->preview.push_back(word);
            if (preview.size() < preview_size) preview.push_back(std::move(word));
            return {};
        }
        ++counts.added;
        db::ImportedWord imported{std::move(word), note.suspended, std::nullopt, {}};
        if (history) {
            auto replayed = decks::replay(note.reviews, retention, local_time, weights, &imports.cancel);
            if (imports.cancel) return fail(cancelled_text);
            imported.memory = replayed.memory;
            imported.grades = std::move(replayed.grades);
            if (imported.memory) ++counts.with_history;
        }
        if (imported.known) ++counts.known;
        batch_grades += imported.grades.size();
        batch.push_back(std::move(imported));
        last_deck = deck;
        // A batch holds the store for as long as it takes to write: its grades count as its words do.
        if (batch.size() >= batch_size || batch_grades >= batch_grades_size) {
            batch_grades = 0;
            return flush(deck, note.position + 1, note.count);
        }
        return {};
    });
    if (walked && imports.cancel) walked = fail(cancelled_text);
    if (walked && !dry_run) {
        walked = flush(last_deck, total, total);
    }
    if (walked && !dry_run && imports.cancel) walked = fail(cancelled_text);
    if (walked && import_id) {
        // The deck is read: its copy's cache goes before the book's grows for the move.
        collection.reset();
        auto connection = db->lock();
        if (!connection) return failed(std::move(connection).take_error());
        const BookCacheForDeck book_cache(**connection, unsized ? 0 : deck_bytes);
        auto moved = db::finish_deck_import(**connection, *import_id, *staged, &imports.cancel);
        if (moved) {
            counts.topics = *moved;
        } else {
            // A cancel during the move rolled it back: it is said as any other cancel.
            walked = imports.cancel ? fail(cancelled_text) : Result<void>(std::move(moved).take_error());
        }
    }
    // The book holds nothing of an import that did not finish: the staged rows go with its
    // private folder, and its run is forgotten.
    if (!walked) return failed(std::move(walked).take_error());
    if (dry_run) {
        std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.type->name < b.type->name; });
        return dry_run_answer(deck_counts, samples, preview);
    }
    return import_answer(counts);
}

}  // namespace

// Both handlers hold the same flags through a shared pointer, which keeps them alive as long as
// either is registered. The import is a task and the cancel immediate, so the cancel can be
// handled while an import is still running.
void add_deck_commands(Dispatcher& dispatcher) {
    auto imports = std::make_shared<DeckImports>();
    dispatcher.add({"import_deck", Mode::Task, [imports](const Call& call) { return import_deck(*imports, call); }});
    dispatcher.add({"cancel_deck_import", Mode::Immediate, [imports](const Call&) -> Outcome {
                        // Copies the running flag, so a cancel with no import under way leaves the
                        // flag false. The answer does not wait for the import to stop.
                        imports->cancel = imports->running.load();
                        return std::string("null");
                    }});
}

}  // namespace commands
}  // namespace quillory
