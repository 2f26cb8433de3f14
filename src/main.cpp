// The program: assembles the desktop shell around the core and runs the event loop.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "api/account_transport.hpp"
#include "api/api_client.hpp"
#include "commands/autostart_commands.hpp"
#include "commands/deck_commands.hpp"
#include "commands/learning_commands.hpp"
#include "commands/memory_model_commands.hpp"
#include "commands/speech_commands.hpp"
#include "commands/sync_commands.hpp"
#include "commands/word_book_commands.hpp"
#include "commands/word_list_commands.hpp"
#include "commands/word_store_commands.hpp"
#include "core/command_thread.hpp"
#include "resident/event_loop_call.hpp"
#include "core/languages.hpp"
#include "core/utf8.hpp"
#include "db/backups.hpp"
#include "db/learning.hpp"
#include "db/word_store.hpp"
#include "decks/deck_platform.hpp"
#include "deployment.hpp"
#include "platform/app_identity.hpp"
#include "platform/autostart.hpp"
#include "platform/data_folder.hpp"
#include "platform/local_time.hpp"
#include "platform/memory.hpp"
#include "platform/ui_languages.hpp"
#include "quillory/identity.hpp"
#include "scheduler/scheduler.hpp"
#include "sync/sync_thread.hpp"
#include "channel/application.hpp"
#include "resident/end_signals.hpp"
#include "resident/folder_watch.hpp"
#include "resident/notifier.hpp"
#include "resident/shell.hpp"
#include "resident/single_instance.hpp"
#include "tokens/token_store.hpp"
#include "update/update.hpp"
#include "user/session.hpp"

namespace {

using namespace quillory;

// A start that fails before the shell exists says what failed on standard error and ends; one
// that fails in setup shows it too (see setup's caller).
[[noreturn]] void fatal(const char* step, const std::string& error) {
    std::fprintf(stderr, "quillory: start-up failed: %s: %s\n", step, error.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// A helper program: as the deployment names it, else beside this program (a build tree, the
// Windows folder), else in the libexec folder beside its bin folder (an installed package).
QString helper_program(const std::string& configured, const QString& name) {
    if (!configured.empty()) return QString::fromStdString(configured);
#ifdef _WIN32
    const QString file = name + QStringLiteral(".exe");
#else
    const QString& file = name;
#endif
    const QDir here(QCoreApplication::applicationDirPath());
    if (QFileInfo(here.filePath(file)).isExecutable()) return here.filePath(file);
    return QDir::cleanPath(here.filePath(QStringLiteral("../libexec/quillory/") + file));
}

// A copy of the book once a day, made on the pool so no window waits for it; looked for every
// hour, as the program may run for days, and cheap when the day's copy is there. A copy that
// fails is tried again at the next look, and said on the main page until one is made.
void back_up_each_day(shell::Shell& app, std::shared_ptr<DbState> db, std::shared_ptr<db::BackupProblems> problems,
                      std::filesystem::path folder) {
    app.desktop()->spawn(Work::Local, [db, problems, folder] {
        auto connection = db->lock();
        if (!connection) return;
        db::back_up_daily(**connection, folder, platform::local_moment_now().civil_day, *problems);
    });
    QTimer::singleShot(std::chrono::hours(1), &app,
                       [&app, db = std::move(db), problems = std::move(problems), folder = std::move(folder)]() mutable {
                           back_up_each_day(app, std::move(db), std::move(problems), std::move(folder));
                       });
}

// A start that cannot go on: the line for standard error, and what the learner is shown.
struct StartFailure {
    std::string text;
    bool word_book = false;
    std::string reason;
};

StartFailure failed_start(std::string text) { return {text, false, text}; }

// Runs once the event loop is ready and the main window exists; every piece of managed
// state is registered here, before the first command can be served.
std::optional<StartFailure> setup(shell::Shell& app, const Deployment& where) {
    app.build_tray();
    auto folder = platform::app_data_folder();
    if (!folder) {
        return failed_start("resolve the data folder: " + folder.error());
    }
    // A dead run's private deck copies go before anything may make new ones.
    decks::remove_copies_of_dead_runs();
    auto db = db::open_word_store(*folder);
    if (!db) {
        return StartFailure{"open the word store in " + path_to_utf8(*folder) + ": " + db.error(), true, db.error()};
    }
    app.states()->manage(*db);
    const auto backup_problems = std::make_shared<db::BackupProblems>();
    app.states()->manage(backup_problems);
    app.states()->manage(app.desktop());
    app.states()->manage(std::make_shared<SystemLanguages>(SystemLanguages{platform::preferred_ui_languages}));
    // The tray spoke the system's language until the book could say the user's choice; a book
    // that cannot say it leaves the system's.
    std::optional<std::string> chosen;
    if (auto connection = (*db)->lock(); connection) {
        if (auto read = db::read_language(**connection); read) chosen = std::move(*read);
    }
    if (chosen) app.use_language(chosen);
    app.states()->manage(std::make_shared<learning::LocalClock>(learning::LocalClock{platform::local_moment_now}));
    const auto user = std::make_shared<UserState>();
    app.states()->manage(user);
    auto transport = api::make_account_transport(
        helper_program(where.fetch_program, QStringLiteral("quillory-fetch")).toStdString(), where.extra_ca_pem);
    if (!transport) {
        return failed_start("build the account-server client: " + transport.error());
    }
    auto client = api::ApiClient::create(where.account_server, std::move(*transport));
    if (!client) {
        return failed_start("build the account-server client: " + client.error());
    }
    const auto api = std::make_shared<api::ApiClient>(std::move(*client));
    app.states()->manage(api);
    const auto token_store = std::make_shared<tokens::TokenStore>(tokens::make_platform_backend());
    app.states()->manage(token_store);
    const auto pending_update = std::make_shared<PendingUpdate>();
    app.states()->manage(pending_update);
    auto scheduler = start_scheduler(app.desktop(), *db, {where.minute, {}, where.time_of_day, {}, {}, {}});
    if (!scheduler) {
        return failed_start(scheduler.error());
    }
    const auto reminders = std::make_shared<SchedulerHandle>(std::move(*scheduler));
    app.states()->manage(reminders);
    // Keeping in step through a folder: its own thread, woken by every commit but its own, by
    // the folder's notifications (watched on the event loop) and once a minute while on.
    auto sync = sync::SyncService::start({sync::engine_passes(*db), app.desktop(), reminders->sender,
                                          std::make_shared<shell::FolderWatch>(), *db});
    if (!sync) {
        return failed_start("start keeping in step: " + sync.error());
    }
    app.states()->manage(*sync);
    // Both launched and left to run; nothing waits for them.
    app.desktop()->spawn(Work::Network, [desktop = app.desktop(), api, token_store, user] {
        restore_session(*desktop, *api, *token_store, *user);
    });
    app.desktop()->spawn(Work::Network, [desktop = app.desktop(), api, pending_update] {
        check_for_update(*desktop, *api, *pending_update, identity::version);
    });
    back_up_each_day(app, *db, backup_problems, *folder);
    return std::nullopt;
}

// What the command line asks of this program alone, not of a running copy: the options and the
// version, said on standard output before anything starts (no window, no word to a running copy).
std::optional<int> answer_command_line(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--help" || argument == "-h") {
            std::printf("Usage: %s [--background]\n"
                        "A vocabulary trainer that shows one word of your word book at a time as a desktop\n"
                        "notification. Only one copy runs: starting it again shows the running copy's window.\n"
                        "\n"
                        "  %-14s start with the window hidden, as at sign-in\n"
                        "  %-14s show these options and end\n"
                        "  %-14s show the version and end\n",
                        identity::product_name.data(), platform::background_argument.data(), "-h, --help",
                        "--version");
            return 0;
        }
        if (argument == "--version") {
            std::printf("%s %s\n", identity::product_name.data(), identity::version.data());
            return 0;
        }
    }
    return std::nullopt;
}

int run(int argc, char** argv) {
    if (const auto answered = answer_command_line(argc, argv)) {
        std::fflush(stdout);
        return *answered;
    }
    // Before any window: the taskbar groups windows and notifications by this identity.
    if (auto identity = platform::claim_app_identity(); !identity) {
        fatal("claim the application identity", identity.error());
    }
    platform::limit_heaps();
    const auto application = shell::make_application(argc, argv);

    // 1. Single instance first: a second launch wakes the first and ends here.
    std::unique_ptr<shell::Shell> app;
    const auto place = shell::instance_place();
    if (!place) {
        fatal("find the place of the running instance", place.error());
    }
    // Started at sign-in: the tray, the scheduler and the rest as ever, the window hidden until
    // asked for; a running instance is left as it is.
    const bool background = QCoreApplication::arguments().contains(
        QString::fromUtf8(platform::background_argument.data(), platform::background_argument.size()));
    auto claim = shell::SingleInstance::claim(
        *place, background ? shell::SingleInstance::Hello::Background : shell::SingleInstance::Hello::Show, [&app] {
            if (app) app->show_main_window();
        });
    if (!claim) {
        fatal("claim the single instance", claim.error());
    }
    if (claim->role == shell::SingleInstance::Role::HandedOver) {
        return 0;
    }

    auto where = deployment();
    if (!where) {
        fatal("read the deployment", where.error());
    }
    // 2-4. The notification service; the link opener and the window rules live with the
    // windows, in the window process.
    app = std::make_unique<shell::Shell>(shell::make_platform_notifier(),
                                         helper_program(where->window_program, QStringLiteral("quillory-window")),
                                         place->window_channel, static_cast<int>(where->window_grace.count()),
                                         where->minute);
    app->use_language(std::nullopt);
    // A log-out ends the program as its Quit does: the spoken word stops, the window process goes.
    auto end_signals = shell::listen_for_end_signals(app.get(), [&app] { app->quit(0); });
    if (!end_signals) {
        fatal("listen for the session's end", end_signals.error());
    }
    if (auto listening = app->listen_for_windows(); !listening) {
        fatal("listen for the window process", listening.error());
    }

    // 6. The command handler. The immediate commands run on a thread of their own, one at a time
    // in arrival order, so the tray, the notifications' answers and the windows never wait for
    // the store. At the end it is stopped, its work under way let finish, before the shell goes.
    auto command_thread = CommandThread::start();
    if (!command_thread) {
        fatal("start the command thread", command_thread.error());
    }
    const std::shared_ptr<CommandThread> commands(std::move(*command_thread));
    const InOrderRunner in_order = [commands](std::function<void()> work) { commands->post(std::move(work)); };
    auto dispatcher = std::make_shared<Dispatcher>(
        app->states(),
        [desktop = app->desktop()](Work work, std::function<void()> task) { desktop->spawn(work, std::move(task)); },
        in_order);
    commands::add_word_store_commands(*dispatcher);
    commands::add_autostart_commands(*dispatcher);
    commands::add_word_list_commands(*dispatcher);
    commands::add_word_book_commands(*dispatcher);
    commands::add_deck_commands(*dispatcher);
    commands::add_learning_commands(*dispatcher);
    commands::add_memory_model_commands(*dispatcher);
    commands::add_speech_commands(*dispatcher);
    commands::add_sync_commands(*dispatcher);
    add_session_commands(*dispatcher);
    add_update_commands(*dispatcher);
    app->add_tray_commands(*dispatcher);
    app->add_window_commands(*dispatcher);
    app->set_dispatcher(dispatcher, in_order);

    // Setup (5) as soon as the loop runs, then the configured window: started at sign-in, the
    // window (and its web engine) waits until asked for.
    QTimer::singleShot(0, app.get(), [&app, &where, background] {
        if (auto failure = setup(*app, *where)) {
            // Said on standard error first: the dialog waits for the learner.
            std::fprintf(stderr, "quillory: start-up failed: setup: %s\n", failure->text.c_str());
            std::fflush(stderr);
            app->tell_start_failure(failure->word_book, failure->reason);
            std::_Exit(1);
        }
        if (!background) app->show_main_window();
    });
    // Once the start-up's network tasks are done, what they freed goes back to the system.
    QTimer::singleShot(std::chrono::seconds(20), app.get(), [] { platform::release_free_memory(); });
    // 7. Run until Quit. The speech engine, the windows and the tray go with the shell, the
    // engine first; then the process ends at once, leaving the scheduler thread and unfinished
    // tasks (an import, a request to a server that never answers) behind, as nothing needs
    // saving: the word book's writes are transactions. Only the program's own output is
    // flushed: a library's thread may hold another stream's lock for good (a reader blocked
    // on its socket), and a flush of every stream would wait for it.
    const int status = QApplication::exec();
    // The commands stop before what they reach goes: a call waiting for the event loop answers.
    shell::close_event_loop_calls();
    commands->stop();
    // Before the shell goes: the thread hands the folder watch (an object of the event loop's)
    // what to watch until it ends.
    if (const auto sync = app->states()->get<sync::SyncService>()) sync->stop();
    // The program ends without closing the book: its log goes into it first, so the file is whole.
    if (const auto db = app->states()->get<DbState>()) {
        if (auto connection = db->lock()) db::write_log_into_book(**connection);
    }
    app.reset();
    std::fflush(stdout);
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
