#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

namespace quillory::shell {

// Where the pages come from: the program's own scheme, or Vite's dev server in a dev build.
QUrl pages_origin();
bool is_pages_origin(const QUrl& url);
// The scheme has to be known to the web engine before the application object exists.
void register_pages_scheme();

inline const QString main_label = QStringLiteral("main");

// The shell's own page operations, granted per window; the core's commands are open to all.
namespace operation {
inline const QString window_exists = QStringLiteral("window_exists");
inline const QString focus_window = QStringLiteral("focus_window");
inline const QString create_window = QStringLiteral("create_window");
inline const QString close_window = QStringLiteral("close_window");
inline const QString open_url = QStringLiteral("open_url");
inline const QString color_scheme = QStringLiteral("color_scheme");
inline const QString quit_app = QStringLiteral("quit_app");
// Asked for as a command ("choose_deck_file"), answered by the window program itself.
inline const QString choose_deck_file = QStringLiteral("choose_deck_file");
// The same for the folder the word book is kept in step through ("choose_sync_folder").
inline const QString choose_sync_folder = QStringLiteral("choose_sync_folder");
}  // namespace operation

QSet<QString> granted_operations(const QString& window_label);

}  // namespace quillory::shell
