// A window program for tests of the resident side: it reaches the channel as the real one does,
// then plays its turn. The turns are QUILLORY_FAKE_WINDOW_TURNS, comma separated, one for each
// start in order; each start writes what it saw to QUILLORY_FAKE_WINDOW_LOG, a line each.
//   takes    carries out every Show and OpenWord ("took show", "took open-word {json}")
//   ends     ends at the first one without taking it, as one whose grace ran out as it came
//   crashes  aborts at the first one
//   imports  at the first one asks for an import instead, and ends before its answer
//   imports-deck  the same with a deck's import
//   writes   at the first one asks for a few changes, a sign-in and a read instead, and ends
//            before their answers
//   asks     carries out each as takes does, then asks for the answers kept for it
//            ("kept [json]")
// Every turn writes each event it hears ("event name").
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QStringList>

#include "channel/frame_channel.hpp"

using quillory::shell::Frame;
using quillory::shell::FrameChannel;
using quillory::shell::FrameKind;

namespace {

QFile log_file;

void say(const QString& line) {
    log_file.write((line + QLatin1Char('\n')).toUtf8());
    log_file.flush();
}

}  // namespace

int main(int argc, char** argv) {
    const QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--channel"));
    if (at < 0 || at + 1 >= arguments.size()) return 2;

    log_file.setFileName(qEnvironmentVariable("QUILLORY_FAKE_WINDOW_LOG"));
    int started = 0;
    if (log_file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : log_file.readAll().split('\n')) started += line.startsWith("start") ? 1 : 0;
        log_file.close();
    }
    if (!log_file.open(QIODevice::Append)) return 2;
    const QString turn = qEnvironmentVariable("QUILLORY_FAKE_WINDOW_TURNS").split(QLatin1Char(',')).value(started);
    say(QStringLiteral("start %1").arg(turn));

    QLocalSocket socket;
    socket.connectToServer(arguments[at + 1]);
    if (!socket.waitForConnected(10000)) return 1;
    FrameChannel channel(&socket, nullptr);
    QObject::connect(&channel, &FrameChannel::closed, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&channel, &FrameChannel::received, &app, [&channel, turn](const Frame& frame) {
        if (frame.kind == FrameKind::Quit) QCoreApplication::exit(0);
        if (frame.kind == FrameKind::Event) say(QStringLiteral("event ") + frame.name);
        if (frame.kind == FrameKind::Answer) say(QStringLiteral("kept ") + QString::fromUtf8(frame.json));
        if (frame.kind != FrameKind::Show && frame.kind != FrameKind::OpenWord) return;
        const QString what = frame.kind == FrameKind::Show ? QStringLiteral("show")
                                                           : QStringLiteral("open-word ") + QString::fromUtf8(frame.json);
        if (turn == QStringLiteral("imports") || turn == QStringLiteral("imports-deck")) {
            say(QStringLiteral("imported at ") + what);
            if (turn == QStringLiteral("imports")) {
                channel.send({FrameKind::Invoke, 1, false, QStringLiteral("import_words"),
                              R"({"text":"chat;cat\nchien;dog\n","topic":null,"dryRun":false})"});
            } else {
                channel.send({FrameKind::Invoke, 1, false, QStringLiteral("import_deck"),
                              R"({"path":"/deck.apkg","dryRun":false,"decks":null,"fields":null})"});
            }
            channel.flush();
            std::_Exit(0);
        }
        if (turn == QStringLiteral("writes")) {
            say(QStringLiteral("wrote at ") + what);
            const std::pair<const char*, const char*> asked[] = {
                {"add_word", R"({"word":"chat","meaning":"cat","topic":"fr"})"},
                {"update_settings", R"({"intervalMinutes":5,"isActive":true})"},
                {"login", R"({"email":"ada@example.com","password":"hunter2"})"},
                {"get_words", R"({"params":{}})"},
            };
            quint64 id = 1;
            for (const auto& [name, args] : asked) {
                channel.send({FrameKind::Invoke, id++, false, QString::fromUtf8(name), args});
            }
            channel.flush();
            std::_Exit(0);
        }
        if (turn == QStringLiteral("crashes")) {
            say(QStringLiteral("crashed at ") + what);
            std::abort();
        }
        if (turn == QStringLiteral("ends")) {
            say(QStringLiteral("ended at ") + what);
            std::_Exit(0);
        }
        say(QStringLiteral("took ") + what);
        channel.send({FrameKind::Taken, frame.id, true, {}, {}});
        if (turn == QStringLiteral("asks")) {
            channel.send({FrameKind::Invoke, frame.id, false, QStringLiteral("take_undelivered_answers"), "{}"});
        }
    });
    return QCoreApplication::exec();
}
