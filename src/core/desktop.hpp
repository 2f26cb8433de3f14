#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/reminder_texts.hpp"
#include "core/result.hpp"

namespace quillory {

// What a background task waits on. Work that waits on the network has a room of its own, so
// a server that never answers holds up only other network work, never the local tasks; so
// has work that waits on the speech service.
enum class Work { Local, Network, Speech };

// Where a reminder leads when the user clicks it: the word in its topic's word book.
struct WordLink {
    std::int64_t topic_id = 0;
    std::int64_t word_id = 0;
};

// A button on a notification: the key the desktop reports back and the label the user reads.
struct NotificationAction {
    std::string key;
    std::string label;
};

// A reminder the learner answers on the notification itself.
struct Card {
    std::string title;
    std::string body;
    std::vector<NotificationAction> actions;
};

// What a desktop without a speech service answers when asked to speak.
inline constexpr const char* speech_unavailable = "Speech is not available on this system";

// A voice of the system's speech service: its language as a BCP 47 tag and its name.
struct Voice {
    std::string language;
    std::string name;
    bool operator==(const Voice&) const = default;
};

// Everything the core may ask of the desktop. The shell implements it with the real
// windows; tests implement it with a recorder. Every operation may be called from any thread.
class Desktop {
public:
    Desktop() = default;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    virtual ~Desktop() = default;

    // Sends an event to every page; payload_json is one JSON value as text.
    virtual void emit_event(const std::string& event, const std::string& payload_json) = 0;
    virtual Result<void> show_notification(const std::string& title, const std::string& body) = 0;
    // A reminder that opens its word when clicked; a desktop that cannot tell clicks shows it
    // as any other notification. Fails when no notification service took it.
    virtual Result<void> show_word_notification(const std::string& title, const std::string& body,
                                                const WordLink& /*link*/) {
        return show_notification(title, body);
    }
    // Whether notifications can carry buttons of their own; asked before each reminder, as the
    // notification service may change.
    virtual bool notifications_have_actions() { return false; }
    // A card in the reminder's own place: the card shown before is closed as it comes, so
    // unanswered reminders never pile up, and a card answered is closed too. `on_action` runs at
    // most once, with the key of one of the card's own actions (the program runs it on its
    // command thread, so a grade never holds up the event loop); a card closed, dismissed or
    // expired never runs it. Fails when no notification service took it: nobody saw it.
    virtual Result<void> show_card(const Card& card, std::function<void(const std::string& key)> /*on_action*/) {
        return show_notification(card.title, card.body);
    }
    // A reminder no notification service could show, in a small window of the program's own:
    // the card's text and buttons, `on_action` as for a card; it closes by itself after `lasting`
    // and gives its place to the next one. The core calls it only once show_card or
    // show_word_notification failed.
    virtual void show_reminder_window(const Card& /*card*/, std::function<void(const std::string& key)> /*on_action*/,
                                      std::chrono::steady_clock::duration /*lasting*/) {}
    // The system's voices, by language then name, the speech engine started first if need be
    // (a wait of bounded length: call it from `Work::Speech` tasks only); fails with "Speech is
    // not available on this system" when there is no speech service.
    virtual Result<std::vector<Voice>> voices() { return fail(speech_unavailable); }
    // The voices as far as they are known, starting nothing: null before the speech engine was
    // first started, and again once a missing service is due to be looked for. Each time they
    // become known, the pages hear "voices-changed" with the list.
    virtual std::optional<std::vector<Voice>> known_voices() { return std::vector<Voice>{}; }
    // Asks for `text` to be said in `voice` (null: the system's default voice), cutting off what
    // was being said; returns at once, never waiting for the speech service.
    virtual Result<void> speak(const std::string& /*text*/, const Voice* /*voice*/) {
        return fail(speech_unavailable);
    }
    virtual void stop_speaking() {}
    // The words of reminder cards, in the language the program speaks now; they live as long
    // as the desktop.
    virtual const ReminderTexts& reminder_texts() { return english_reminder_texts(); }
    // The user chose the language the program speaks (null: the system's); everything the
    // desktop says from now on says it in that language.
    virtual void use_language(const std::optional<std::string>& /*chosen*/) {}
    // The main window, told which word to show (a clicked reminder).
    virtual void open_word(const WordLink& /*link*/) {}
    // Runs a task on the background pool for its kind of work; it is never awaited.
    virtual void spawn(Work work, std::function<void()> task) = 0;
    virtual void show_main_window() = 0;
    virtual void exit(int status) = 0;
};

}  // namespace quillory
