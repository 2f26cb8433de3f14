/*
 * Fixes the origin that windows load their pages from and that navigation and bridge calls are
 * checked against, and maps a window's label to the shell operations the bridge will carry out for
 * it.
 */
#include "windows/config.hpp"

#include <QWebEngineUrlScheme>

namespace quillory::shell {
namespace {

// Must match the scheme in pages_origin's address, or the pages load under a scheme that was never
// registered.
constexpr auto scheme = "quillory";

}  // namespace

QUrl pages_origin() {
#ifdef QUILLORY_DEV_SERVER
    return QUrl(QStringLiteral("http://localhost:1420"));
#else
    return QUrl(QStringLiteral("quillory://app"));
#endif
}

bool is_pages_origin(const QUrl& url) {
    const QUrl origin = pages_origin();
    return url.scheme() == origin.scheme() && url.host() == origin.host() && url.port() == origin.port();
}

void register_pages_scheme() {
    QWebEngineUrlScheme pages(scheme);
    pages.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    pages.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                   QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(pages);
}

QSet<QString> granted_operations(const QString& window_label) {
    if (window_label == main_label) {
        return {operation::window_exists, operation::focus_window, operation::create_window, operation::open_url,
                operation::color_scheme, operation::quit_app, operation::choose_deck_file,
                operation::choose_sync_folder};
    }
    if (window_label == QStringLiteral("about")) {
        return {operation::window_exists, operation::close_window, operation::color_scheme};
    }
    // Any other label lands here, so a new kind of window can only ask whether a window exists
    // until it gets a branch above.
    return {operation::window_exists};
}

}  // namespace quillory::shell
