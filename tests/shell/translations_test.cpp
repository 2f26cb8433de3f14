// The resident program's words in the language it speaks: its catalogues compiled in, the
// tray menu and the reminder cards switched at once when the user picks another language, and
// English exactly as the core says it.
#include <atomic>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "commands/learning_commands.hpp"
#include "commands/word_store_commands.hpp"
#include "core/dispatcher.hpp"
#include "core/languages.hpp"
#include "core/wake_channel.hpp"
#include "db/word_store.hpp"
#include "platform/local_time.hpp"
#include "resident/reminder_texts.hpp"
#include "resident/shell.hpp"
#include "scheduler/review.hpp"

namespace quillory::shell {
namespace {

// Cards as a notification server with buttons shows them, answered by the test.
class CardRecorder final : public Notifier {
public:
    // A card as it was shown, with the callback that takes the key of the button pressed. The
    // callback is empty for a plain notice, so only a card from show_card can be answered.
    struct Shown {
        Card card;
        std::function<void(const std::string&)> on_action;
    };
    // A plain notice goes into the same list as a card without buttons, so the last entry is the
    // latest thing said, whichever way it was shown.
    Result<void> show(const std::string& title, const std::string& body) override {
        shown_->push_back({Card{title, body, {}}, {}});
        return {};
    }
    bool has_actions() override { return true; }
    Result<void> show_card(const Card& card, std::function<void(const std::string&)> on_action) override {
        shown_->push_back({card, std::move(on_action)});
        return {};
    }
    // The list is shared rather than returned by reference: the recorder is moved into the shell,
    // and the fixture goes on reading what it records.
    [[nodiscard]] std::shared_ptr<std::vector<Shown>> shown() const { return shown_; }

private:
    std::shared_ptr<std::vector<Shown>> shown_ = std::make_shared<std::vector<Shown>>();
};

std::vector<std::string> labels(const Card& card) {
    std::vector<std::string> said;
    for (const NotificationAction& action : card.actions) said.push_back(action.label);
    return said;
}

class Translated : public ::testing::Test {
protected:
    // Builds the resident program around the recorder. The list has to be taken before the
    // recorder is moved away, and the states are registered before the commands run that look them
    // up.
    Translated() {
        auto recorder = std::make_unique<CardRecorder>();
        shown_ = recorder->shown();
        // The window program's path does not exist, so no real window can open, and the channel
        // lies in the test's own directory.
        shell_ = std::make_unique<Shell>(std::move(recorder), QStringLiteral("/nonexistent/quillory-window"),
                                         dir_.filePath(QStringLiteral("channel")), 60000, std::chrono::minutes(1));
        shell_->use_language(std::nullopt);
        shell_->build_tray();
        auto db = db::open_word_store(dir_.path().toStdString());
        EXPECT_TRUE(db) << db.error();
        db_ = *db;
        // The receiver is kept in the fixture so that the sender given to the scheduler's handle
        // has its other end for the whole test.
        auto [sender, receiver] = make_wake_channel();
        wake_.emplace(std::move(receiver));
        const auto& states = shell_->states();
        states->manage(db_);
        states->manage(shell_->desktop());
        states->manage(std::make_shared<SchedulerHandle>(SchedulerHandle{std::move(sender)}));
        // The system reports only the plain locale, which is what a preference of null falls back
        // to: English.
        states->manage(std::make_shared<SystemLanguages>(SystemLanguages{[] { return std::vector<std::string>{"C"}; }}));
        states->manage(std::make_shared<learning::LocalClock>(learning::LocalClock{platform::local_moment_now}));
        // Tasks run at once on the calling thread, whatever kind of work they are. This is what
        // lets call() return an answer without an event loop.
        dispatcher_ = std::make_unique<Dispatcher>(states, [](Work, std::function<void()> task) { task(); });
        commands::add_word_store_commands(*dispatcher_);
        commands::add_learning_commands(*dispatcher_);
        // The first word in an empty store. remind() refers to it by the ids written there, all 1,
        // so nothing may be added before it.
        EXPECT_EQ(call("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})"), "null");
    }

    // Runs a command and returns its answer as JSON. The callback writes to a local, so it must
    // have run before dispatch returns; a command left unanswered gives an empty string.
    std::string call(const std::string& name, const std::string& args) {
        std::string answered;
        dispatcher_->dispatch(name, args, [&](Answer answer) { answered = answer.json; });
        return answered;
    }

    [[nodiscard]] QStringList menu() const {
        QStringList items;
        for (const QAction* action : shell_->tray_menu()->actions()) items << action->text();
        return items;
    }

    // A reminder of the word, as the scheduler shows it, answered `key` when given.
    Card remind(bool quiz = false) {
        // Each look at the steady clock is two seconds on: no answer here comes too soon.
        const auto reminders = std::make_shared<ReviewReminders>(ReviewReminders{
            shell_->desktop().get(), db_, learning::LocalClock{platform::local_moment_now},
            [seconds = std::make_shared<std::atomic<int>>(0)] { return std::chrono::seconds(seconds->fetch_add(2)); }, WakeNudge{}});
        // The result is dropped because the card itself is what counts: it is read back as the
        // last one recorded.
        static_cast<void>(show_review(reminders, Word{1, "chat", "cat", "French", 0, {}, ""}, WordLink{1, 1}, quiz, std::chrono::hours(1)));
        return shown_->back().card;
    }
    Card answer(const std::string& key) {
        // The callback is copied out first. Pressing a button can record another card, and the
        // growing vector may then move its elements while the callback in it is still running.
        const auto on_action = shown_->back().on_action;
        on_action(key);
        return shown_->back().card;
    }

    // Declared first and so destroyed last: the database and the channel inside it are let go
    // before the directory is removed.
    QTemporaryDir dir_;
    std::shared_ptr<std::vector<CardRecorder::Shown>> shown_;
    std::unique_ptr<Shell> shell_;
    std::shared_ptr<DbState> db_;
    std::optional<WakeReceiver> wake_;
    std::unique_ptr<Dispatcher> dispatcher_;
};

// Walks one quiz through: the question offers only the meaning, showing it offers the grades, and
// a grade brings the confirmation with Undo.
TEST_F(Translated, EnglishSaysWhatTheCoreSaysAndTheSourceTextsExactly) {
    EXPECT_EQ(shell_->translations().language(), "en");
    EXPECT_EQ(menu(), (QStringList{QStringLiteral("Open"), QStringLiteral("Quit")}));
    EXPECT_EQ(labels(remind(true)), std::vector<std::string>{"Show Meaning"});
    EXPECT_EQ(labels(answer("show")), (std::vector<std::string>{"Open", "Again", "Good"}));
    const Card confirmation = answer("good");
    EXPECT_EQ(labels(confirmation), (std::vector<std::string>{"Open", "Undo"}));
    EXPECT_EQ(confirmation.body, "Good\nNext: in 2 days");
}

TEST_F(Translated, AChosenLanguageSpeaksAtOnceInTheTrayAndTheNextReminderAndGoesBackToTheSystems) {
    ASSERT_EQ(call("update_preferences", R"({"language":"de"})"), "null");
    EXPECT_EQ(shell_->translations().language(), "de");
    EXPECT_EQ(menu(), (QStringList{QStringLiteral("Öffnen"), QStringLiteral("Beenden")}));
    EXPECT_EQ(labels(remind(true)), std::vector<std::string>{"Bedeutung zeigen"});
    EXPECT_EQ(labels(answer("show")), (std::vector<std::string>{"Öffnen", "Nochmal", "Gut"}));
    Card confirmation = answer("again");
    EXPECT_EQ(labels(confirmation), (std::vector<std::string>{"Öffnen", "Rückgängig"}));
    // The next learning day, in German.
    EXPECT_EQ(confirmation.body, "Nochmal\nWieder fällig: morgen");
    // Days ahead in the language's plural, then the day as German writes it, the year in full.
    const ReminderTexts& texts = shell_->desktop()->reminder_texts();
    const std::int64_t day = learning::days_from_civil(2026, 3, 10);
    EXPECT_EQ(texts.next_due(day, day), "Wieder fällig: heute");
    EXPECT_EQ(texts.next_due(day + 3, day), "Wieder fällig: in 3 Tagen");
    // Thirty days from 10 March: 21 reach 31 March and 9 more give 9 April. That is too far ahead
    // for a count of days, so the date is written.
    EXPECT_EQ(texts.next_due(day + 30, day), "Wieder fällig: 09.04.2026");

    // Undo then another way: the notice in the new language too.
    ASSERT_EQ(call("update_preferences", R"({"language":"ja"})"), "null");
    EXPECT_EQ(menu(), (QStringList{QStringLiteral("開く"), QStringLiteral("終了")}));
    // The confirmation's callback is held while the grade is undone by command, so that pressing
    // Undo afterwards finds nothing left to take back and says so.
    const auto confirmation_answer = shown_->back().on_action;
    ASSERT_EQ(call("undo_grade", "{}"), R"({"id":1})");
    confirmation_answer("undo");
    EXPECT_EQ(shown_->back().card.body, "その評価はすでに取り消されています");
    EXPECT_EQ(labels(remind()), (std::vector<std::string>{"開く", "もう一度", "できた"}));
    confirmation = answer("good");
    EXPECT_TRUE(QString::fromStdString(confirmation.body).startsWith(QStringLiteral("できた\n次の復習："))) << confirmation.body;

    // Every catalogue is in the program, right to left and three plural forms alike.
    for (const std::string_view tag : supported_languages) {
        ASSERT_EQ(call("update_preferences", R"({"language":")" + std::string(tag) + R"("})"), "null");
        EXPECT_EQ(shell_->translations().language(), tag);
        if (tag != source_language) {
            // English is left out because its own label is Open. In any other language, that label
            // would mean its catalogue was not loaded.
            EXPECT_NE(menu().front(), QStringLiteral("Open")) << tag;
        }
    }
    // No language is chosen here: the loop's last one is still in use, so this expects Arabic to
    // come last in supported_languages.
    EXPECT_EQ(QCoreApplication::translate("Notice", "Imported %n words", nullptr, 5).toStdString(), "تمّ استيراد 5 كلمات");
    ASSERT_EQ(call("update_preferences", R"({"language":"ru"})"), "null");
    // Russian picks the form by the number's ending: 21 takes the form of 1, while 2 and 5 each
    // have another.
    for (const auto& [count, said] : {std::pair{1, "Импортировано 1 слово"}, std::pair{2, "Импортировано 2 слова"},
                                      std::pair{5, "Импортировано 5 слов"}, std::pair{21, "Импортировано 21 слово"}}) {
        EXPECT_EQ(QCoreApplication::translate("Notice", "Imported %n words", nullptr, count).toStdString(), said);
    }

    // Back to the system's, which here is the plain locale: English again.
    ASSERT_EQ(call("update_preferences", R"({"language":null})"), "null");
    EXPECT_EQ(menu(), (QStringList{QStringLiteral("Open"), QStringLiteral("Quit")}));
    EXPECT_EQ(labels(remind()), (std::vector<std::string>{"Open", "Again", "Good"}));
}

TEST_F(Translated, AnArabicConfirmationWritesLatinDigitsAsThePagesDo) {
    ASSERT_EQ(call("update_preferences", R"({"language":"ar"})"), "null");
    remind();
    const Card confirmation = answer("good");
    const QString body = QString::fromStdString(confirmation.body);
    // Neither the Arabic-Indic digits nor the extended ones used for Persian and Urdu may appear.
    EXPECT_FALSE(body.contains(QRegularExpression(QStringLiteral("[\\x{0660}-\\x{0669}\\x{06F0}-\\x{06F9}]")))) << confirmation.body;
}

// A day more than a week ahead is named by its date.
TEST_F(Translated, TheConfirmationsDateIsThePagesDayInTwoDigitsAndTheYearInFull) {
    struct Case {
        const char* language;
        const char* said;  // 2027-01-05
    };
    const Case cases[] = {
        {"es", "05/01/2027"}, {"pl", "05.01.2027"}, {"tr", "05.01.2027"}, {"de", "05.01.2027"},
        {"ja", "2027/01/05"}, {"zh-Hans", "2027/01/05"}, {"ar", "05\u200f/01\u200f/2027"},
    };
    // Made once, before any language is chosen, so each case also shows that the texts follow the
    // translations as they change.
    const TranslatedReminderTexts texts(shell_->translations());
    const std::int64_t day = learning::days_from_civil(2027, 1, 5);
    for (const auto& c : cases) {
        ASSERT_EQ(call("update_preferences", R"({"language":")" + std::string(c.language) + R"("})"), "null");
        // Today is taken as 6 December 2026, thirty days before, which puts the due day well past
        // the week. Only the ending is compared, as the words before the date differ by language.
        const std::string said = texts.next_due(day, day - 30);
        EXPECT_TRUE(said.ends_with(c.said)) << c.language << ": " << said;
    }
}

TEST(RegionalLocale, TheSystemsRegionFormatsWhenItSpeaksTheSameLanguage) {
    struct Case {
        const char* spoken;
        const char* system;
        const char* number;  // 98765432.5 as the locale writes it
        const char* date;    // 2027-01-31, short
    };
    const Case cases[] = {
        {"es", "es_MX", "98,765,432.5", "31/01/27"},
        {"es", "es_ES", "98.765.432,5", "31/1/27"},
        {"de", "de_AT", "98 765 432,5", "31.01.27"},
        {"en", "en_GB", "98,765,432.5", "31/01/2027"},
        {"fr", "fr_CA", "98 765 432,5", "2027-01-31"},
        {"pt-BR", "pt_PT", "98 765 432,5", "31/01/27"},
        // Another language's region says nothing of this one's formats.
        {"de", "fr_CA", "98.765.432,5", "31.01.27"},
    };
    for (const auto& c : cases) {
        // Only the language has to match, not the region: pt-BR on a pt_PT system takes Portugal's
        // formats, while de on fr_CA keeps German ones.
        const QLocale locale = regional_locale(QLocale(QString::fromUtf8(c.spoken)), QLocale(QString::fromUtf8(c.system)));
        // Locales group digits with a no-break space or a narrow one. Both become plain spaces, so
        // the table can be written with ordinary ones.
        const QString number = locale.toString(98765432.5, 'f', 1).replace(QChar(0x202F), u' ').replace(QChar(0xA0), u' ');
        EXPECT_EQ(number.toStdString(), c.number) << c.spoken << " " << c.system;
        EXPECT_EQ(locale.toString(QDate(2027, 1, 31), QLocale::ShortFormat).toStdString(), c.date) << c.spoken << " " << c.system;
    }
}

}  // namespace
}  // namespace quillory::shell

int main(int argc, char** argv) {
    // Menus need the widgets' application, not a screen; the system's language is the plain one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    qunsetenv("LANGUAGE");
    // LC_ALL outranks LANG and the other LC_ variables. Like the rest of the environment, it has
    // to be set before the application object is made.
    qputenv("LC_ALL", "C");
    const QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The application object outlives every test, as the fixture's menus need it to.
    return RUN_ALL_TESTS();
}
