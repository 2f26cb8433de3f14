#include "windows/web_window.hpp"

#include <QTimer>

#include <QPointer>

#include <QCloseEvent>
#include <QWebChannel>

#include "windows/bridge.hpp"
#include "windows/config.hpp"
#include "windows/window_host.hpp"

namespace quillory::shell {

bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/, bool /*is_main_frame*/) {
    // Pages leave the program only through open_url, never by navigating.
    return is_pages_origin(url);
}

QWebEnginePage* GuardedPage::createWindow(WebWindowType /*type*/) { return nullptr; }

WebWindow::WebWindow(WindowHost& host, const QString& label, const QString& path) : host_(host), label_(label) {
    auto* page = new GuardedPage(&host.profile(), this);  // NOLINT: owned by this window
    bridge_ = new Bridge(host, label, *page);             // NOLINT: owned by the page
    bridge_->setParent(page);
    auto* channel = new QWebChannel(page);  // NOLINT: owned by the page
    // One channel per window: a channel's signals reach every page on it.
    channel->registerObject(QStringLiteral("bridge"), bridge_);
    page->setWebChannel(channel);
    setPage(page);
    setContextMenuPolicy(Qt::NoContextMenu);
    if (label != main_label) {
        setAttribute(Qt::WA_DeleteOnClose);
    }
    QUrl url = pages_origin();
    url.setPath(path);
    load(url);
}

void WebWindow::closeEvent(QCloseEvent* event) {
    host_.remember_place(label_);
    if (label_ == main_label && !host_.quitting()) {
        // Closing the main window only hides it; its page stays as it was.
        event->ignore();
        hide_when_the_page_lets(false);
        return;
    }
    host_.forget_window(label_);
    QWebEngineView::closeEvent(event);
}

void WebWindow::hide_when_the_page_lets(bool asked_before) {
    // "close", "stay" or "asking"; a page that cannot answer (not loaded, a script error) holds
    // nothing back.
    const QString question = asked_before
                                 ? QStringLiteral("typeof window.__quilloryCloseAnswer !== 'function' ? 'close' : window.__quilloryCloseAnswer()")
                                 : QStringLiteral("typeof window.__quilloryMayClose !== 'function' || window.__quilloryMayClose() ? 'close' : 'asking'");
    page()->runJavaScript(question, [window = QPointer<WebWindow>(this)](const QVariant& answer) {
        if (!window || !window->isVisible()) return;
        const QString said = answer.toString();
        if (!answer.isValid() || said == QStringLiteral("close")) {
            window->hide();
        } else if (said == QStringLiteral("asking")) {
            QTimer::singleShot(100, window, [window] {
                if (window) window->hide_when_the_page_lets(true);
            });
        }
    });
}

void WebWindow::hideEvent(QHideEvent* event) {
    QWebEngineView::hideEvent(event);
    host_.windows_changed();
}

}  // namespace quillory::shell
