// The resident side of the window process against a window program that plays its part: a
// window asked for while the window process ends or dies is shown by the next one, a window
// that cannot be shown is told, and so is an import whose page died before its answer came;
// the answers of other changes whose page died are kept for the next main page.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "resident/event_loop_call.hpp"
#include "resident/window_process.hpp"

#include <atomic>
#include <future>
#include <thread>

namespace quillory::shell {
namespace {

// Runs the event loop until `done` or twenty seconds have passed.
bool pump_until(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.hasExpired(20000)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class WindowProcessTest : public ::testing::Test {
protected:
    // The window program `program` playing `turns`, one for each start.
    std::unique_ptr<WindowProcess> windows(const QString& program, const QString& turns) {
        qputenv("QUILLORY_FAKE_WINDOW_TURNS", turns.toUtf8());
        qputenv("QUILLORY_FAKE_WINDOW_LOG", dir_.filePath(QStringLiteral("log")).toUtf8());
        auto made = std::make_unique<WindowProcess>(program, dir_.filePath(QStringLiteral("channel")), 60000,
                                                    [this](const QString& title, const QString& body,
                                                           const std::function<void()>& /*on_open*/) {
                                                        told_.push_back(title + QStringLiteral(": ") + body);
                                                    });
        EXPECT_TRUE(made->listen());
        return made;
    }

    [[nodiscard]] QStringList log() const {
        QFile file(dir_.filePath(QStringLiteral("log")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir_;
    QStringList told_;
};

TEST_F(WindowProcessTest, AWindowAskedForAsTheWindowProcessEndsOrDiesIsShownByTheNextOrTold) {
    const QString fake = QStringLiteral(QUILLORY_FAKE_WINDOW);
    const QString word = QStringLiteral(R"(open-word {"topicId":3,"wordId":7})");
    struct Case {
        const char* name;
        QString program;
        QString turns;
        bool open_word;
        QStringList log;
        QString told;  // empty: nothing
    };
    const std::vector<Case> cases = {
        {"ending as it came", fake, QStringLiteral("ends,takes"), false,
         {QStringLiteral("start ends"), QStringLiteral("ended at show"), QStringLiteral("start takes"),
          QStringLiteral("took show")},
         {}},
        {"dead as it came", fake, QStringLiteral("crashes,takes"), true,
         {QStringLiteral("start crashes"), QStringLiteral("crashed at ") + word, QStringLiteral("start takes"),
          QStringLiteral("took ") + word},
         {}},
        {"dead twice: told, not tried a third time", fake, QStringLiteral("crashes,crashes,takes"), false,
         {QStringLiteral("start crashes"), QStringLiteral("crashed at show"), QStringLiteral("start crashes"),
          QStringLiteral("crashed at show")},
         QStringLiteral("Quillory cannot open its window: The window program %1 ended before it showed the window "
                        "(it crashed (signal 6))")
             .arg(fake)},
        {"a window program missing", QStringLiteral("/nonexistent/quillory-window"), {}, false, {},
         QStringLiteral("Quillory cannot open its window: The window program /nonexistent/quillory-window could not "
                        "be started: execvp: No such file or directory")},
        {"one that ends before it reaches the channel", QStringLiteral("/bin/false"), {}, false, {},
         QStringLiteral("Quillory cannot open its window: The window program /bin/false ended before it opened a "
                        "window (exit status 1)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir_.filePath(QStringLiteral("log")));
        told_.clear();
        const auto process = windows(c.program, c.turns);
        if (c.open_word) {
            process->open_word({3, 7});
        } else {
            process->show();
        }
        EXPECT_TRUE(pump_until([&] { return log() == c.log && (c.told.isEmpty() || !told_.isEmpty()); }))
            << log().join('|').toStdString();
        if (c.told.isEmpty()) {
            EXPECT_TRUE(process->running());
        } else {
            EXPECT_TRUE(pump_until([&] { return !process->running(); }));
            EXPECT_EQ(told_.join('|').toStdString(), c.told.toStdString());
            EXPECT_EQ(log(), c.log) << log().join('|').toStdString();
        }
        EXPECT_TRUE(told_.isEmpty() == c.told.isEmpty()) << told_.join('|').toStdString();
    }
}

TEST_F(WindowProcessTest, AnImportWhoseWindowProcessDiedIsToldWithItsCounts) {
    struct Case {
        const char* command;
        const char* turn;
        const char* answer;
    };
    const Case cases[] = {
        {"import_words", "imports,takes", R"({"lines":2,"imported":1,"duplicates":1,"problems":[],"preview":[]})"},
        {"import_deck", "imports-deck,takes",
         R"({"topics":1,"added":1,"duplicates":1,"withHistory":0,"known":0,"skipped":0,"media":0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        QFile::remove(dir_.filePath(QStringLiteral("log")));
        told_.clear();
        std::vector<std::function<void()>> tasks;
        auto states = std::make_shared<StateRegistry>();
        Dispatcher dispatcher(states, [&tasks](Work, std::function<void()> task) { tasks.push_back(std::move(task)); });
        dispatcher.add({c.command, Mode::Task, [&c](const Call&) -> Outcome { return std::string(c.answer); }});
        const auto process = windows(QStringLiteral(QUILLORY_FAKE_WINDOW), QString::fromUtf8(c.turn));
        process->set_dispatcher(&dispatcher);
        process->show();
        // The import is still at work when the window process that asked for it has gone (and
        // the next one has shown the window it left).
        ASSERT_TRUE(pump_until([&] { return tasks.size() == 1 && log().contains(QStringLiteral("took show")); }))
            << log().join('|').toStdString();
        tasks.front()();
        ASSERT_TRUE(pump_until([&] { return !told_.isEmpty(); }));
        EXPECT_EQ(told_.join('|').toStdString(), "Quillory: Imported 1 words, 1 duplicates skipped");
    }
}

TEST_F(WindowProcessTest, ChangesWhoseWindowProcessDiedAreKeptForTheNextPageOnce) {
    std::vector<std::function<void()>> tasks;
    auto states = std::make_shared<StateRegistry>();
    Dispatcher dispatcher(states, [&tasks](Work, std::function<void()> task) { tasks.push_back(std::move(task)); });
    const auto answer = [](const char* name, Mode mode, Outcome outcome) {
        return Command{name, mode, [outcome](const Call&) { return outcome; }};
    };
    dispatcher.add(answer("add_word", Mode::Task, std::string("null")));
    dispatcher.add(answer("update_settings", Mode::Task, fail("database is locked")));
    // Whatever a failed sign-in says, none of it is kept: only that it failed.
    dispatcher.add(answer("login", Mode::NetworkTask, fail("SERVER_ERROR_401: hunter2 is not the password")));
    dispatcher.add(answer("get_words", Mode::Task, std::string("[]")));
    const auto process = windows(QStringLiteral(QUILLORY_FAKE_WINDOW), QStringLiteral("writes,takes,asks"));
    process->set_dispatcher(&dispatcher);
    process->add_commands(dispatcher);
    process->show();
    ASSERT_TRUE(pump_until([&] { return tasks.size() == 4 && log().contains(QStringLiteral("took show")); }))
        << log().join('|').toStdString();
    for (const auto& task : tasks) task();
    // The page on screen now hears that answers were kept for it.
    ASSERT_TRUE(pump_until([&] { return log().contains(QStringLiteral("event undelivered-answers")); }))
        << log().join('|').toStdString();
    process->quit();
    ASSERT_TRUE(pump_until([&] { return !process->running(); }));

    // The next window process's page takes them, and they are gone once taken.
    process->show();
    ASSERT_TRUE(pump_until([&] { return log().size() == 8; })) << log().join('|').toStdString();
    process->show();
    const QStringList expected = {
        QStringLiteral("start writes"), QStringLiteral("wrote at show"), QStringLiteral("start takes"),
        QStringLiteral("took show"), QStringLiteral("event undelivered-answers"), QStringLiteral("start asks"),
        QStringLiteral("took show"),
        QStringLiteral(R"(kept [{"command":"add_word","ok":true,"error":null},)"
                       R"({"command":"update_settings","ok":false,"error":"database is locked"},)"
                       R"({"command":"login","ok":false,"error":null}])"),
        QStringLiteral("took show"), QStringLiteral("kept []"),
    };
    EXPECT_TRUE(pump_until([&] { return log().size() == expected.size(); })) << log().join('|').toStdString();
    EXPECT_EQ(log().join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_TRUE(told_.isEmpty()) << told_.join('|').toStdString();
}

// The commands that reach an object of the event loop: answered by its work while the loop runs;
// once the calls close (the program ending), one waiting then and one asked after are answered
// that the program is ending, and neither runs.
TEST(EventLoopCalls, RunOnTheLoopUntilClosedThenAreAnsweredUnrun) {
    QObject owner;
    const auto ask = [&owner](std::atomic<int>& runs) {
        return std::async(std::launch::async, [&owner, &runs] {
            return on_owner_thread(&owner, [&runs]() -> Outcome {
                ++runs;
                return std::string("ran");
            });
        });
    };
    std::atomic<int> runs{0};
    auto open = ask(runs);
    while (open.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(*open.get(), "ran");

    std::atomic<int> late_runs{0};
    auto waiting = ask(late_runs);
    close_event_loop_calls();
    auto after = ask(late_runs);
    for (auto* call : {&waiting, &after}) {
        const Outcome answer = call->get();
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "the program is ending");
    }
    // Whatever reached the loop is delivered now, and still does not run.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(late_runs, 0);
}

}  // namespace
}  // namespace quillory::shell
