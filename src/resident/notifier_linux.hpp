#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QObject>
#include <QString>

#include "resident/notifier.hpp"

namespace quillory::shell {

// Answers to our own notifications: the server's signals, taken for the ids it gave to the
// notifications we sent, for the actions each of them carries, and nothing else. Lives on the
// event-loop thread.
class NotificationClicks final : public QObject {
    Q_OBJECT
public:
    using OnAction = std::function<void(const std::string&)>;

    // `close` closes a notification on the server; the clicks close each one they answer with it,
    // as not every server closes a notification whose action was invoked.
    explicit NotificationClicks(std::function<void(uint)> close = {}) : close_(std::move(close)) {}

    void remember(uint id, QStringList keys, OnAction on_action);
    [[nodiscard]] bool awaits(uint id) const { return waiting_.contains(id); }
    // How many of the server's ids have been taken in so far.
    [[nodiscard]] std::uint64_t remembered() const { return remembered_; }
    // The card on screen in the reminder's place, 0 for none; read from any thread.
    [[nodiscard]] uint card() const { return card_.load(); }
    void set_card(uint id) { card_.store(id); }
    // The notifications of ours with buttons that the server still shows, as far as it said; any
    // thread.
    void add_shown(uint id);
    void drop_shown(uint id);
    [[nodiscard]] std::vector<uint> take_shown();

public slots:
    void action_invoked(uint id, const QString& action_key);
    void closed(uint id, uint reason);
    // Another server (or none) took the name: its ids are not the ones we were given.
    void forget_all();
    // A card being replaced: answers to its id are the new card's from now on.
    void forget(uint id) { waiting_.erase(id); }

private:
    struct Waiting {
        QStringList keys;
        OnAction on_action;
        std::uint64_t order = 0;
    };
    // A server that never says a notification closed must not make this grow for ever.
    static constexpr std::size_t most_remembered = 64;
    std::map<uint, Waiting> waiting_;
    std::uint64_t remembered_ = 0;
    std::atomic<uint> card_ = 0;
    std::function<void(uint)> close_;
    std::mutex shown_mutex_;
    std::set<uint> shown_;  // guarded by shown_mutex_
};

// org.freedesktop.Notifications on a D-Bus session bus.
class DbusNotifier final : public Notifier {
public:
    // The clicks' slots are let go of by Qt when their object goes with this notifier. A server
    // that has not said what it can within `ask_limit` is taken to have said nothing.
    explicit DbusNotifier(QDBusConnection bus, std::chrono::milliseconds ask_limit = std::chrono::seconds(2));

    Result<void> show(const std::string& title, const std::string& body) override;
    Result<void> show_clickable(const std::string& title, const std::string& body,
                                std::function<void()> on_click) override;
    bool has_actions() override;
    Result<void> show_card(const Card& card, std::function<void(const std::string&)> on_action) override;
    void close_all() override;
    [[nodiscard]] bool service_missing() const override { return missing_.load(); }
    void on_service_change(std::function<void()> on_change) override { on_change_ = std::move(on_change); }

    // True once the server's id for a clickable notification is known, until it is clicked or
    // closed; on the event-loop thread.
    [[nodiscard]] bool awaits_click(uint id) const { return clicks_->awaits(id); }

    // The body as the server must receive it so that it displays exactly `body`.
    static QString body_for_server(const std::string& body, bool server_parses_markup);

    // The card on screen in the reminder's place, 0 for none; on the event-loop thread.
    [[nodiscard]] uint card() const { return clicks_->card(); }
    // How many replies naming an id have been read; on the event-loop thread.
    [[nodiscard]] std::uint64_t ids_read() const { return clicks_->remembered(); }
    // How many times the service's name has changed hands; from any thread.
    [[nodiscard]] std::uint64_t servers_seen() const { return servers_seen_.load(); }

private:
    struct Capabilities {
        bool body_markup = false;
        bool actions = false;
    };
    // Nothing while the server cannot be asked (it may not have started yet).
    std::optional<Capabilities> capabilities();
    bool server_parses_markup();
    // Sends a notification with `actions` (key, label, ...) whose answers go to `on_action`;
    // a card closes the card before it.
    Result<void> send(const std::string& title, const std::string& body, const QStringList& actions,
                      NotificationClicks::OnAction on_action, bool card);
    // Asks the server to close notification `id`, without waiting; any thread.
    void close(uint id);
    void set_missing(bool missing);

    QDBusConnection bus_;
    int ask_limit_ms_;
    std::mutex mutex_;
    std::optional<Capabilities> capabilities_;  // guarded by mutex_
    std::atomic<std::uint64_t> servers_seen_ = 0;  // changed under mutex_, read anywhere
    std::unique_ptr<NotificationClicks> clicks_;
    std::unique_ptr<QDBusServiceWatcher> owner_watch_;
    std::atomic<bool> missing_ = false;
    std::function<void()> on_change_;  // set before the first reminder
};

}  // namespace quillory::shell
