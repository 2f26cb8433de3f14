#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <QWidget>

#include "core/desktop.hpp"

class QTimer;

namespace quillory::shell {

// A reminder in a small window of the program's own, for a desktop with no notification service
// (a plain window manager and a panel): the card's title and text and its buttons, in the corner
// of the screen, above the other windows, never taking the focus as it comes. A button answers
// once and closes it; so does the end of its time. On the event-loop thread.
class ReminderWindow final : public QWidget {
    Q_OBJECT
public:
    ReminderWindow(const Card& card, std::function<void(const std::string&)> on_action,
                   std::chrono::steady_clock::duration lasting);

private:
    std::function<void(const std::string&)> on_action_;
};

// The one reminder window there is at a time: the next one takes its place.
class ReminderWindows {
public:
    void show(const Card& card, std::function<void(const std::string&)> on_action,
              std::chrono::steady_clock::duration lasting);
    void close();

private:
    std::unique_ptr<ReminderWindow> window_;
};

}  // namespace quillory::shell
