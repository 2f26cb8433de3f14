// The resident program's end of the window channel, reached by a socket standing in for the
// window program: what the channel cannot carry is said as an answer, never sent.
#include <filesystem>
#include <fstream>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "channel/frame_channel.hpp"
#include "resident/window_process.hpp"
#include "support/temp_dir.hpp"

namespace quillory::shell {
namespace {

// Runs the event loop until `done`, for at most half a minute.
template <class Done>
bool wait_for(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(WindowChannel, WhatTheChannelCannotCarryIsAnsweredOrEndsIt) {
    const test::TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "windows").string());
    // A window program that waits and never connects: the test's socket plays its part, which
    // the resident program takes only while a window process it started is on its way.
    const auto waiting = dir.path() / "waiting-window";
    {
        std::ofstream script(waiting);
        script << "#!/bin/sh\nexec sleep 600\n";
    }
    std::filesystem::permissions(waiting, std::filesystem::perms::owner_all);
    WindowProcess resident(QString::fromStdString(waiting.string()), path, 0, {});
    ASSERT_TRUE(resident.listen());
    resident.show();
    Dispatcher dispatcher(std::make_shared<StateRegistry>(), nullptr);
    dispatcher.add({"huge", Mode::Immediate, [](const Call&) -> Outcome {
                        return "\"" + std::string(FrameChannel::max_answer_bytes, 'h') + "\"";
                    }});
    // An export of a large word book: longer than any arguments, and carried whole.
    dispatcher.add({"long", Mode::Immediate, [](const Call&) -> Outcome {
                        return "\"" + std::string(FrameChannel::max_bytes + 1, 'l') + "\"";
                    }});
    dispatcher.add({"small", Mode::Immediate, [](const Call&) -> Outcome { return std::string("true"); }});
    resident.set_dispatcher(&dispatcher);

    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(30000));
    FrameChannel window(&socket, nullptr, FrameChannel::max_answer_bytes);
    std::vector<Frame> answers;
    bool closed = false;
    // The Show that started the window program comes too; only the answers are counted.
    QObject::connect(&window, &FrameChannel::received, [&](const Frame& frame) {
        if (frame.kind == FrameKind::Answer) answers.push_back(frame);
    });
    QObject::connect(&window, &FrameChannel::closed, [&] { closed = true; });

    const QString long_name(static_cast<qsizetype>(FrameChannel::max_name_units), QChar(u'n'));
    ASSERT_TRUE(window.send({FrameKind::Invoke, 1, false, QStringLiteral("huge"), "{}"}));
    ASSERT_TRUE(window.send({FrameKind::Invoke, 2, false, long_name, "{}"}));
    ASSERT_TRUE(window.send({FrameKind::Invoke, 3, false, QStringLiteral("small"), "{}"}));
    ASSERT_TRUE(window.send({FrameKind::Invoke, 5, false, QStringLiteral("long"), "{}"}));
    // One longer than any command's arguments is not sent at all.
    EXPECT_FALSE(window.send({FrameKind::Invoke, 4, false, QStringLiteral("small"),
                              QByteArray(static_cast<qsizetype>(FrameChannel::max_bytes), ' ')}));
    ASSERT_TRUE(wait_for([&] { return answers.size() >= 4; }));
    const auto answer = [&](quint64 id) {
        for (const Frame& frame : answers) {
            if (frame.id == id) return (frame.ok ? "ok " : "error ") + frame.json.toStdString();
        }
        return std::string("none");
    };
    EXPECT_EQ(answer(1), R"(error "huge: the answer is too large")");
    EXPECT_EQ(answer(2), "error \"command " + std::string(200, 'n') + "\xE2\x80\xA6 not found\"");
    EXPECT_EQ(answer(3), "ok true");
    EXPECT_EQ(answer(5).size(), std::string("ok \"\"").size() + FrameChannel::max_bytes + 1);
    EXPECT_EQ(answers.size(), 4U);

    // A window end that announces more than its arguments can be is not ours: the channel ends.
    const char too_long[4] = {'\x09', '\x00', '\x00', '\x00'};
    static_assert(0x09000000U > FrameChannel::max_bytes);
    socket.write(too_long, sizeof too_long);
    EXPECT_TRUE(wait_for([&] { return closed; }));
}

// A frame's bytes as the channel lays them out, with the text's length as given.
QByteArray raw_frame(quint64 id, const QByteArray& text, quint32 text_length) {
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out << static_cast<quint8>(FrameKind::Invoke) << id << false << QStringLiteral("n") << text_length;
    }
    body.append(text);
    char length[4];
    qToBigEndian(static_cast<quint32>(body.size()), length);
    return QByteArray(length, sizeof length) + body;
}

TEST(WindowChannel, TextsArriveWholeAndOneLongerThanItsFrameEndsIt) {
    const test::TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "frames").string());
    QLocalServer server;
    ASSERT_TRUE(server.listen(path));
    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(30000));
    ASSERT_TRUE(wait_for([&] { return server.hasPendingConnections(); }));
    QLocalSocket* accepted = server.nextPendingConnection();
    FrameChannel channel(accepted, nullptr);
    std::vector<std::pair<quint64, QByteArray>> received;
    bool closed = false;
    QObject::connect(&channel, &FrameChannel::received, [&](const Frame& frame) { received.emplace_back(frame.id, frame.json); });
    QObject::connect(&channel, &FrameChannel::closed, [&] { closed = true; });

    // Two in one piece (the first copied out, the second the buffer's end), then one alone.
    socket.write(raw_frame(1, "one", 3) + raw_frame(2, "two", 3));
    ASSERT_TRUE(wait_for([&] { return received.size() == 2; }));
    const QByteArray long_text(3 << 20, 'x');
    socket.write(raw_frame(3, long_text, static_cast<quint32>(long_text.size())));
    ASSERT_TRUE(wait_for([&] { return received.size() == 3; }));
    EXPECT_EQ(received[0], std::pair(quint64{1}, QByteArray("one")));
    EXPECT_EQ(received[1], std::pair(quint64{2}, QByteArray("two")));
    EXPECT_EQ(received[2], std::pair(quint64{3}, long_text));

    // A text that says it is longer than the frame around it is not ours: nothing is made of it.
    socket.write(raw_frame(4, "abc", 1U << 30U));
    EXPECT_TRUE(wait_for([&] { return closed; }));
    EXPECT_EQ(received.size(), 3U);
}

}  // namespace
}  // namespace quillory::shell
