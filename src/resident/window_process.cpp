#include "resident/window_process.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QThreadPool>
#include <QTimer>

#include "core/dispatcher.hpp"
#include "core/json.hpp"
#include "platform/memory.hpp"
#include "channel/local_name.hpp"
#include "resident/child_lifetime.hpp"
#include "resident/event_loop_call.hpp"

namespace quillory::shell {
namespace {

// The answers a user would miss: changes to the word book, the settings or the sign-in, and an
// export that never reached its file. A read is simply asked again by the next page; an import
// (of a list or of a deck) is told as a notification of its own.
constexpr std::array kept_commands = {
    std::string_view("add_word"),        std::string_view("update_word"),        std::string_view("delete_word"),
    std::string_view("toggle_topic"),    std::string_view("rename_topic"),       std::string_view("delete_topic"),
    std::string_view("update_settings"), std::string_view("update_preferences"), std::string_view("set_autostart"),
    std::string_view("set_word_known"),  std::string_view("set_topic_language"), std::string_view("grade_word"),
    std::string_view("undo_grade"),      std::string_view("restore_backup"),     std::string_view("export_words"),
    std::string_view("login"),           std::string_view("logout"),
};

// More would be more than a returning user reads; the oldest go first.
constexpr std::size_t max_kept = 8;
// An error is told, not archived: argument errors quote what was sent.
constexpr qsizetype max_kept_error_units = 300;

// The error text of a failed answer, the value of one that succeeded.
QJsonValue said(const LostAnswer& answer) {
    return QJsonDocument::fromJson("[" + answer.json + "]").array().first();
}

}  // namespace

WindowProcess::WindowProcess(QString program, QString channel_path, int grace_ms, Tell tell)
    : program_(std::move(program)), channel_path_(std::move(channel_path)), grace_ms_(grace_ms), tell_(std::move(tell)) {
    connect(&server_, &QLocalServer::newConnection, this, &WindowProcess::accept);
}

WindowProcess::~WindowProcess() {
    const bool told = channel_ && channel_->connected();
    quit();
    // Told to end, it ends on its own; only one that does not is killed, and so is one still
    // starting, which has shown nothing and cannot be told yet.
    if (QProcess* process = process_) {
        if (channel_) channel_->flush();
        // Its end is announced from inside the wait, which lets go of process_.
        if (!told || !process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

Result<void> WindowProcess::listen() {
    // Only this user's processes reach the private folder; a socket left by a crash goes.
    QLocalServer::removeServer(channel_path_);
    auto name = hold_server_name(channel_path_);
    if (!name) return fail(name.error());
    channel_name_ = std::move(*name);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(channel_path_)) {
        return fail("cannot listen on " + channel_path_.toStdString() + ": " + server_.errorString().toStdString());
    }
    return {};
}

void WindowProcess::start() {
    if (process_) return;
    auto* process = new QProcess(this);  // NOLINT: owned by this object, deleted when it ends
    process->setProgram(program_);
    process->setArguments(
        {QStringLiteral("--channel"), channel_path_, QStringLiteral("--grace-ms"), QString::number(grace_ms_)});
    // Its messages are the program's own.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    end_with_this_process(*process);
    connect(process, &QProcess::finished, this, [this, process](int status, QProcess::ExitStatus how) {
        // Ending by itself (its grace ran out) it says 0; anything else is a failure.
        const bool failed = how == QProcess::CrashExit || status != 0;
        ended(process,
              how == QProcess::CrashExit ? QStringLiteral("it crashed (signal %1)").arg(status)
                                         : QStringLiteral("exit status %1").arg(status),
              failed && !ending_);
        // What the channel and its pages' answers took goes back to the system.
        QTimer::singleShot(0, this, [] { platform::release_free_memory(); });
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        std::fprintf(stderr, "quillory: the window program %s did not start: %s\n", qPrintable(program_),
                     qPrintable(process->errorString()));
        if (process_ == process) {
            process_ = nullptr;
            // Started again it would fail again: what was asked for is told, not retried.
            if (!asked_.empty()) {
                asked_.clear();
                cannot_show(QStringLiteral("the window program %1 could not be started: %2")
                                .arg(program_, process->errorString()));
            }
        }
        process->deleteLater();
    });
    process_ = process;
    reached_ = false;
    ending_ = false;
    process->start();
}

void WindowProcess::ended(QProcess* process, const QString& why, bool unasked) {
    process->deleteLater();
    if (process_ != process) return;
    process_ = nullptr;
    // Frames still on the way from it are read to the end; nothing more goes to it.
    channel_ = nullptr;
    if (unasked) std::fprintf(stderr, "quillory: the window program ended unexpectedly: %s\n", qPrintable(why));
    if (!reached_) {
        // It never reached us: starting another would likely end the same way.
        if (!asked_.empty()) {
            asked_.clear();
            cannot_show(QStringLiteral("the window program %1 ended before it opened a window (%2)").arg(program_, why));
        }
        return;
    }
    // Ended with windows asked for and not taken: its grace ran out as they came, or it died.
    // Each goes to a new window process, once.
    const auto tried_twice = std::remove_if(asked_.begin(), asked_.end(), [](const Asked& asked) {
        return asked.on_way && asked.sent >= 2;
    });
    const bool dropped = tried_twice != asked_.end();
    asked_.erase(tried_twice, asked_.end());
    for (Asked& asked : asked_) asked.on_way = false;
    if (dropped) {
        cannot_show(QStringLiteral("the window program %1 ended before it showed the window (%2)").arg(program_, why));
    }
    if (!asked_.empty()) {
        start();
        return;
    }
    // Its windows went with it, and nothing brings them back: the user hears why, and Open.
    if (unasked && !dropped) tell_crash(why);
}

void WindowProcess::cannot_show(const QString& why) {
    //: A notification's title when the main window cannot be shown; its body says why, in English.
    if (tell_) tell_(QCoreApplication::translate("Notice", "Quillory cannot open its window"), why.left(1).toUpper() + why.mid(1), {});
}

void WindowProcess::tell_crash(const QString& why) {
    // A window process that crashes again and again would otherwise bury the desktop in notices.
    constexpr auto told_at_most_every = std::chrono::minutes(1);
    const auto now = std::chrono::steady_clock::now();
    if (!tell_ || (crash_told_ && now - *crash_told_ < told_at_most_every)) return;
    crash_told_ = now;
    //: A notification when the window's own process crashed; its Open starts a new window. Its body says why, in English.
    tell_(QCoreApplication::translate("Notice", "The Quillory window closed unexpectedly"), why.left(1).toUpper() + why.mid(1),
          [self = QPointer<WindowProcess>(this)] { if (self) self->show(); });
}

void WindowProcess::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // One window process at a time: the one we started and are waiting for.
        if (!process_ || (channel_ && channel_->connected())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* channel = new FrameChannel(socket, socket);  // NOLINT: owned by the socket
        socket->setParent(this);
        const QPointer<FrameChannel> from(channel);
        connect(channel, &FrameChannel::received, this, [this, from](const Frame& frame) { received(from, frame); });
        connect(channel, &FrameChannel::closed, socket, &QObject::deleteLater);
        channel_ = channel;
        reached_ = true;
        for (Asked& asked : asked_) {
            if (!asked.on_way) deliver(asked);
        }
    }
}

void WindowProcess::deliver(Asked& asked) {
    channel_->send(asked.frame);
    ++asked.sent;
    asked.on_way = true;
}

void WindowProcess::ask(Frame frame) {
    frame.id = next_asked_++;
    asked_.push_back({std::move(frame)});
    if (channel_ && channel_->connected()) {
        deliver(asked_.back());
        return;
    }
    // None yet, or one on its way out: what it has not taken goes to the next one.
    start();
}

void WindowProcess::show() { ask({FrameKind::Show, 0, false, {}, {}}); }

void WindowProcess::open_word(const WordLink& link) {
    ask({FrameKind::OpenWord, 0, false, {},
         QStringLiteral(R"({"topicId":%1,"wordId":%2})").arg(link.topic_id).arg(link.word_id).toUtf8()});
}

void WindowProcess::send_event(const QString& event, const QString& payload_json) {
    if (channel_ && channel_->connected()) channel_->send({FrameKind::Event, 0, false, event, payload_json.toUtf8()});
}

void WindowProcess::quit() {
    ending_ = true;
    if (channel_ && channel_->connected()) channel_->send({FrameKind::Quit, 0, false, {}, {}});
    asked_.clear();
}

void WindowProcess::received(const QPointer<FrameChannel>& from, const Frame& frame) {
    if (frame.kind == FrameKind::QuitProgram) {
        emit quit_asked();
        return;
    }
    if (frame.kind == FrameKind::Taken) {
        asked_.erase(std::remove_if(asked_.begin(), asked_.end(),
                                    [&frame](const Asked& asked) { return asked.frame.id == frame.id; }),
                     asked_.end());
        return;
    }
    if (frame.kind != FrameKind::Invoke) return;
    serve_invoke(dispatcher_, from, frame, this,
                 [this, command = frame.name, args = frame.json](const LostAnswer& answer) {
                     undelivered(command, args, answer);
                 });
}

void serve_invoke(const Dispatcher* dispatcher, const QPointer<FrameChannel>& channel, const Frame& frame,
                  QObject* context, std::function<void(const LostAnswer&)> lost) {
    const quint64 id = frame.id;
    // Answers come from the command thread or a pool thread: the answer's bytes are made there,
    // and only the sending is handed back to the channel's thread. They are sent from where the
    // core made them: an export as long as the book is neither copied nor held twice.
    Responder respond = [context = QPointer<QObject>(context), channel, id, name = frame.name,
                         lost = std::move(lost)](Answer answer) {
        if (!context) return;
        // One the channel cannot carry is told as such, instead of the window waiting for it.
        if (!FrameChannel::fits(FrameKind::Answer, 0, answer.json.size())) {
            answer = {false, to_json_text(Json(name.toStdString() + ": the answer is too large"))};
        }
        auto held = std::make_shared<const std::string>(std::move(answer.json));
        QMetaObject::invokeMethod(
            context,
            [channel, id, lost, ok = answer.ok, held = std::move(held)]() mutable {
                const QByteArray json = QByteArray::fromRawData(held->data(), static_cast<qsizetype>(held->size()));
                if (channel && channel->connected()) {
                    channel->send({FrameKind::Answer, id, ok, {}, json, std::move(held)});
                    return;
                }
                if (lost) lost({ok, json});
                if (held->size() >= FrameChannel::release_apart_bytes) FrameChannel::release_apart(std::move(held));
            },
            Qt::QueuedConnection);
    };
    if (dispatcher == nullptr ||
        !dispatcher->dispatch(frame.name.toStdString(),
                              Dispatcher::ArgsSource([json = frame.json] { return json.toStdString(); }),
                              std::move(respond))) {
        if (channel) {
            const std::string text = to_json_text(Json(unknown_command_text(frame.name.toStdString())));
            channel->send({FrameKind::Answer, id, false, {}, QByteArray::fromStdString(text)});
        }
    }
}

void WindowProcess::add_commands(Dispatcher& dispatcher) {
    // What is kept belongs to the event loop, where answers are lost; the command runs on the
    // command thread. This object lives as long as the shell, which outlives every command.
    dispatcher.add({"take_undelivered_answers", Mode::Immediate, [this](const Call& /*call*/) {
                        return on_owner_thread(this, [this]() -> Outcome { return take_kept(); });
                    }});
}

void WindowProcess::keep(const QString& command, const LostAnswer& answer) {
    if (std::find(kept_commands.begin(), kept_commands.end(), command.toStdString()) == kept_commands.end()) return;
    const bool told = !kept_.empty();
    const bool with_error = !answer.ok && command != QStringLiteral("login");
    kept_.push_back({command, answer.ok, with_error ? said(answer).toString().left(max_kept_error_units) : QString()});
    if (kept_.size() > max_kept) kept_.pop_front();
    // A main page already on screen takes them now; one that starts later, as it starts.
    if (!told) send_event(QStringLiteral("undelivered-answers"), QStringLiteral("null"));
}

std::string WindowProcess::take_kept() {
    Json taken = Json::array();
    for (const Kept& kept : kept_) {
        taken.push_back({{"command", kept.command.toStdString()},
                         {"ok", kept.ok},
                         {"error", kept.ok || kept.error.isEmpty() ? Json(nullptr) : Json(kept.error.toStdString())}});
    }
    kept_.clear();
    return to_json_text(taken);
}

void WindowProcess::undelivered(const QString& command, const QByteArray& args_json, const LostAnswer& answer) {
    if (command != QStringLiteral("import_words") && command != QStringLiteral("import_deck")) {
        keep(command, answer);
        return;
    }
    if (!tell_) return;
    // An import changed the word book whether or not its page saw the end; a dry run changed
    // nothing and has nobody left to show its preview to. Which it was is in its arguments, the
    // whole list: read on the pool, so the tray does not wait for a long list to be parsed.
    // The answer is copied (an import's is short): the bytes it borrows go with this call.
    QThreadPool::globalInstance()->start([self = QPointer<WindowProcess>(this), args_json,
                                          answer = LostAnswer{answer.ok, QByteArray(answer.json.constData(), answer.json.size())}] {
        if (QJsonDocument::fromJson(args_json).object().value(QStringLiteral("dryRun")).toBool(true)) return;
        // The program ends without waiting for the pool, so the event loop is there to take it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, answer] { if (self) self->tell_import(answer); }, Qt::QueuedConnection);
    });
}

void WindowProcess::tell_import(const LostAnswer& answer) {
    const QJsonValue value = said(answer);
    if (!answer.ok) {
        //: A notification once the import's window has gone: %1 is why, in the core's words.
        tell_(QStringLiteral("Quillory"), QCoreApplication::translate("Notice", "Import failed: %1").arg(value.toString()), {});
        return;
    }
    const QJsonObject summary = value.toObject();
    const int duplicates = summary.value(QStringLiteral("duplicates")).toInt();
    // A list's import counts the words "imported", a deck's the words "added".
    const int imported = summary.value(summary.contains(QStringLiteral("added")) ? QStringLiteral("added")
                                                                                  : QStringLiteral("imported"))
                             .toInt();
    //: A notification once the import's window has gone: how many words the import added.
    QString told = QCoreApplication::translate("Notice", "Imported %n words", nullptr, imported);
    //: Follows the count of words imported when the list held words the book had already.
    if (duplicates > 0) told += QCoreApplication::translate("Notice", ", %n duplicates skipped", nullptr, duplicates);
    tell_(QStringLiteral("Quillory"), told, {});
}

}  // namespace quillory::shell
