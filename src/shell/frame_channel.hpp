#pragma once

#include <deque>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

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
};

struct Frame {
    FrameKind kind = FrameKind::Event;
    quint64 id = 0;
    bool ok = false;
    QString name;
    QByteArray json;
};

// Frames over a local socket: each one its length (four bytes, big-endian), then its fields.
// Lives on the event-loop thread; owns nothing but its buffer.
class FrameChannel final : public QObject {
    Q_OBJECT
public:
    // A frame longer than this ends the connection: no answer of ours comes near it.
    static constexpr quint32 most_bytes = 512U * 1024U * 1024U;

    FrameChannel(QLocalSocket* socket, QObject* parent);

    void send(const Frame& frame);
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
    QByteArray buffer_;
    // What is still to go out, a piece at a time as the socket takes it: a long answer copied
    // into the socket's buffer at once would hold the event loop for as long as the copy.
    std::deque<QByteArray> outgoing_;
    qsizetype outgoing_offset_ = 0;
};

}  // namespace quillory::shell
