#include "windows/window_host.hpp"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "quillory/identity.hpp"
#include "windows/bridge.hpp"
#include "windows/config.hpp"
#include "windows/scheme_handler.hpp"
#include "windows/web_window.hpp"

namespace quillory::shell {
namespace {

const QString open_word_event = QStringLiteral("open-word");

// Where the main window was, for the next window process and the next run: a file of our own in
// the user's configuration folder (the word book's folder holds only the book and its copies).
QSettings window_places() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
                           QString::fromUtf8(identity::identifier.data(), static_cast<qsizetype>(identity::identifier.size()));
    return {folder + QStringLiteral("/windows.ini"), QSettings::IniFormat};
}

QString place_key(const QString& label) { return label + QStringLiteral("/geometry"); }

// The titles pages give their windows, in the catalogue under the context the windows read them from.
[[maybe_unused]] constexpr const char* page_titles[] = {
    //: The About window's title.
    QT_TRANSLATE_NOOP("Window", "About Quillory"),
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

WindowHost::WindowHost(FrameChannel& channel, LinkOpener open_link, int grace_ms)
    : channel_(channel),
      open_link_(std::move(open_link)),
      // An off-the-record profile: the pages keep nothing on disk of their own.
      profile_(std::make_unique<QWebEngineProfile>()),
      color_scheme_(make_platform_color_scheme()) {
    connect(&channel_, &FrameChannel::received, this, &WindowHost::received);
    // Without the resident program there is nobody to answer the pages.
    connect(&channel_, &FrameChannel::closed, this, [this] { quit(0); });
    grace_.setSingleShot(true);
    grace_.setInterval(grace_ms);
    connect(&grace_, &QTimer::timeout, this, [this] { quit(0); });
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
                             //: The title of the dialog that saves the exported words.
                             window(main_label), QCoreApplication::translate("Window", "Export words"),
                             QDir::home().filePath(download->suggestedFileName()),
                             //: The save dialog's file types; the patterns in brackets stay as they are.
                             QCoreApplication::translate("Window", "CSV files (*.csv);;All files (*)"));
                         if (path.isEmpty()) {
                             download->cancel();
                             return;
                         }
                         const QFileInfo target(path);
                         download->setDownloadDirectory(target.absolutePath());
                         download->setDownloadFileName(target.fileName());
                         download->accept();
                     });
    // Started for a window that has yet to be asked for: the grace runs from the start.
    windows_changed();
    follow_language();
}

QString WindowHost::translated_title(const QString& title) {
    const QByteArray source = title.toUtf8();
    return QCoreApplication::translate("Window", source.constData());
}

void WindowHost::follow_language() {
    invoke(QStringLiteral("get_language"), QStringLiteral("{}"), [this](bool ok, const QString& json) {
        if (!ok) return;
        const QString effective = QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("effective")).toString();
        if (!translations_.use(effective.toStdString())) return;
        for (const auto& [label, window] : windows_) {
            if (window) window->setWindowTitle(translated_title(titles_[label]));
        }
    });
}

WindowHost::~WindowHost() {
    // Windows hold pages of the profile; they go first.
    for (auto& [label, window] : windows_) {
        delete window.data();
    }
}

WebWindow* WindowHost::window(const QString& label) const {
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.data();
}

Result<WebWindow*> WindowHost::create_window(const WindowOptions& options) {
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
    auto* created = new WebWindow(*this, options.label, options.path);  // NOLINT: deleted on close or by ~WindowHost
    titles_[options.label] = options.title;
    created->setWindowTitle(translated_title(options.title));
    // Its last size and place, moved onto a screen there is now when the one it was on has gone.
    const QByteArray place = options.remembered ? window_places().value(place_key(options.label)).toByteArray() : QByteArray();
    if (place.isEmpty() || !created->restoreGeometry(place)) created->resize(options.size);
    if (!options.resizable) {
        created->setFixedSize(options.size);
    }
    if (options.center && place.isEmpty()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = created->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            created->move(frame.topLeft());
        }
    }
    windows_[options.label] = created;
    if (options.remembered) remembered_.insert(options.label);
    created->show();
    windows_changed();
    return created;
}

void WindowHost::forget_window(const QString& label) {
    remembered_.erase(label);
    windows_.erase(label);
    titles_.erase(label);
    windows_changed();
}

void WindowHost::windows_changed() {
    const bool any_shown = std::any_of(windows_.begin(), windows_.end(), [](const auto& entry) {
        return entry.second && entry.second->isVisible();
    });
    if (any_shown) {
        grace_.stop();
    } else if (!grace_.isActive()) {
        grace_.start();
    }
}

void WindowHost::show_main_window() {
    WebWindow* main = window(main_label);
    if (main == nullptr) {
        const auto created =
            create_window({main_label, QStringLiteral("/"), QStringLiteral("Quillory"), QSize(800, 600), true, false, true});
        if (!created) return;
        main = *created;
    }
    // Each step on its own; none of them reports a failure worth acting on.
    main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
    main->show();
    main->raise();
    main->activateWindow();
    windows_changed();
}

void WindowHost::open_word(const QString& payload_json) {
    show_main_window();
    pending_open_word_ = payload_json;
    deliver_open_word();
}

void WindowHost::deliver_open_word() {
    WebWindow* main = window(main_label);
    Bridge* bridge = main != nullptr ? main->bridge() : nullptr;
    if (!pending_open_word_ || bridge == nullptr || !bridge->listens(open_word_event)) return;
    broadcast(open_word_event, *std::exchange(pending_open_word_, std::nullopt));
}

void WindowHost::page_listens(const QString& label, const QString& event) {
    if (label == main_label && event == open_word_event) deliver_open_word();
}

void WindowHost::remember_place(const QString& label) {
    WebWindow* shown = window(label);
    if (shown == nullptr || !shown->isVisible() || !remembered_.contains(label)) return;
    auto places = window_places();
    places.setValue(place_key(label), shown->saveGeometry());
}

void WindowHost::quit(int status) {
    // Windows still on screen as the program ends come back where they are.
    for (const QString& label : remembered_) remember_place(label);
    quitting_ = true;
    // exit() ends the loop without asking windows to close, so nothing can veto it. Posted, as
    // it only ends a loop that runs: a channel found closed while the host is still being made
    // (its first command cannot be sent) would otherwise leave the process running its grace.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}

Result<void> WindowHost::quit_program() {
    if (!channel_.connected()) return fail("the program is not running");
    channel_.send({FrameKind::QuitProgram, 0, false, {}, {}});
    return {};
}

namespace {

bool has_lone_surrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (unit.isSurrogate()) {
            return true;
        }
    }
    return false;
}

}  // namespace

void WindowHost::invoke(const QString& name, const QString& args_json, Responder respond) {
    if (!channel_.connected()) {
        respond(false, QStringLiteral("\"the program is not running\""));
        return;
    }
    // A name this long is none of the commands; the not-found text quotes less of it than is kept.
    Frame frame{FrameKind::Invoke, next_id_++, false, name.left(FrameChannel::max_name_units), {}};
    // Each UTF-16 unit is at least a byte of UTF-8: text longer than a frame is not converted.
    if (args_json.size() <= static_cast<qsizetype>(FrameChannel::max_bytes)) frame.json = args_json.toUtf8();
    if (frame.json.size() < args_json.size() || !FrameChannel::fits(frame)) {
        const std::string text = echo_sent(frame.name.toStdString()) + ": the arguments are too large";
        respond(false, QString::fromStdString(to_json_text(Json(text))));
        return;
    }
    // The page's own bridge writes a lone surrogate as its escape, which the core refuses by the
    // argument's name; one sent raw would become "?" in UTF-8, so it is refused here.
    if (has_lone_surrogate(args_json)) {
        const std::string text = echo_sent(frame.name.toStdString()) + ": the arguments are not valid Unicode text";
        respond(false, QString::fromStdString(to_json_text(Json(text))));
        return;
    }
    const quint64 id = frame.id;
    waiting_.emplace(id, std::move(respond));
    channel_.send(frame);
}

void WindowHost::received(const Frame& frame) {
    switch (frame.kind) {
        case FrameKind::Answer: {
            const auto found = waiting_.find(frame.id);
            if (found == waiting_.end()) return;
            const Responder respond = std::move(found->second);
            waiting_.erase(found);
            respond(frame.ok, QString::fromUtf8(frame.json));
            return;
        }
        case FrameKind::Event:
            if (frame.name == QStringLiteral("preferences-changed")) follow_language();
            broadcast(frame.name, QString::fromUtf8(frame.json));
            return;
        case FrameKind::Show:
        case FrameKind::OpenWord:
            // Ending already, it leaves the window to the process the resident program starts
            // next, which it does for every window asked for and not taken.
            if (quitting_) return;
            if (frame.kind == FrameKind::Show) {
                show_main_window();
            } else {
                open_word(QString::fromUtf8(frame.json));
            }
            channel_.send({FrameKind::Taken, frame.id, true, {}, {}});
            return;
        case FrameKind::Quit: quit(0); return;
        case FrameKind::Invoke:  // only the resident program answers commands
        case FrameKind::QuitProgram:
        case FrameKind::Taken: return;
    }
}

Result<void> WindowHost::open_url(const QUrl& url) {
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

QString WindowHost::choose_deck_file(const QString& label) {
    return QFileDialog::getOpenFileName(window(label),
                                        //: The title of the dialog that opens a flashcard deck to import.
                                        QCoreApplication::translate("Window", "Import a flashcard deck"), QDir::homePath(),
                                        //: The open dialog's file types; the patterns in brackets stay as they are.
                                        QCoreApplication::translate("Window", "Flashcard decks (*.apkg *.colpkg);;All files (*)"));
}

QString WindowHost::choose_sync_folder(const QString& label) {
    return QFileDialog::getExistingDirectory(window(label),
                                             //: The title of the dialog that chooses the folder the word book is kept in step through (a folder a sync tool or a cloud drive keeps on every computer).
                                             QCoreApplication::translate("Window", "Choose the folder to keep in step through"),
                                             QDir::homePath());
}

void WindowHost::broadcast(const QString& event, const QString& payload_json) {
    for (const auto& [label, window] : windows_) {
        if (Bridge* bridge = window ? window->bridge() : nullptr) {
            emit bridge->event(event, payload_json);
        }
    }
}

}  // namespace quillory::shell
