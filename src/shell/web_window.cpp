#include "shell/web_window.hpp"

#include <QCloseEvent>
#include <QWebChannel>

#include "shell/bridge.hpp"
#include "shell/config.hpp"
#include "shell/shell.hpp"

namespace quillory::shell {

bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/, bool /*is_main_frame*/) {
    // Pages leave the program only through open_url, never by navigating.
    return is_pages_origin(url);
}

QWebEnginePage* GuardedPage::createWindow(WebWindowType /*type*/) { return nullptr; }

WebWindow::WebWindow(Shell& shell, const QString& label, const QString& path) : shell_(shell), label_(label) {
    auto* page = new GuardedPage(&shell.profile(), this);  // NOLINT: owned by this window
    bridge_ = new Bridge(shell, label, *page);             // NOLINT: owned by the page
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
    if (label_ == main_label && !shell_.quitting()) {
        // Closing the main window only hides it; its page stays as it was.
        event->ignore();
        hide();
        return;
    }
    shell_.forget_window(label_);
    QWebEngineView::closeEvent(event);
}

}  // namespace quillory::shell
