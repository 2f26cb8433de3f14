#include "windows/bridge.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>

#include "core/json.hpp"
#include "windows/config.hpp"
#include "windows/web_window.hpp"
#include "windows/window_host.hpp"

namespace quillory::shell {
namespace {

QString json_string(const QString& text) {
    return QString::fromStdString(to_json_text(Json(text.toStdString())));
}

}  // namespace

Bridge::Bridge(WindowHost& host, QString label, QWebEnginePage& page)
    : host_(host), label_(std::move(label)), page_(&page) {
    // A page loaded anew registers its handlers anew.
    connect(&page, &QWebEnginePage::loadStarted, this, [this] { listening_.clear(); });
}

void Bridge::listening(const QString& event) {
    if (!page_is_ours()) return;
    listening_.insert(event);
    host_.page_listens(label_, event);
}

bool Bridge::page_is_ours() const { return page_ && is_pages_origin(page_->url()); }

void Bridge::answer_error(int id, const QString& text) { emit answered(id, false, json_string(text)); }

void Bridge::invoke(int id, const QString& name, const QString& args_json) {
    if (!page_is_ours()) {
        return;  // a page of another origin learns nothing, not even that we exist
    }
    // The answer may come after the window went; it is then dropped.
    const QPointer<Bridge> self(this);
    // A deck's file is chosen here, in the window program, by the windows granted it; the
    // resident program reads it by its path. The dialog is modal: opened once this call has
    // returned, so that the web engine's own work (the page's painting, its input, the core's
    // events) goes on while it is open rather than waiting inside the engine's message.
    // So is the folder kept in step through.
    if (name == operation::choose_deck_file || name == operation::choose_sync_folder) {
        if (!granted_operations(label_).contains(name)) {
            answer_error(id, QStringLiteral("%1 not allowed for the window %2").arg(name, label_));
            return;
        }
        const bool deck = name == operation::choose_deck_file;
        QTimer::singleShot(0, this, [this, self, id, deck] {
            const QString path = deck ? host_.choose_deck_file(label_) : host_.choose_sync_folder(label_);
            if (self) emit self->answered(id, true, path.isEmpty() ? QStringLiteral("null") : json_string(path));
        });
        return;
    }
    host_.invoke(name, args_json, [self, id](bool ok, const QString& json) {
        if (self) emit self->answered(id, ok, json);
    });
}

void Bridge::shell(int id, const QString& operation, const QString& args_json) {
    if (!page_is_ours()) {
        return;
    }
    if (!granted_operations(label_).contains(operation)) {
        answer_error(id, QStringLiteral("%1 not allowed for the window %2").arg(operation, label_));
        return;
    }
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
        emit answered(id, true, host_.window(label) != nullptr ? QStringLiteral("true") : QStringLiteral("false"));
    } else if (operation == operation::focus_window) {
        WebWindow* target = host_.window(label);
        if (target == nullptr) {
            done(fail("no window labelled " + label.toStdString()));
            return;
        }
        target->raise();
        target->activateWindow();
        done({});
    } else if (operation == operation::create_window) {
        const auto created = host_.create_window({label, args.value(QStringLiteral("url")).toString(),
                                                   args.value(QStringLiteral("title")).toString(),
                                                   QSize(args.value(QStringLiteral("width")).toInt(800),
                                                         args.value(QStringLiteral("height")).toInt(600)),
                                                   args.value(QStringLiteral("resizable")).toBool(true),
                                                   args.value(QStringLiteral("center")).toBool(false)});
        done(created ? Result<void>() : Result<void>(fail(created.error())));
    } else if (operation == operation::close_window) {
        done({});
        // After the answer has left: closing destroys this bridge with its window.
        if (WebWindow* own = host_.window(label_)) {
            QTimer::singleShot(0, own, [own] { own->close(); });
        }
    } else if (operation == operation::color_scheme) {
        const auto dark = host_.color_scheme();
        emit answered(id, true, !dark ? QStringLiteral("null") : *dark ? QStringLiteral("\"dark\"") : QStringLiteral("\"light\""));
    } else if (operation == operation::open_url) {
        done(host_.open_url(QUrl(args.value(QStringLiteral("url")).toString(), QUrl::StrictMode)));
    } else if (operation == operation::quit_app) {
        done(host_.quit_program());
    } else {
        answer_error(id, QStringLiteral("unknown operation %1").arg(operation));
    }
}

}  // namespace quillory::shell
