#include "shell/shell.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "shell/bridge.hpp"
#include "shell/config.hpp"
#include "shell/scheme_handler.hpp"
#include "shell/web_window.hpp"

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
        return notifier_->show_card(card, std::move(on_action));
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

private:
    QPointer<Shell> shell_;
    std::unique_ptr<Notifier> notifier_;
};

// Qt's web channel client, run in every page before the page's own scripts.
QWebEngineScript web_channel_script() {
    QFile source(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    source.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(QStringLiteral("qwebchannel"));
    script.setSourceCode(QString::fromUtf8(source.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

}  // namespace

Shell::Shell(std::unique_ptr<Notifier> notifier, LinkOpener open_link)
    : notifier_(notifier.get()),
      desktop_(std::make_shared<QtDesktop>(*this, std::move(notifier))),
      open_link_(std::move(open_link)),
      // An off-the-record profile: the pages keep nothing on disk of their own.
      profile_(std::make_unique<QWebEngineProfile>()),
      color_scheme_(make_platform_color_scheme()) {
    // Pages in the "System" theme ask again as the desktop changes.
    QObject::connect(color_scheme_.get(), &ColorScheme::changed, this,
                     [this] { broadcast(QStringLiteral("color-scheme-changed"), QStringLiteral("null")); });
#ifndef QUILLORY_DEV_SERVER
    profile_->installUrlSchemeHandler(pages_origin().scheme().toUtf8(), new PagesSchemeHandler(profile_.get()));
#endif
    profile_->scripts()->insert(web_channel_script());
    // A page's download is an export the page made (a blob of its own): the user says where
    // it goes. Nothing else is ever saved.
    QObject::connect(profile_.get(), &QWebEngineProfile::downloadRequested, this,
                     [this](QWebEngineDownloadRequest* download) {
                         if (download->url().scheme() != QStringLiteral("blob")) {
                             download->cancel();
                             return;
                         }
                         const QString path = QFileDialog::getSaveFileName(
                             window(main_label), QStringLiteral("Export words"),
                             QDir::home().filePath(download->suggestedFileName()),
                             QStringLiteral("CSV files (*.csv);;All files (*)"));
                         if (path.isEmpty()) {
                             download->cancel();
                             return;
                         }
                         const QFileInfo target(path);
                         download->setDownloadDirectory(target.absolutePath());
                         download->setDownloadFileName(target.fileName());
                         download->accept();
                     });
}

Shell::~Shell() {
    // A reminder on its way may not reach for the tray once it is gone.
    notifier_->use_tray(nullptr);
    // Windows hold pages of the profile; they go first.
    for (auto& [label, window] : windows_) {
        delete window.data();
    }
}

WebWindow* Shell::window(const QString& label) const {
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.data();
}

Result<WebWindow*> Shell::create_window(const WindowOptions& options) {
    // Windows are found, granted and closed by label: one without could never be reached again.
    if (options.label.isEmpty()) {
        return fail("a window needs a label");
    }
    if (window(options.label) != nullptr) {
        return fail("a window labelled " + options.label.toStdString() + " already exists");
    }
    if (!options.path.startsWith(QLatin1Char('/')) || options.path.startsWith(QStringLiteral("//"))) {
        return fail("a window shows a page of the program: " + options.path.toStdString() + " is no such page");
    }
    auto* created = new WebWindow(*this, options.label, options.path);  // NOLINT: deleted on close or by ~Shell
    created->setWindowTitle(options.title);
    created->resize(options.size);
    if (!options.resizable) {
        created->setFixedSize(options.size);
    }
    if (options.center) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = created->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            created->move(frame.topLeft());
        }
    }
    windows_[options.label] = created;
    if (options.shown) {
        created->show();
    }
    return created;
}

void Shell::forget_window(const QString& label) { windows_.erase(label); }

void Shell::show_main_window() {
    WebWindow* main = window(main_label);
    if (main == nullptr) {
        return;
    }
    // Each step on its own; none of them reports a failure worth acting on.
    main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
    main->show();
    main->raise();
    main->activateWindow();
}

void Shell::open_word(const WordLink& link) {
    show_main_window();
    broadcast(QStringLiteral("open-word"),
              QStringLiteral(R"({"topicId":%1,"wordId":%2})").arg(link.topic_id).arg(link.word_id));
}

void Shell::quit(int status) {
    quitting_ = true;
    // exit() ends the loop without asking windows to close, so nothing can veto it.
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

Result<void> Shell::open_url(const QUrl& url) {
    static const QSet<QString> allowed = {QStringLiteral("mailto"), QStringLiteral("tel"), QStringLiteral("http"),
                                          QStringLiteral("https")};
    if (!url.isValid() || !allowed.contains(url.scheme().toLower())) {
        return fail("only mailto:, tel:, http: and https: addresses can be opened: " +
                    url.toDisplayString().toStdString());
    }
    if (!open_link_(url)) {
        return fail("the address could not be opened: " + url.toDisplayString().toStdString());
    }
    return {};
}

void Shell::broadcast(const QString& event, const QString& payload_json) {
    QMetaObject::invokeMethod(
        this,
        [this, event, payload_json] {
            for (const auto& [label, window] : windows_) {
                if (Bridge* bridge = window ? window->bridge() : nullptr) {
                    emit bridge->event(event, payload_json);
                }
            }
        },
        Qt::QueuedConnection);
}

}  // namespace quillory::shell
