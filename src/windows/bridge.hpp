#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QWebEnginePage;

namespace quillory::shell {

class WindowHost;

// The object one window's page talks to over its web channel. It knows its window's
// label, answers only pages of the program's own origin and enforces the window's grants.
class Bridge final : public QObject {
    Q_OBJECT
public:
    Bridge(WindowHost& host, QString label, QWebEnginePage& page);

    [[nodiscard]] const QString& label() const { return label_; }
    // Whether the page as now loaded has a handler for `event`.
    [[nodiscard]] bool listens(const QString& event) const { return listening_.contains(event); }

public slots:
    // A command of the core; the answer comes back through answered(id, ...).
    void invoke(int id, const QString& name, const QString& args_json);
    // One of the shell's own operations, if this window is granted it.
    void shell(int id, const QString& operation, const QString& args_json);
    // The page now handles `event`: an event kept for it can go.
    void listening(const QString& event);

signals:
    void answered(int id, bool ok, const QString& json);
    void event(const QString& name, const QString& payload_json);

private:
    [[nodiscard]] bool page_is_ours() const;
    void answer_error(int id, const QString& text);

    WindowHost& host_;
    QString label_;
    QPointer<QWebEnginePage> page_;
    QSet<QString> listening_;
};

}  // namespace quillory::shell
