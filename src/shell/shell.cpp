#include "shell/shell.hpp"

#include <mutex>

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QThread>
#include <QThreadPool>

#include "shell/speaker.hpp"

namespace quillory::shell {
namespace {

// Network calls have no time limit of their own, so a stalled server keeps its thread for as
// long as it stalls. They get a pool of their own, large enough for every network task that can
// be under way at once (the restore pass, the update check, a sign-in, with room to spare);
// local tasks keep the global pool and never queue behind them. Idle threads end by themselves.
// Neither pool is ever waited for: the program ends with _Exit, hung requests and all.
constexpr int network_threads = 8;

struct NetworkPool : QThreadPool {
    NetworkPool() { setMaxThreadCount(network_threads); }
};

QThreadPool& pool(Work work) {
    if (work == Work::Local) {
        return *QThreadPool::globalInstance();
    }
    static NetworkPool network;
    return network;
}

// The core's view of the desktop. Everything that touches Qt objects is posted to the
// event-loop thread, so the scheduler and background tasks may call from anywhere.
class QtDesktop final : public Desktop {
public:
    QtDesktop(Shell& shell, std::unique_ptr<Notifier> notifier) : shell_(&shell), notifier_(std::move(notifier)) {}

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
        // The notifier reports the answer on the event loop; grading it waits for the store, so
        // it runs on the command thread, after the commands that came before it.
        if (run_in_order_) {
            on_action = [run = run_in_order_, act = std::move(on_action)](const std::string& key) {
                run([act, key] { act(key); });
            };
        }
        return notifier_->show_card(card, std::move(on_action));
    }
    // Set once, before the scheduler starts and any card is shown.
    void run_actions_with(InOrderRunner run_in_order) { run_in_order_ = std::move(run_in_order); }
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
    Result<std::vector<Voice>> voices() override {
        return with_speaker<std::vector<Voice>>([](Speaker& speaker) { return speaker.voices(); });
    }
    Result<void> speak(const std::string& text, const Voice* voice) override {
        return with_speaker<void>([&text, voice](Speaker& speaker) { return speaker.speak(text, voice); });
    }
    void stop_speaking() override {
        static_cast<void>(with_speaker<void>([](Speaker& speaker) {
            speaker.stop();
            return Result<void>();
        }));
    }
    ~QtDesktop() override {
        speech_thread_.quit();
        speech_thread_.wait();
    }

private:
    // Speech has a thread of its own: its engine may take seconds to start (it connects to the
    // speech service and reads every voice), and neither the tray nor the pages' other commands
    // wait for that. Started at the first word, so a session that never speaks has no such
    // thread; callers (tasks, a reminder read aloud on the pool) wait there for the answer.
    template <class T>
    Result<T> with_speaker(const std::function<Result<T>(Speaker&)>& use) {
        {
            const std::lock_guard lock(speech_start_);
            if (!speech_thread_.isRunning()) speech_thread_.start();
        }
        Result<T> answer = fail(speech_unavailable);
        Speaker* speaker = speaker_.get();
        QMetaObject::invokeMethod(speaker, [&answer, &use, speaker] { answer = use(*speaker); },
                                  Qt::BlockingQueuedConnection);
        return answer;
    }

    static std::unique_ptr<Speaker> speaker_on(QThread& thread) {
        auto speaker = std::make_unique<Speaker>();
        speaker->moveToThread(&thread);
        return speaker;
    }

    QPointer<Shell> shell_;
    std::unique_ptr<Notifier> notifier_;
    InOrderRunner run_in_order_;
    QThread speech_thread_;
    std::mutex speech_start_;
    // Made here, on the event-loop thread, and handed to the speech thread before it starts;
    // destroyed after that thread has ended.
    std::unique_ptr<Speaker> speaker_ = speaker_on(speech_thread_);
};

}  // namespace

Shell::Shell(std::unique_ptr<Notifier> notifier, QString window_program, QString channel_path, int window_grace_ms)
    : notifier_(notifier.get()),
      desktop_(std::make_shared<QtDesktop>(*this, std::move(notifier))),
      windows_(std::move(window_program), std::move(channel_path), window_grace_ms) {}

Shell::~Shell() {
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
    windows_.quit();
    QCoreApplication::exit(status);
}

Result<void> Shell::build_tray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return fail("the desktop has no notification area for the tray icon");
    }
    tray_menu_ = std::make_unique<QMenu>();
    QObject::connect(tray_menu_->addAction(QStringLiteral("Open")), &QAction::triggered, this,
                     [this] { show_main_window(); });
    QObject::connect(tray_menu_->addAction(QStringLiteral("Quit")), &QAction::triggered, this, [this] { quit(0); });

    tray_ = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
    tray_->setToolTip(QStringLiteral("Quillory"));
    tray_->setContextMenu(tray_menu_.get());
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        // A left click; the menu, double clicks and the middle button leave the window alone.
        if (why == QSystemTrayIcon::Trigger) {
            show_main_window();
        }
    });
    tray_->show();
    notifier_->use_tray(tray_.get());
    return {};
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
