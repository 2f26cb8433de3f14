#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWebEnginePage;

namespace quillory::shell {

class Shell;

// The object one window's page talks to over its web channel. It knows its window's
// label, answers only pages of the program's own origin and enforces the window's grants.
class Bridge final : public QObject {
    Q_OBJECT
public:
    Bridge(Shell& shell, QString label, QWebEnginePage& page);

    [[nodiscard]] const QString& label() const { return label_; }

public slots:
    // A command of the core; the answer comes back through answered(id, ...).
    void invoke(int id, const QString& name, const QString& args_json);
    // One of the shell's own operations, if this window is granted it.
    void shell(int id, const QString& operation, const QString& args_json);

signals:
    void answered(int id, bool ok, const QString& json);
    void event(const QString& name, const QString& payload_json);

private:
    [[nodiscard]] bool page_is_ours() const;
    void answer_error(int id, const QString& text);

    Shell& shell_;
    QString label_;
    QPointer<QWebEnginePage> page_;
};

}  // namespace quillory::shell
