#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/desktop.hpp"

namespace quillory::test {

// A Desktop that records what the core asked of it; callable from any thread.
class RecordingDesktop : public Desktop {
public:
    struct Notification {
        std::string title;
        std::string body;
        bool operator==(const Notification&) const = default;
    };
    struct Event {
        std::string name;
        std::string payload;
        bool operator==(const Event&) const = default;
    };

    void emit_event(const std::string& event, const std::string& payload_json) override {
        std::function<void(const Event&)> hook;
        {
            const std::lock_guard lock(mutex_);
            events_.push_back({event, payload_json});
            changed_.notify_all();
            hook = on_event_;
        }
        if (hook) hook({event, payload_json});
    }
    // Runs for every event from now on, outside the recorder's lock, as a page's handler would.
    void on_event(std::function<void(const Event&)> hook) {
        const std::lock_guard lock(mutex_);
        on_event_ = std::move(hook);
    }

    Result<void> show_notification(const std::string& title, const std::string& body) override {
        const std::lock_guard lock(mutex_);
        notifications_.push_back({title, body});
        changed_.notify_all();
        if (fail_notifications_) {
            return fail("notification service unavailable");
        }
        return {};
    }

    // Recorded as any notification, with where its click leads kept apart.
    Result<void> show_word_notification(const std::string& title, const std::string& body, const WordLink& link) override {
        {
            const std::lock_guard lock(mutex_);
            links_.push_back(link);
        }
        return show_notification(title, body);
    }

    // Cards are recorded as notifications too; only a desktop told so claims to show buttons.
    bool notifications_have_actions() override {
        const std::lock_guard lock(mutex_);
        return with_actions_;
    }
    Result<void> show_card(const Card& card, std::function<void(const std::string&)> on_action) override {
        {
            const std::lock_guard lock(mutex_);
            cards_.push_back({card, std::move(on_action)});
        }
        return show_notification(card.title, card.body);
    }
    // The program's own reminder window, recorded apart from the notifications with how long it
    // stays; answered with answer_window.
    void show_reminder_window(const Card& card, std::function<void(const std::string&)> on_action,
                              std::chrono::steady_clock::duration lasting) override {
        const std::lock_guard lock(mutex_);
        windows_.push_back({card, std::move(on_action), lasting});
        changed_.notify_all();
    }
    struct Window {
        Card card;
        std::chrono::steady_clock::duration lasting{};
    };
    std::vector<Window> reminder_windows() const {
        const std::lock_guard lock(mutex_);
        std::vector<Window> shown;
        for (const auto& w : windows_) shown.push_back({w.card, w.lasting});
        return shown;
    }
    // A button of reminder window `index` pressed; false when it has no such button or was
    // answered already.
    bool answer_window(std::size_t index, const std::string& key) {
        std::function<void(const std::string&)> on_action;
        {
            const std::lock_guard lock(mutex_);
            if (index >= windows_.size()) return false;
            auto& shown = windows_[index];
            const bool carried = std::any_of(shown.card.actions.begin(), shown.card.actions.end(),
                                             [&](const NotificationAction& action) { return action.key == key; });
            if (!carried || !shown.on_action) return false;
            on_action = std::exchange(shown.on_action, nullptr);
        }
        on_action(key);
        return true;
    }

    void use_language(const std::optional<std::string>& chosen) override {
        const std::lock_guard lock(mutex_);
        languages_.push_back(chosen);
    }
    // Each language the core told the desktop to speak, null for the system's.
    std::vector<std::optional<std::string>> languages() const {
        const std::lock_guard lock(mutex_);
        return languages_;
    }
    void open_word(const WordLink& link) override {
        const std::lock_guard lock(mutex_);
        opened_.push_back(link);
    }

    // Speech: none until the test gives the system voices; what was said is recorded with the
    // voice's name ("" for the default voice).
    struct Spoken {
        std::string text;
        std::string voice;
        bool operator==(const Spoken&) const = default;
    };
    void give_voices(std::vector<Voice> voices) {
        const std::lock_guard lock(mutex_);
        voices_ = std::move(voices);
        speech_ = true;
    }
    // Known, as a real engine's, once they were first asked for.
    Result<std::vector<Voice>> voices() override {
        const std::lock_guard lock(mutex_);
        asked_for_voices_ = true;
        if (!speech_) return fail("Speech is not available on this system");
        return voices_;
    }
    std::optional<std::vector<Voice>> known_voices() override {
        const std::lock_guard lock(mutex_);
        if (!asked_for_voices_) return std::nullopt;
        return speech_ ? voices_ : std::vector<Voice>{};
    }
    Result<void> speak(const std::string& text, const Voice* voice) override {
        const std::lock_guard lock(mutex_);
        if (!speech_) return fail("Speech is not available on this system");
        spoken_.push_back({text, voice != nullptr ? voice->name : std::string()});
        changed_.notify_all();
        return {};
    }
    std::vector<Spoken> spoken() const {
        const std::lock_guard lock(mutex_);
        return spoken_;
    }
    void spawn(Work /*work*/, std::function<void()> task) override { task(); }
    void show_main_window() override {}
    void exit(int /*status*/) override {}

    void show_actions() {
        const std::lock_guard lock(mutex_);
        with_actions_ = true;
    }

    std::vector<Card> cards() const {
        const std::lock_guard lock(mutex_);
        std::vector<Card> shown;
        for (const auto& [card, on_action] : cards_) shown.push_back(card);
        return shown;
    }
    std::vector<WordLink> opened() const {
        const std::lock_guard lock(mutex_);
        return opened_;
    }

    // The user answers card `index` with `key`, as a notification server would report it: only
    // the card's own actions, and each card at most once. False when nothing ran.
    bool answer(std::size_t index, const std::string& key) {
        std::function<void(const std::string&)> on_action;
        {
            const std::lock_guard lock(mutex_);
            if (index >= cards_.size()) return false;
            auto& [card, waiting] = cards_[index];
            const bool carried = std::any_of(card.actions.begin(), card.actions.end(),
                                             [&](const NotificationAction& action) { return action.key == key; });
            if (!carried || !waiting) return false;
            on_action = std::exchange(waiting, nullptr);
        }
        on_action(key);
        return true;
    }

    void fail_notifications() {
        const std::lock_guard lock(mutex_);
        fail_notifications_ = true;
    }

    std::vector<Notification> notifications() const {
        const std::lock_guard lock(mutex_);
        return notifications_;
    }
    std::vector<WordLink> links() const {
        const std::lock_guard lock(mutex_);
        return links_;
    }
    std::vector<Event> events() const {
        const std::lock_guard lock(mutex_);
        return events_;
    }

    // True once at least `count` notifications were shown; false when the patience ran out.
    bool wait_for_notifications(std::size_t count, std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return notifications_.size() >= count; });
    }
    bool wait_for_spoken(std::size_t count, std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return spoken_.size() >= count; });
    }

private:
    std::vector<Voice> voices_;
    bool asked_for_voices_ = false;
    bool speech_ = false;
    std::vector<Spoken> spoken_;
    mutable std::mutex mutex_;
    std::function<void(const Event&)> on_event_;
    std::condition_variable changed_;
    std::vector<Notification> notifications_;
    std::vector<Event> events_;
    std::vector<WordLink> links_;
    bool fail_notifications_ = false;
    bool with_actions_ = false;
    std::vector<std::pair<Card, std::function<void(const std::string&)>>> cards_;
    struct ShownWindow {
        Card card;
        std::function<void(const std::string&)> on_action;
        std::chrono::steady_clock::duration lasting{};
    };
    std::vector<ShownWindow> windows_;
    std::vector<WordLink> opened_;
    std::vector<std::optional<std::string>> languages_;
};

}  // namespace quillory::test
