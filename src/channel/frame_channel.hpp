#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include "commands/word_list_commands.hpp"

class QLocalSocket;

namespace quillory::shell {

// What the resident program and its window process say to each other.
enum class FrameKind : quint8 {
    Invoke = 1,  // window -> resident: a page's command (id, name, arguments as JSON text)
    Answer,      // resident -> window: its answer (id, ok, JSON text)
    Event,       // resident -> window: an event for every page (name, payload as JSON text)
    Show,        // resident -> window: show the main window
    OpenWord,    // resident -> window: show the main window on a word (payload as JSON text)
    Quit,        // resident -> window: end now
    QuitProgram, // window -> resident: end the program, as the tray's Quit does
    Taken,       // window -> resident: the Show or OpenWord of this id was carried out
};

struct Frame {
    FrameKind kind = FrameKind::Event;
    quint64 id = 0;
    bool ok = false;
    QString name;
    QByteArray json;
    // What `json` borrows its bytes from, when it does (an answer made by the core): kept for as
    // long as the frame or its sending needs them, so a long answer is never copied to be sent.
    std::shared_ptr<const void> holder = nullptr;
};

// Frames over a local socket: each one its length (four bytes, big-endian), then its fields.
// Lives on the event-loop thread; owns nothing but its buffer.
class FrameChannel final : public QObject {
    Q_OBJECT
public:
    // A name is cut to this many UTF-16 units before it is sent: far longer than any command's
    // or event's, and longer than an error quotes of it.
    static constexpr quint32 max_name_units = 512;
    // The largest frame: the largest arguments a command takes, as the page escapes them, with
    // the fields around them. A longer one is never sent, and one received ends the connection.
    static constexpr quint32 max_bytes =
        1 + 8 + 1 + (4 + 2 * max_name_units) + (4 + static_cast<quint32>(commands::max_import_args_bytes));

    // The largest frame the resident program sends the window program: its answers and events
    // come from our own core, and an export of a large word book is as long as the book.
    static constexpr quint32 max_answer_bytes = 512U << 20U;
    // What a window program sends is bounded by the arguments; what it is sent, by the answers.
    [[nodiscard]] static constexpr quint32 limit_of(FrameKind kind) {
        return kind == FrameKind::Answer || kind == FrameKind::Event ? max_answer_bytes : max_bytes;
    }

    // Bytes from this long on are handed back to the system off the event loop: hundreds of
    // megabytes take the kernel tens of milliseconds.
    static constexpr std::size_t release_apart_bytes = 16U << 20U;
    // Lets `owned` go on the pool, where the kernel's time taking it back holds up nobody.
    template <class Owned>
    static void release_apart(Owned owned) {
        QThreadPool::globalInstance()->start([gone = std::move(owned)] {});
    }

    // What a frame of that name and JSON takes after its length.
    [[nodiscard]] static quint64 size_of(qsizetype name_units, qsizetype json_bytes);
    [[nodiscard]] static bool fits(FrameKind kind, qsizetype name_units, std::size_t json_bytes) {
        const quint32 limit = limit_of(kind);
        return json_bytes <= limit && size_of(name_units, static_cast<qsizetype>(json_bytes)) <= limit;
    }
    [[nodiscard]] static bool fits(const Frame& frame) {
        return fits(frame.kind, frame.name.size(), static_cast<std::size_t>(frame.json.size()));
    }

    // `read_limit`: the longest frame taken from the other end; a longer one ends the connection.
    // The resident program takes the window program's frames (`max_bytes`); the window program
    // takes answers (`max_answer_bytes`).
    FrameChannel(QLocalSocket* socket, QObject* parent, quint32 read_limit = max_bytes);

    // False, with nothing sent, when the channel is closed or the frame does not fit.
    bool send(const Frame& frame);
    [[nodiscard]] bool connected() const;
    // Waits until what was sent has left (a program about to end).
    void flush();

signals:
    void received(const quillory::shell::Frame& frame);
    void closed();

private:
    void read();
    void pump();

    QPointer<QLocalSocket> socket_;
    quint32 read_limit_;
    QByteArray buffer_;
    // What is still to go out, a piece at a time as the socket takes it: a long answer copied
    // into the socket's buffer at once would hold the event loop for as long as the copy.
    struct Outgoing {
        QByteArray bytes;
        std::shared_ptr<const void> holder;
    };
    std::deque<Outgoing> outgoing_;
    qsizetype outgoing_offset_ = 0;
};

}  // namespace quillory::shell
