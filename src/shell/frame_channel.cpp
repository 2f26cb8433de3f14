/*
 * Turns frames into length-prefixed bytes and back. send writes a prefix and a body; read gathers
 * arriving bytes in buffer_ and emits received for each whole frame, so one arrival may yield none
 * or several. Input that breaks the format aborts the connection.
 */
#include "shell/frame_channel.hpp"

#include <QDataStream>
#include <QLocalSocket>
#include <QtEndian>

namespace quillory::shell {

FrameChannel::FrameChannel(QLocalSocket* socket, QObject* parent) : QObject(parent), socket_(socket) {
    connect(socket, &QLocalSocket::readyRead, this, &FrameChannel::read);
    connect(socket, &QLocalSocket::disconnected, this, &FrameChannel::closed);
    // Bytes that came before the connection was handed over.
    if (socket->bytesAvailable() > 0) QMetaObject::invokeMethod(this, &FrameChannel::read, Qt::QueuedConnection);
}

bool FrameChannel::connected() const { return socket_ && socket_->state() == QLocalSocket::ConnectedState; }

void FrameChannel::send(const Frame& frame) {
    if (!connected()) return;
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out << static_cast<quint8>(frame.kind) << frame.id << frame.ok << frame.name << frame.json;
    }
    char length[4];
    // Name "ab" with json "{}" takes 1 + 8 + 1 + 8 + 6 = 24 bytes, so the prefix is 00 00 00 18.
    qToBigEndian(static_cast<quint32>(body.size()), length);
    socket_->write(length, sizeof length);
    socket_->write(body);
    socket_->flush();
}

void FrameChannel::flush() {
    // Blocks the calling thread for at most one second.
    if (connected()) socket_->waitForBytesWritten(1000);
}

void FrameChannel::read() {
    if (!socket_) return;
    buffer_.append(socket_->readAll());
    while (buffer_.size() >= 4) {
        const auto length = qFromBigEndian<quint32>(buffer_.constData());
        if (length > most_bytes) {
            socket_->abort();
            return;
        }
        // With a prefix of 24 and 10 bytes buffered, 28 are needed; the partial frame stays for
        // the next readyRead.
        if (static_cast<quint64>(buffer_.size()) < 4ULL + length) return;
        QDataStream in(buffer_.mid(4, static_cast<qsizetype>(length)));
        // Removed before received is emitted, so buffer_ already starts at the next frame if a
        // receiver sets off another read.
        buffer_.remove(0, 4 + static_cast<qsizetype>(length));
        quint8 kind = 0;
        Frame frame;
        in >> kind >> frame.id >> frame.ok >> frame.name >> frame.json;
        if (in.status() != QDataStream::Ok || kind < static_cast<quint8>(FrameKind::Invoke) ||
            kind > static_cast<quint8>(FrameKind::Taken)) {
            socket_->abort();
            return;
        }
        frame.kind = static_cast<FrameKind>(kind);
        emit received(frame);
    }
}

}  // namespace quillory::shell
