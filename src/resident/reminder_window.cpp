#include "resident/reminder_window.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace quillory::shell {
namespace {

// A timer's interval is an int of milliseconds: an interval too long for it (or none) keeps the
// window until it is answered or the next one comes.
constexpr std::chrono::milliseconds longest_timer{std::numeric_limits<int>::max()};

}  // namespace

ReminderWindow::ReminderWindow(const Card& card, std::function<void(const std::string&)> on_action,
                               std::chrono::steady_clock::duration lasting)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint),
      on_action_(std::move(on_action)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    const QString title = QString::fromStdString(card.title);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);  // NOLINT: owned by this window, as its children are
    auto* heading = new QLabel(title, this);  // NOLINT
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);
    auto* text = new QLabel(QString::fromStdString(card.body), this);  // NOLINT
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout();  // NOLINT: owned by the window's layout
    layout->addLayout(buttons);
    buttons->addStretch();
    for (const NotificationAction& action : card.actions) {
        auto* button = new QPushButton(QString::fromStdString(action.label), this);  // NOLINT
        button->setAccessibleName(QString::fromStdString(action.label));
        buttons->addWidget(button);
        // Once the learner turns to the window, the keys start at its first button.
        if (buttons->count() == 2) button->setFocus();
        connect(button, &QPushButton::clicked, this, [this, key = action.key] {
            // Once: the window goes with its answer, and the answer may show the next one.
            const auto answer = std::exchange(on_action_, nullptr);
            hide();
            if (answer) answer(key);
        });
    }
    setMinimumWidth(320);
    setMaximumWidth(480);
    adjustSize();
    // Where notifications appear on most desktops: the top right corner of the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        const QRect room = screen->availableGeometry();
        move(room.right() - width() - 16, room.top() + 16);
    }
    const auto limit = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(lasting), longest_timer);
    if (limit > std::chrono::milliseconds::zero() && lasting < std::chrono::steady_clock::duration::max()) {
        QTimer::singleShot(limit, this, [this] {
            on_action_ = nullptr;
            hide();
        });
    }
}

void ReminderWindows::show(const Card& card, std::function<void(const std::string&)> on_action,
                           std::chrono::steady_clock::duration lasting) {
    // The one before goes later: it may be the one whose button brought this one.
    if (window_) window_.release()->deleteLater();
    window_ = std::make_unique<ReminderWindow>(card, std::move(on_action), lasting);
    window_->show();
}

void ReminderWindows::close() {
    if (window_) window_.release()->deleteLater();
}

}  // namespace quillory::shell
