#include "commands/word_book_commands.hpp"

#include "core/json_writer.hpp"
#include "core/utf8.hpp"
#include "core/wake_channel.hpp"
#include "db/backups.hpp"
#include "db/word_store.hpp"
#include "sync/sync_thread.hpp"
#include "learning/memory_model.hpp"

namespace quillory::commands {
namespace {

// The book's folder, as the connection names its file.
std::filesystem::path book_folder(const db::Connection& connection) {
    // The name is UTF-8, which a path built directly from a narrow string would misread on
    // Windows. A file at "/home/a/book.db" gives "/home/a".
    return path_from_utf8(connection.file_name()).parent_path();
}

// Commas go before every entry but the first, so no backups give "[]" and two give "[{…},{…}]".
// The order is the list's own.
void write_backups(JsonWriter& out, const std::vector<db::Backup>& backups) {
    out.raw("[");
    for (std::size_t i = 0; i < backups.size(); ++i) {
        const db::Backup& backup = backups[i];
        out.raw(i == 0 ? R"({"file":)" : R"(,{"file":)");
        out.string(backup.file);
        out.raw(R"(,"date":)");
        // The pointer may lead into a temporary that ends with this statement, so it must not be
        // kept for later.
        out.string(learning::civil_text(backup.day).data());
        out.raw(R"(,"reason":)");
        out.string(backup.reason);
        out.raw(R"(,"bytes":)");
        out.integer(static_cast<std::int64_t>(backup.bytes));
        out.raw("}");
    }
    out.raw("]");
}

// {"state": "sound" | "damaged" | "read-only" | "full", "message": the text writes answer or null,
//  "backups": newest first, "backupProblem": why the daily copy failed or null}. The problem says
// since when no copy was made (the newest one's day, null when there is none), its cause and its
// text: {"since", "cause", "message"}.
Outcome get_word_book_state(const Call& call) {
    auto in = call.read(state<DbState>("state"), state<db::BackupProblems>("backups"));
    if (!in) return std::move(in).take_error();
    std::optional<db::BackupProblem> problem;
    {
        auto held = std::get<1>(*in)->lock();
        if (!held) return std::move(held).take_error();
        problem = **held;
    }
    auto connection = std::get<0>(*in)->lock();
    if (!connection) return std::move(connection).take_error();
    const auto& refusal = (*connection)->refusal();
    auto backups = db::list_backups(book_folder(**connection));
    if (!backups) return std::move(backups).take_error();
    const auto state_name = [&]() {
        if (!refusal) return "sound";
        switch (refusal->cause) {
            case db::WriteRefusal::Cause::Damaged:
                return "damaged";
            case db::WriteRefusal::Cause::NoRoom:
                return "full";
            case db::WriteRefusal::Cause::ReadOnly:
                break;
        }
        return "read-only";
    };
    JsonWriter out;
    out.raw(R"({"state":)");
    out.string(state_name());
    out.raw(R"(,"message":)");
    if (refusal) {
        out.string(refusal->text);
    } else {
        out.raw("null");
    }
    out.raw(R"(,"backups":)");
    write_backups(out, *backups);
    out.raw(R"(,"backupProblem":)");
    if (problem) {
        out.raw(R"({"since":)");
        if (backups->empty()) {
            out.raw("null");
        } else {
            out.string(learning::civil_text(backups->front().day).data());
        }
        out.raw(R"(,"cause":)");
        out.string(problem->cause);
        out.raw(R"(,"message":)");
        out.string(problem->text);
        out.raw("}");
    } else {
        out.raw("null");
    }
    out.raw("}");
    return std::move(out).take();
}

Outcome list_backups(const Call& call) {
    auto in = call.read(state<DbState>("state"));
    if (!in) return std::move(in).take_error();
    auto connection = std::get<0>(*in)->lock();
    if (!connection) return std::move(connection).take_error();
    auto backups = db::list_backups(book_folder(**connection));
    if (!backups) return std::move(backups).take_error();
    JsonWriter out;
    write_backups(out, *backups);
    return std::move(out).take();
}

Outcome restore_backup(const Call& call) {
    auto in = call.read(state<DbState>("state"), state<SchedulerHandle>("scheduler"), arg<std::string>("file"));
    if (!in) return std::move(in).take_error();
    const auto& [db, scheduler, file] = *in;
    auto connection = db->lock();
    if (!connection) return std::move(connection).take_error();
    const auto folder = book_folder(**connection);
    if (auto restored = db::restore_backup(**connection, folder, file); !restored) {
        return std::move(restored).take_error();
    }
    // The restored settings may differ: the scheduler reads them again at once.
    static_cast<void>(scheduler->sender.send());
    // Keeping in step (where the program keeps it) takes up the restored book at once: its
    // settings, what it holds for the other computers, and its commits on its new connection.
    if (auto sync = call.fetch(state<sync::SyncService>("sync")); sync) (*sync)->book_replaced();
    return std::string("null");
}

}  // namespace

void add_word_book_commands(Dispatcher& dispatcher) {
    dispatcher.add({"get_word_book_state", Mode::Immediate, get_word_book_state});
    dispatcher.add({"list_backups", Mode::Immediate, list_backups});
    // Runs as a task, unlike the two commands that only read.
    dispatcher.add({"restore_backup", Mode::Task, restore_backup});
}

}  // namespace quillory::commands
