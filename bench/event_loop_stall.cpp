// The resident program's event loop while the store is busy: the longest lateness of a 5 ms timer
// on it while a page's commands come over the window channel (through a process that plays the
// window program) and are served as the program serves them: a million-line import, a 200 MB
// export and another program holding the file for 30 s (QUILLORY_BENCH_LOCK_SECONDS), with a
// command that is no command asked every 100 ms meanwhile. Prints figures; asserts nothing.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "commands/word_list_commands.hpp"
#include "commands/word_store_commands.hpp"
#include "core/command_thread.hpp"
#include "core/dispatcher.hpp"
#include "core/json.hpp"
#include "core/wake_channel.hpp"
#include "db/word_store.hpp"
#include "channel/frame_channel.hpp"
#include "resident/window_process.hpp"
#include "support/recording_desktop.hpp"
#include "support/store_holder.hpp"

namespace {

using namespace quillory;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto tick = 5ms;

// How late the event loop's 5 ms timer came at worst since the last reset.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            worst_ = std::max(worst_, now - last_ - tick);
            last_ = now;
        });
        timer_.start(tick);
    }
    void reset() {
        worst_ = {};
        last_ = Clock::now();
    }
    [[nodiscard]] double worst_ms() const { return std::chrono::duration<double, std::milli>(worst_).count(); }

private:
    QTimer timer_;
    Clock::time_point last_ = Clock::now();
    Clock::duration worst_{};
};

// The window process's end of the channel, as the window program has it: another process, so
// that what it does with a long answer (reading, copying, freeing it) is not counted against the
// resident program's event loop. It relays the bench's frames to the resident program and answers
// back with only each answer's size.
int relay(int argc, char** argv, const QString& resident_path, const QString& bench_path) {
    const QCoreApplication app(argc, argv);
    QLocalSocket to_resident;
    QLocalSocket to_bench;
    to_resident.connectToServer(resident_path);
    to_bench.connectToServer(bench_path);
    if (!to_resident.waitForConnected(10000) || !to_bench.waitForConnected(10000)) return 1;
    shell::FrameChannel resident(&to_resident, nullptr, shell::FrameChannel::max_answer_bytes);
    shell::FrameChannel bench(&to_bench, nullptr);
    QObject::connect(&bench, &shell::FrameChannel::received, [&](const shell::Frame& frame) { resident.send(frame); });
    QObject::connect(&resident, &shell::FrameChannel::received, [&](const shell::Frame& frame) {
        if (frame.kind == shell::FrameKind::Answer) {
            bench.send({frame.kind, frame.id, frame.ok, {}, QByteArray::number(frame.json.size())});
        }
    });
    QObject::connect(&resident, &shell::FrameChannel::closed, &app, &QCoreApplication::quit);
    QObject::connect(&bench, &shell::FrameChannel::closed, &app, &QCoreApplication::quit);
    return QCoreApplication::exec();
}

// The bench's end of the relay, on a thread of its own: a long import's arguments are written
// there, away from the event loop that is measured.
class WindowSide : public QObject {
public:
    // Runs on the main thread with each answer's id, whether it is ok and its size.
    std::function<void(quint64, bool, qsizetype)> on_answer;

    void listen(const QString& path) {
        server_ = new QLocalServer(this);  // NOLINT: owned by this object
        server_->listen(path);
        QObject::connect(server_, &QLocalServer::newConnection, this, [this] {
            QLocalSocket* socket = server_->nextPendingConnection();
            channel_ = new shell::FrameChannel(socket, this);  // NOLINT: owned by this object
            QObject::connect(channel_, &shell::FrameChannel::received, this, [this](const shell::Frame& frame) {
                QMetaObject::invokeMethod(
                    qApp, [this, id = frame.id, ok = frame.ok, size = frame.json.toLongLong()] { on_answer(id, ok, size); },
                    Qt::QueuedConnection);
            });
            for (auto& waiting : unsent_) channel_->send(waiting);
            unsent_.clear();
        });
    }
    void invoke(quint64 id, const QString& name, const QByteArray& args) {
        QMetaObject::invokeMethod(this, [this, id, name, args] {
            const shell::Frame frame{shell::FrameKind::Invoke, id, false, name, args};
            if (channel_ == nullptr) {
                unsent_.push_back(frame);
            } else {
                channel_->send(frame);
            }
        });
    }

private:
    QLocalServer* server_ = nullptr;
    shell::FrameChannel* channel_ = nullptr;
    std::vector<shell::Frame> unsent_;
};

std::string list_of(std::size_t lines) {
    std::string text;
    text.reserve(lines * 40);
    char line[96];
    for (std::size_t i = 0; i < lines; ++i) {
        const int n = std::snprintf(line, sizeof line, "word%07zu,a meaning %07zu,topic%02zu\n", i, i, i % 40);
        text.append(line, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--relay") {
        return relay(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    const QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* lock_seconds_text = std::getenv("QUILLORY_BENCH_LOCK_SECONDS");
    const int lock_seconds = lock_seconds_text != nullptr ? std::atoi(lock_seconds_text) : 30;
    const auto folder = std::filesystem::temp_directory_path() / ("quillory-stall-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);

    auto states = std::make_shared<StateRegistry>();
    auto db = db::open_word_store(folder);
    if (!db) return std::fprintf(stderr, "%s\n", db.error().c_str()), 1;
    states->manage(*db);
    auto [sender, receiver] = make_wake_channel();
    states->manage(std::make_shared<SchedulerHandle>(SchedulerHandle{std::move(sender)}));
    states->manage<Desktop>(std::make_shared<test::RecordingDesktop>());
    auto started = CommandThread::start();
    if (!started) return 1;
    const std::shared_ptr<CommandThread> commands(std::move(*started));
    // As the program has it: tasks on the pool, the immediate commands on the command thread.
    Dispatcher dispatcher(
        states, [](Work, std::function<void()> task) { QThreadPool::globalInstance()->start(std::move(task)); },
        [commands](std::function<void()> work) { commands->post(std::move(work)); });
    commands::add_word_store_commands(dispatcher);
    commands::add_word_list_commands(dispatcher);

    const QString path = QString::fromStdString((folder / "channel").string());
    QLocalServer server;
    server.listen(path);
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            auto* channel = new shell::FrameChannel(socket, socket);  // NOLINT: owned by the socket
            QObject::connect(channel, &shell::FrameChannel::received, channel, [&dispatcher, channel](const shell::Frame& frame) {
                shell::serve_invoke(&dispatcher, channel, frame, qApp);
            });
        }
    });

    QThread window_thread;
    window_thread.start();
    WindowSide window;
    window.moveToThread(&window_thread);
    const QString bench_path = QString::fromStdString((folder / "bench").string());
    QMetaObject::invokeMethod(&window, [&] { window.listen(bench_path); }, Qt::BlockingQueuedConnection);
    QProcess window_process;
    window_process.setProcessChannelMode(QProcess::ForwardedChannels);
    window_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--relay"), path, bench_path});

    std::map<quint64, std::function<void(bool, qsizetype)>> waiting;
    window.on_answer = [&](quint64 id, bool ok, qsizetype size) {
        const auto found = waiting.find(id);
        if (found == waiting.end()) return;
        auto then = std::move(found->second);
        waiting.erase(found);
        then(ok, size);
    };
    quint64 next_id = 0;
    // Sends one command; `then` runs on the main thread with its answer.
    const auto invoke = [&](const QString& name, const QByteArray& args, std::function<void(bool, qsizetype)> then) {
        waiting.emplace(++next_id, std::move(then));
        window.invoke(next_id, name, args);
    };
    // Sends one command and runs the event loop until it is answered.
    const auto call = [&](const QString& name, const QByteArray& args) {
        QEventLoop loop;
        bool ok = false;
        qsizetype size = 0;
        invoke(name, args, [&](bool answered_ok, qsizetype answer_size) {
            ok = answered_ok;
            size = answer_size;
            loop.quit();
        });
        loop.exec();
        return std::pair(ok, size);
    };

    StallMeter meter;
    call(QStringLiteral("get_settings"), "{}");  // connected and served once

    {
        const std::string text = list_of(1'000'000);
        const QByteArray args = QByteArray::fromStdString(
            to_json_text(Json{{"text", text}, {"topic", nullptr}, {"dryRun", false}}));
        meter.reset();
        const auto begun = Clock::now();
        const auto [ok, size] = call(QStringLiteral("import_words"), args);
        std::printf("import of 1,000,000 lines (%.1f MB): answered %s in %.2f s; longest event-loop stall %.1f ms\n",
                    static_cast<double>(text.size()) / 1e6, ok ? "ok" : "an error",
                    std::chrono::duration<double>(Clock::now() - begun).count(), meter.worst_ms());
        static_cast<void>(size);
    }
    {
        // A million more words with long meanings: the book's list is some 200 MB.
        auto connection = (*db)->lock();
        static_cast<void>((*connection)->execute_batch(
            "INSERT OR IGNORE INTO topics (topic, is_active) VALUES ('long', 0);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
            "INSERT INTO words (word, meaning, topic) SELECT 'long' || i, printf('%.160c', 'm'), 'long' FROM n;"));
    }
    {
        meter.reset();
        const auto begun = Clock::now();
        const auto [ok, size] = call(QStringLiteral("export_words"), R"({"topicId":null})");
        std::printf("export (%.1f MB answer): answered %s in %.2f s; longest event-loop stall %.1f ms\n",
                    static_cast<double>(size) / 1e6, ok ? "ok" : "an error",
                    std::chrono::duration<double>(Clock::now() - begun).count(), meter.worst_ms());
    }
    {
        test::StoreHolder holder(folder / db::file_name);
        meter.reset();
        int unknown = 0;
        double slowest_unknown_ms = 0;
        int settings_asked = 0;
        int settings_answered = 0;
        QEventLoop loop;
        QTimer asker;
        QObject::connect(&asker, &QTimer::timeout, [&] {
            const auto asked = Clock::now();
            invoke(QStringLiteral("no_such_command"), "{}", [&, asked](bool, qsizetype) {
                ++unknown;
                slowest_unknown_ms =
                    std::max(slowest_unknown_ms, std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
            });
            if (settings_asked < 10) {
                ++settings_asked;
                invoke(QStringLiteral("get_settings"), "{}", [&](bool, qsizetype) { ++settings_answered; });
            }
        });
        asker.start(100);
        // Once the file is let go, until every command that waited for it has answered.
        QTimer done;
        QObject::connect(&done, &QTimer::timeout, [&] {
            if (settings_answered == settings_asked) loop.quit();
        });
        QTimer::singleShot(std::chrono::seconds(lock_seconds), [&] {
            holder.release();
            asker.stop();
            done.start(50);
        });
        loop.exec();
            std::printf("another program holding the file for %d s: %d unknown commands answered, the slowest in %.1f ms; "
                    "longest event-loop stall %.1f ms\n",
                    lock_seconds, unknown, slowest_unknown_ms, meter.worst_ms());
    }
    window_process.kill();
    window_process.waitForFinished();
    window_thread.quit();
    window_thread.wait();
    std::filesystem::remove_all(folder);
}
