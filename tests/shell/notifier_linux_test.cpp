// The Linux notification service against a notification server on a private session bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "resident/notifier_linux.hpp"
#include "support/private_bus.hpp"

namespace quillory::shell {
namespace {

class Recorder {
public:
    Recorder(const PrivateBus& bus, const QStringList& capabilities) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(QUILLORY_NOTIFICATION_RECORDER), capabilities);
        if (next_line() != "ready") {
            throw std::runtime_error("the notification recorder did not start");
        }
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder() {
        process_.kill();
        process_.waitForFinished();
    }

    QString next_line() {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(10000)) {
                return {};
            }
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    // The next Notify; the closes on the way are kept for closed().
    QJsonObject next_call() {
        for (;;) {
            const QString line = next_line();
            if (!line.startsWith(QStringLiteral("closed "))) return QJsonDocument::fromJson(line.toUtf8()).object();
            closed_.push_back(line.mid(7).toUInt());
        }
    }
    // The ids closed so far, in the order they were closed: those read on the way to a Notify,
    // then those said until `count` have been.
    std::vector<uint> closed(std::size_t count = 0) {
        while (closed_.size() < count) {
            const QString line = next_line();
            if (line.isEmpty()) break;
            if (line.startsWith(QStringLiteral("closed "))) closed_.push_back(line.mid(7).toUInt());
        }
        return closed_;
    }

    // As the user would: "click N", "action N KEY".
    void act(const QString& line) {
        process_.write((line + QLatin1Char('\n')).toUtf8());
        process_.waitForBytesWritten(5000);
    }

private:
    QProcess process_;
    std::vector<uint> closed_;
};

class DbusNotifierTest : public ::testing::Test {
protected:
    // Qt shares connections by name, so every private bus gets a name of its own.
    QDBusConnection connect_client() { return QDBusConnection::connectToBus(bus_.address(), bus_.address()); }

    PrivateBus bus_;
};

TEST_F(DbusNotifierTest, SendsTitleBodyAndSenderExactlyToAPlainTextServer) {
    Recorder server(bus_, {QStringLiteral("body")});
    DbusNotifier notifier(connect_client());
    ASSERT_TRUE(notifier.show("chat", "cat & <i>dog</i>\nsecond line\n[French]"));

    const auto call = server.next_call();
    EXPECT_EQ(call["app_name"].toString(), "Quillory");
    EXPECT_EQ(call["hints"].toObject()["desktop-entry"].toString(), "com.quillory.desktop");
    EXPECT_EQ(call["summary"].toString(), "chat");
    EXPECT_EQ(call["body"].toString(), "cat & <i>dog</i>\nsecond line\n[French]");
    EXPECT_EQ(call["replaces_id"].toInt(), 0);
    EXPECT_EQ(call["app_icon"].toString(), "com.quillory.desktop");
    EXPECT_EQ(call["expire_timeout"].toInt(), -1);
    EXPECT_EQ(call["signature"].toString(), "susssasa{sv}i");
}

TEST_F(DbusNotifierTest, EscapesTheBodyForAServerThatParsesMarkupSoTheUserSeesTheStoredText) {
    Recorder server(bus_, {QStringLiteral("body"), QStringLiteral("body-markup")});
    DbusNotifier notifier(connect_client());
    ASSERT_TRUE(notifier.show("<b>not bold</b>", "a < b && c > d\n[général]"));
    const auto call = server.next_call();
    // The summary is plain text for every server; only the body may carry markup.
    EXPECT_EQ(call["summary"].toString(), "<b>not bold</b>");
    EXPECT_EQ(call["body"].toString(), "a &lt; b &amp;&amp; c &gt; d\n[général]");
}

// D-Bus strings cannot carry NUL: each one shows as U+FFFD, and the text goes whole, past it.
TEST_F(DbusNotifierTest, ANulInTheStoredTextShowsAsAReplacementCharacterAndNothingIsCut) {
    for (const bool markup : {false, true}) {
        Recorder server(bus_, markup ? QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                     : QStringList{QStringLiteral("body")});
        DbusNotifier notifier(connect_client());
        const std::string long_meaning(70000, 'm');
        ASSERT_TRUE(notifier.show(std::string("ch\0at", 5), std::string("c\0t ", 4) + long_meaning + "\n[French]"));
        const auto call = server.next_call();
        EXPECT_EQ(call["summary"].toString().toStdString(), "ch\uFFFDat") << markup;
        const std::string body = call["body"].toString().toStdString();
        EXPECT_TRUE(body == "c\uFFFDt " + long_meaning + "\n[French]") << markup << ": " << body.size() << " bytes";
    }
}

// Runs the event loop until `done` or ten seconds have passed.
bool pump_until(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.hasExpired(10000)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST_F(DbusNotifierTest, AClickOnOneOfOurNotificationsRunsItsOwnActionOnce) {
    Recorder server(bus_, {QStringLiteral("body"), QStringLiteral("actions")});
    DbusNotifier notifier(connect_client());
    ASSERT_TRUE(notifier.show("plain", "no click\n[general]"));
    EXPECT_EQ(server.next_call()["actions"].toArray().size(), 0);

    std::vector<std::string> clicked;
    ASSERT_TRUE(notifier.show_clickable("chat", "cat\n[French]", [&] { clicked.emplace_back("chat"); }));
    const auto chat = server.next_call();
    EXPECT_EQ(chat["actions"].toArray(), QJsonArray({"default", "Open"}));
    // A plain reminder goes when the server decides, as any notification.
    EXPECT_EQ(chat["expire_timeout"].toInt(), -1);
    ASSERT_TRUE(notifier.show_clickable("chien", "dog\n[French]", [&] { clicked.emplace_back("chien"); }));
    const auto chien = server.next_call();
    const auto chat_id = static_cast<uint>(chat["id"].toInt());
    const auto chien_id = static_cast<uint>(chien["id"].toInt());
    ASSERT_TRUE(pump_until([&] { return notifier.awaits_click(chat_id) && notifier.awaits_click(chien_id); }));

    // Another action, another program's notification: nothing. Then the click on "chien".
    server.act(QStringLiteral("action %1 reply").arg(chat_id));
    server.act(QStringLiteral("click 99"));
    server.act(QStringLiteral("click %1").arg(chien_id));
    ASSERT_TRUE(pump_until([&] { return !clicked.empty(); }));
    EXPECT_EQ(clicked, std::vector<std::string>{"chien"});
    // Clicked and closed, it is forgotten; "chat" still waits for its click.
    ASSERT_TRUE(pump_until([&] { return !notifier.awaits_click(chien_id); }));
    EXPECT_TRUE(notifier.awaits_click(chat_id));
    server.act(QStringLiteral("click %1").arg(chat_id));
    ASSERT_TRUE(pump_until([&] { return clicked.size() == 2; }));
    EXPECT_EQ(clicked.back(), "chat");
}

// Cards: each in the reminder's place, the one before closed and never replaced (a server may
// keep a replaced card's buttons); answered once and only with their own buttons, then closed
// (not every server closes it); never answered by a close, another program's notification, a
// card of an earlier run, or a server that has since restarted.
TEST_F(DbusNotifierTest, CardsCloseTheOneBeforeAndAnswerOnceOnlyForTheirOwnButtons) {
    auto server = std::make_unique<Recorder>(bus_, QStringList{QStringLiteral("body"), QStringLiteral("actions")});
    std::vector<std::string> answers;
    // A card of an earlier run, which the server kept: its id is not one this run was given.
    uint earlier = 0;
    {
        DbusNotifier before(QDBusConnection::connectToBus(bus_.address(), QStringLiteral("earlier run")));
        ASSERT_TRUE(before.show_card({"ancien", "body", {{"good", "Good"}}},
                                     [&answers](const std::string& key) { answers.push_back("earlier " + key); }));
        earlier = static_cast<uint>(server->next_call()["id"].toInt());
    }
    DbusNotifier notifier(connect_client());
    EXPECT_TRUE(notifier.has_actions());
    const auto card = [&](const std::string& title) {
        const auto before = notifier.ids_read();
        EXPECT_TRUE(notifier.show_card({title, "body", {{"again", "Again"}, {"good", "Good"}}},
                                       [&answers, title](const std::string& key) { answers.push_back(title + " " + key); }));
        const auto call = server->next_call();
        const auto id = static_cast<uint>(call["id"].toInt());
        EXPECT_TRUE(pump_until([&] { return notifier.ids_read() > before && notifier.card() == id && notifier.awaits_click(id); }))
            << title;
        return call;
    };

    const auto first = card("chat");
    EXPECT_EQ(first["replaces_id"].toInt(), 0);
    EXPECT_EQ(first["actions"].toArray(), QJsonArray({"again", "Again", "good", "Good"}));
    // A card stays until it is answered, dismissed or closed.
    EXPECT_EQ(first["expire_timeout"].toInt(), 0);
    // The next card: the one on screen closed first, this one a notification of its own.
    const auto second = card("chien");
    EXPECT_EQ(second["replaces_id"].toInt(), 0);
    const auto id = static_cast<uint>(second["id"].toInt());
    EXPECT_NE(id, static_cast<uint>(first["id"].toInt()));
    EXPECT_EQ(server->closed(), std::vector<uint>{static_cast<uint>(first["id"].toInt())});

    server->act(QStringLiteral("action %1 good").arg(earlier));
    server->act(QStringLiteral("action %1 reply").arg(id));
    server->act(QStringLiteral("action 99 good"));
    server->act(QStringLiteral("action %1 good").arg(id));
    server->act(QStringLiteral("action %1 again").arg(id));
    ASSERT_TRUE(pump_until([&] { return !notifier.awaits_click(id); }));
    // Answered, it is closed by us: the server left it on screen.
    EXPECT_EQ(server->closed(2).back(), id);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(answers, std::vector<std::string>{"chien good"});

    // Closed or expired: never answered.
    const auto closed = static_cast<uint>(card("loup")["id"].toInt());
    server->act(QStringLiteral("close %1 2").arg(closed));
    ASSERT_TRUE(pump_until([&] { return !notifier.awaits_click(closed) && notifier.card() == 0; }));
    server->act(QStringLiteral("action %1 good").arg(closed));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(answers.size(), 1U);

    // At the end, every card still on screen is closed, the plain reminder with them.
    const auto plain = static_cast<uint>([&] {
        EXPECT_TRUE(notifier.show_clickable("ours", "body", [] {}));
        return server->next_call()["id"].toInt();
    }());
    const auto last = static_cast<uint>(card("ours")["id"].toInt());
    const std::size_t closes = server->closed().size();
    notifier.close_all();
    auto at_end = server->closed(closes + 2);
    ASSERT_EQ(at_end.size(), closes + 2);
    at_end.erase(at_end.begin(), at_end.begin() + static_cast<std::ptrdiff_t>(closes));
    std::sort(at_end.begin(), at_end.end());
    EXPECT_EQ(at_end, (std::vector<uint>{plain, last}));

    // A restarted server counts its ids anew: ours from before are forgotten.
    const auto before = static_cast<uint>(card("renard")["id"].toInt());
    server.reset();
    server = std::make_unique<Recorder>(bus_, QStringList{QStringLiteral("body"), QStringLiteral("actions")});
    ASSERT_TRUE(pump_until([&] { return !notifier.awaits_click(before) && notifier.card() == 0; }));
    server->act(QStringLiteral("action %1 good").arg(before));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(answers.size(), 1U);
}

// No server on the bus: a reminder is not taken (so it is not counted), the notifier says no
// service runs, and says so no more once one has taken the name.
TEST_F(DbusNotifierTest, WithoutAServerAReminderIsRefusedAndTheNoticeGoesWhenOneAppears) {
    DbusNotifier notifier(connect_client());
    EXPECT_TRUE(notifier.service_missing()) << "nothing owns the name and the bus can start nothing";
    int changes = 0;
    notifier.on_service_change([&] { ++changes; });
    const auto refused = notifier.show_card({"chat", "body", {{"good", "Good"}}}, [](const std::string&) {});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("ServiceUnknown"), std::string::npos) << refused.error();
    EXPECT_FALSE(notifier.show_clickable("chat", "body", [] {}));
    EXPECT_TRUE(notifier.service_missing());

    Recorder server(bus_, {QStringLiteral("body"), QStringLiteral("actions")});
    ASSERT_TRUE(pump_until([&] { return !notifier.service_missing() && changes == 1; }));
    EXPECT_TRUE(notifier.show_clickable("chat", "body", [] {}));
    EXPECT_EQ(server.next_call()["summary"].toString(), "chat");
}

TEST(NotificationClicks, TheCapForgetsTheOldestIdNotTheSmallest) {
    NotificationClicks clicks;
    // A server restarted meanwhile numbers from 1 again: the big id came first.
    clicks.remember(1000, {QStringLiteral("default")}, [](const std::string&) {});
    for (uint id = 1; id <= 64; ++id) clicks.remember(id, {QStringLiteral("default")}, [](const std::string&) {});
    EXPECT_FALSE(clicks.awaits(1000));
    EXPECT_TRUE(clicks.awaits(1));
    EXPECT_TRUE(clicks.awaits(64));
}

// A server slow to say what it can, going away meanwhile: the event loop takes the change in at
// once instead of waiting for the answer, and the late answer of the server that went is not
// taken for the next one's.
TEST_F(DbusNotifierTest, TheEventLoopNeverWaitsForAServerAskedOnAnotherThread) {
    Recorder server(bus_, {QStringLiteral("body"), QStringLiteral("actions"), QStringLiteral("--hold-capabilities")});
    // Long enough that in this test only the answer ends the question, never the limit.
    DbusNotifier notifier(connect_client(), std::chrono::seconds(30));
    bool answered = false;
    std::thread reminder([&] { answered = notifier.has_actions(); });
    ASSERT_EQ(server.next_line(), "capabilities asked");

    // The server goes while it is asked; only then does it answer.
    server.act(QStringLiteral("release"));
    EXPECT_TRUE(pump_until([&] { return notifier.servers_seen() == 1; }));
    server.act(QStringLiteral("answer capabilities"));
    reminder.join();
    EXPECT_TRUE(answered) << "the event loop waited for the question to end";
    // No server now: the answer of the one that went says nothing of the next.
    EXPECT_FALSE(notifier.has_actions());
}

TEST_F(DbusNotifierTest, AServerWithoutButtonsSaysSo) {
    Recorder server(bus_, {QStringLiteral("body")});
    DbusNotifier notifier(connect_client());
    EXPECT_FALSE(notifier.has_actions());
}

TEST_F(DbusNotifierTest, NoServerOnTheBusIsNoFailureButABusThatIsGoneIs) {
    DbusNotifier without_server(connect_client());
    EXPECT_TRUE(without_server.show("chat", "cat\n[French]"));

    DbusNotifier without_bus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                           QStringLiteral("nowhere")));
    const auto shown = without_bus.show("chat", "cat\n[French]");
    ASSERT_FALSE(shown);
    EXPECT_NE(shown.error().find("no D-Bus session bus"), std::string::npos) << shown.error();
}

}  // namespace
}  // namespace quillory::shell

int main(int argc, char** argv) {
    // Qt's D-Bus support wants an application object before the first connection.
    const QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
