/*
 * Carries a page's calls into the program and sends each answer back under the id the page chose.
 * Both entry points, invoke and shell, check the page's origin first and stay silent if it fails.
 * Commands go to the dispatcher, whose answer is queued back to this object's thread; window
 * operations must also be granted to label_ and are answered before shell returns.
 */
#include "shell/bridge.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>

#include "core/json.hpp"
#include "shell/config.hpp"
#include "shell/shell.hpp"
#include "shell/web_window.hpp"

namespace quillory::shell {
namespace {

// Error text travels as JSON like other answers, so its quotes are escaped: no "x" becomes "no
// \"x\"".
QString json_string(const QString& text) {
    return QString::fromStdString(to_json_text(Json(text.toStdString())));
}

}  // namespace

Bridge::Bridge(Shell& shell, QString label, QWebEnginePage& page) : shell_(shell), label_(std::move(label)), page_(&page) {}

// Asked on each call, because the page may have navigated since the last one; once the page is
// destroyed page_ is null and this is false.
bool Bridge::page_is_ours() const { return page_ && is_pages_origin(page_->url()); }

void Bridge::answer_error(int id, const QString& text) { emit answered(id, false, json_string(text)); }

void Bridge::invoke(int id, const QString& name, const QString& args_json) {
    if (!page_is_ours()) {
        return;  // a page of another origin learns nothing, not even that we exist
    }
    const Dispatcher* dispatcher = shell_.dispatcher();
    // A command may finish after its window has gone, so the responder holds a guarded pointer
    // instead of this.
    const QPointer<Bridge> self(this);
    // Task-mode answers arrive on a pool thread; they are handed back to this thread.
    Responder respond = [self, id](Answer answer) {
        // Queued even when the answer comes at once, so answered is then emitted after invoke has
        // returned.
        QMetaObject::invokeMethod(
            self.data(),
            [self, id, answer = std::move(answer)] {
                if (self) {
                    emit self->answered(id, answer.ok, QString::fromStdString(answer.json));
                }
            },
            Qt::QueuedConnection);
    };
    // Without a dispatcher the page gets the same error as for an unknown command.
    if (dispatcher == nullptr || !dispatcher->dispatch(name.toStdString(), args_json.toStdString(), std::move(respond))) {
        answer_error(id, QStringLiteral("command %1 not found").arg(name));
    }
}

void Bridge::shell(int id, const QString& operation, const QString& args_json) {
    if (!page_is_ours()) {
        return;
    }
    if (!granted_operations(label_).contains(operation)) {
        // Both values go into one arg call, so a %2 inside the page's operation text is not
        // replaced.
        answer_error(id, QStringLiteral("%1 not allowed for the window %2").arg(operation, label_));
        return;
    }
    // Text that is not a JSON object gives an empty one: label is then empty and the other values
    // take their defaults.
    const QJsonObject args = QJsonDocument::fromJson(args_json.toUtf8()).object();
    const QString label = args.value(QStringLiteral("label")).toString();
    auto done = [&](const Result<void>& result) {
        if (result) {
            emit answered(id, true, QStringLiteral("null"));
        } else {
            answer_error(id, QString::fromStdString(result.error()));
        }
    };

    if (operation == operation::window_exists) {
        emit answered(id, true, shell_.window(label) != nullptr ? QStringLiteral("true") : QStringLiteral("false"));
    } else if (operation == operation::focus_window) {
        WebWindow* target = shell_.window(label);
        if (target == nullptr) {
            done(fail("no window labelled " + label.toStdString()));
            return;
        }
        target->raise();
        target->activateWindow();
        done({});
    } else if (operation == operation::create_window) {
        // A missing or non-numeric size falls back by itself: {"width": 1024} gives 1024 by 600.
        const auto created = shell_.create_window({label, args.value(QStringLiteral("url")).toString(),
                                                   args.value(QStringLiteral("title")).toString(),
                                                   QSize(args.value(QStringLiteral("width")).toInt(800),
                                                         args.value(QStringLiteral("height")).toInt(600)),
                                                   args.value(QStringLiteral("resizable")).toBool(true),
                                                   args.value(QStringLiteral("center")).toBool(false)});
        done(created ? Result<void>() : Result<void>(fail(created.error())));
    } else if (operation == operation::close_window) {
        done({});
        // After the answer has left: closing destroys this bridge with its window.
        if (WebWindow* own = shell_.window(label_)) {
            // Closes the caller's own window, whatever label the arguments name; with own as
            // context, the timer lapses if the window goes first.
            QTimer::singleShot(0, own, [own] { own->close(); });
        }
    } else if (operation == operation::color_scheme) {
        const auto dark = shell_.color_scheme();
        emit answered(id, true, !dark ? QStringLiteral("null") : *dark ? QStringLiteral("\"dark\"") : QStringLiteral("\"light\""));
    } else if (operation == operation::open_url) {
        done(shell_.open_url(QUrl(args.value(QStringLiteral("url")).toString(), QUrl::StrictMode)));
    } else {
        // Reached by an operation that is granted but has no branch above.
        answer_error(id, QStringLiteral("unknown operation %1").arg(operation));
    }
}

}  // namespace quillory::shell
