#include "resident/shell.hpp"

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "resident/event_loop_call.hpp"
#include "resident/reminder_texts.hpp"
#include "resident/reminder_window.hpp"
#include "resident/speaker.hpp"
#include "speech/voices.hpp"

namespace quillory::shell {
namespace {

// Network calls have no time limit of their own, so a stalled server keeps its thread for as
// long as it stalls. They get a pool of their own, large enough for every network task that can
// be under way at once (the restore pass, the update check, a sign-in, with room to spare);
// local tasks keep the global pool and never queue behind them. So do the tasks that wait for
// the speech service's voices, each for a bounded time. Idle threads end by themselves.
// No pool is ever waited for: the program ends with _Exit, hung requests and all, and these
// two are never destroyed, as their destructors would wait.
constexpr int network_threads = 8;
constexpr int speech_threads = 2;

QThreadPool& pool(Work work) {
    static QThreadPool& network = *std::make_unique<QThreadPool>().release();
    static QThreadPool& speech = *std::make_unique<QThreadPool>().release();
    static const bool sized = [] {
        network.setMaxThreadCount(network_threads);
        speech.setMaxThreadCount(speech_threads);
        return true;
    }();
    static_cast<void>(sized);
    switch (work) {
        case Work::Network: return network;
        case Work::Speech: return speech;
        case Work::Local: break;
    }
    return *QThreadPool::globalInstance();
}

// The core's view of the desktop. Everything that touches Qt objects is posted to the
// event-loop thread, so the scheduler and background tasks may call from anywhere.
class QtDesktop final : public Desktop {
public:
    QtDesktop(Shell& shell, std::unique_ptr<Notifier> notifier, std::chrono::steady_clock::duration speech_retry,
              std::shared_ptr<const Translations> translations)
        : shell_(&shell),
          notifier_(std::move(notifier)),
          translations_(std::move(translations)),
          texts_(*translations_),
          speaker_(speech_retry, [this](const std::vector<Voice>& voices) {
              emit_event("voices-changed", json_text(voices));
          }) {}

    void emit_event(const std::string& event, const std::string& payload_json) override {
        shell_->broadcast(QString::fromStdString(event), QString::fromStdString(payload_json));
    }
    Result<void> show_notification(const std::string& title, const std::string& body) override {
        return notifier_->show(title, body);
    }
    Result<void> show_word_notification(const std::string& title, const std::string& body,
                                        const WordLink& link) override {
        return notifier_->show_clickable(title, body, [shell = shell_, link] {
            if (shell) shell->open_word(link);
        });
    }
    bool notifications_have_actions() override { return notifier_->has_actions(); }
    Result<void> show_card(const Card& card, std::function<void(const std::string&)> on_action) override {
        return notifier_->show_card(card, in_order(std::move(on_action)));
    }
    void show_reminder_window(const Card& card, std::function<void(const std::string&)> on_action,
                              std::chrono::steady_clock::duration lasting) override {
        QMetaObject::invokeMethod(
            shell_,
            [shell = shell_, card, on_action = in_order(std::move(on_action)), lasting]() mutable {
                if (shell) shell->show_reminder_window(card, std::move(on_action), lasting);
            },
            Qt::QueuedConnection);
    }
    // Set once, before the scheduler starts and any card is shown.
    void run_actions_with(InOrderRunner run_in_order) { run_in_order_ = std::move(run_in_order); }
    // The notifier and the reminder window report an answer on the event loop; grading it waits
    // for the store, so it runs on the command thread, after the commands that came before it.
    std::function<void(const std::string&)> in_order(std::function<void(const std::string&)> on_action) const {
        if (!run_in_order_) return on_action;
        return [run = run_in_order_, act = std::move(on_action)](const std::string& key) {
            run([act, key] { act(key); });
        };
    }
    const ReminderTexts& reminder_texts() override { return texts_; }
    void use_language(const std::optional<std::string>& chosen) override {
        // On the event loop, which owns the tray and the translators; the reminders read the
        // translators from their own thread, which Qt allows.
        if (shell_ && QThread::currentThread() == shell_->thread()) {
            shell_->use_language(chosen);
            return;
        }
        QMetaObject::invokeMethod(
            shell_, [shell = shell_, chosen] { if (shell) shell->use_language(chosen); }, Qt::QueuedConnection);
    }
    void open_word(const WordLink& link) override {
        QMetaObject::invokeMethod(shell_, [shell = shell_, link] { if (shell) shell->open_word(link); }, Qt::QueuedConnection);
    }
    void spawn(Work work, std::function<void()> task) override { pool(work).start(std::move(task)); }
    void show_main_window() override {
        QMetaObject::invokeMethod(shell_, [shell = shell_] { shell->show_main_window(); }, Qt::QueuedConnection);
    }
    void exit(int status) override {
        QMetaObject::invokeMethod(shell_, [shell = shell_, status] { shell->quit(status); }, Qt::QueuedConnection);
    }
    Result<std::vector<Voice>> voices() override { return speaker_.queue().voices(); }
    std::optional<std::vector<Voice>> known_voices() override { return speaker_.queue().known(); }
    Result<void> speak(const std::string& text, const Voice* voice) override {
        return speaker_.queue().speak(text, voice != nullptr ? std::optional<Voice>(*voice) : std::nullopt);
    }
    void stop_speaking() override { speaker_.queue().stop(); }
    // Before the program ends: the speech library's threads hold streams of the process while
    // they wait on the service.
    void end_speech() { speaker_.shut_down(); }

private:
    QPointer<Shell> shell_;
    std::unique_ptr<Notifier> notifier_;
    InOrderRunner run_in_order_;
    std::shared_ptr<const Translations> translations_;
    TranslatedReminderTexts texts_;
    // The pages hear of the voices as they become known: the word book's speakers wait for
    // them without starting the engine themselves.
    Speaker speaker_;
};

}  // namespace

Shell::Shell(std::unique_ptr<Notifier> notifier, QString window_program, QString channel_path, int window_grace_ms,
             std::chrono::steady_clock::duration speech_retry)
    : notifier_(notifier.get()),
      desktop_(std::make_shared<QtDesktop>(*this, std::move(notifier), speech_retry, translations_)),
      windows_(std::move(window_program), std::move(channel_path), window_grace_ms,
               [this](const QString& title, const QString& body, std::function<void()> on_open) {
                   if (on_open) {
                       static_cast<void>(notifier_->show_clickable(title.toStdString(), body.toStdString(), std::move(on_open)));
                   } else {
                       static_cast<void>(notifier_->show(title.toStdString(), body.toStdString()));
                   }
               }) {
    // The main page's "Quit Quillory", as the tray's Quit.
    connect(&windows_, &WindowProcess::quit_asked, this, [this] { quit(0); });
    notifier_->on_service_change([this] {
        retranslate();
        broadcast(QStringLiteral("notification-notice-changed"), QStringLiteral("null"));
    });
}

Shell::~Shell() {
    // The speech engine first: the rest of the end waits on nothing it holds.
    static_cast<QtDesktop&>(*desktop_).end_speech();
    // A reminder on its way may not reach for the tray once it is gone.
    notifier_->use_tray(nullptr);
}

void Shell::set_dispatcher(std::shared_ptr<const Dispatcher> dispatcher, InOrderRunner run_in_order) {
    static_cast<QtDesktop&>(*desktop_).run_actions_with(std::move(run_in_order));
    dispatcher_ = std::move(dispatcher);
    windows_.set_dispatcher(dispatcher_.get());
}

void Shell::show_main_window() { windows_.show(); }

void Shell::open_word(const WordLink& link) { windows_.open_word(link); }

void Shell::quit(int status) {
    // Cards nobody will hear once the program has gone are taken off the screen first.
    reminder_windows_.close();
    notifier_->close_all();
    windows_.quit();
    QCoreApplication::exit(status);
}

void Shell::show_reminder_window(const Card& card, std::function<void(const std::string&)> on_action,
                                 std::chrono::steady_clock::duration lasting) {
    reminder_windows_.show(card, std::move(on_action), lasting);
}

void Shell::tell_start_failure(bool word_book, const std::string& reason) {
    //: The title of the dialog (or notification) of a start that cannot go on.
    const QString title = QCoreApplication::translate("StartFailure", "Quillory cannot start");
    //: The first line of the dialog when the word book cannot be opened.
    const QString book_headline = QCoreApplication::translate("StartFailure", "Quillory cannot open its word book.");
    //: The first line of the dialog when anything else stops the start.
    const QString other_headline = QCoreApplication::translate("StartFailure", "Quillory cannot start.");
    const QString& headline = word_book ? book_headline : other_headline;
    // The core's reasons start as clauses ("the word book … is a folder"); here one stands alone.
    QString why = QString::fromStdString(reason);
    if (!why.isEmpty()) why[0] = why[0].toUpper();
    const QString platform = QGuiApplication::platformName();
    if (QGuiApplication::primaryScreen() != nullptr && platform != QStringLiteral("offscreen") &&
        platform != QStringLiteral("minimal")) {
        QMessageBox box(QMessageBox::Critical, title, headline, QMessageBox::Close);
        box.setInformativeText(why);
        box.exec();
        return;
    }
    static_cast<void>(notifier_->show(title.toStdString(), (headline + QLatin1Char(' ') + why).toStdString()));
    // The notification is handed over on the event loop; a moment of it lets it leave before
    // the program ends.
    QEventLoop settle;
    QTimer::singleShot(std::chrono::milliseconds(500), &settle, &QEventLoop::quit);
    settle.exec();
}

void Shell::use_language(const std::optional<std::string>& chosen) {
    if (translations_->use_chosen(chosen)) retranslate();
}

void Shell::retranslate() {
    if (open_action_ != nullptr) {
        //: The tray menu's item that shows the main window.
        open_action_->setText(QCoreApplication::translate("Tray", "Open"));
        //: The tray menu's item that ends the program.
        quit_action_->setText(QCoreApplication::translate("Tray", "Quit"));
    }
    //: The tray icon's tooltip: the program's name, which stays as it is, and may say what it is.
    QString tooltip = QCoreApplication::translate("Tray", "Quillory");
    if (notifier_->service_missing()) tooltip += QLatin1Char('\n') + notification_notice();
    if (tray_) tray_->setToolTip(tooltip);
}

void Shell::build_tray() {
    tray_menu_ = std::make_unique<QMenu>();
    open_action_ = tray_menu_->addAction(QString());
    QObject::connect(open_action_, &QAction::triggered, this, [this] { show_main_window(); });
    quit_action_ = tray_menu_->addAction(QString());
    QObject::connect(quit_action_, &QAction::triggered, this, [this] { quit(0); });
    retranslate();

    tray_watch_ = make_platform_tray_watch();
    if (tray_watch_->present()) {
        dock_tray();
        return;
    }
    tray_notice_ = true;
    QObject::connect(tray_watch_.get(), &TrayWatch::changed, this, [this] {
        if (!tray_ && tray_watch_ && tray_watch_->present()) dock_tray();
    });
}

void Shell::dock_tray() {
    tray_ = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
    tray_->setContextMenu(tray_menu_.get());
    retranslate();
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        // A left click; the menu, double clicks and the middle button leave the window alone.
        if (why == QSystemTrayIcon::Trigger) {
            show_main_window();
        }
    });
    tray_->show();
    notifier_->use_tray(tray_.get());
    // From here Qt follows the notification area itself, through restarts of its panel.
    if (tray_watch_) tray_watch_.release()->deleteLater();
    if (std::exchange(tray_notice_, false)) broadcast(QStringLiteral("tray-notice-changed"), QStringLiteral("null"));
}

QString Shell::notification_notice() {
    //: Said in the tray's tooltip when no notification server runs on the desktop.
    return QCoreApplication::translate("Tray", "No notification service is running: reminders cannot be shown");
}

void Shell::add_tray_commands(Dispatcher& dispatcher) {
    // Whether the main page should say that no notification service runs; any thread.
    dispatcher.add({"get_notification_notice", Mode::Immediate, [this](const Call& /*call*/) -> Outcome {
                        return std::string(notifier_->service_missing() ? "true" : "false");
                    }});
    // The notice belongs to the event loop, where the tray docks; the commands run on the
    // command thread. The shell outlives every command.
    dispatcher.add({"get_tray_notice", Mode::Immediate, [this](const Call& /*call*/) {
                        return on_owner_thread(this, [this]() -> Outcome {
                            return std::string(tray_notice_ ? "true" : "false");
                        });
                    }});
    dispatcher.add({"dismiss_tray_notice", Mode::Immediate, [this](const Call& /*call*/) {
                        return on_owner_thread(this, [this]() -> Outcome {
                            tray_notice_ = false;
                            return std::string("null");
                        });
                    }});
}

void Shell::broadcast(const QString& event, const QString& payload_json) {
    QMetaObject::invokeMethod(
        this,
        [this, event, payload_json] {
            windows_.send_event(event, payload_json);
        },
        Qt::QueuedConnection);
}

}  // namespace quillory::shell
