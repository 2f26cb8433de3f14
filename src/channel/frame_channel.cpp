#include "channel/frame_channel.hpp"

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

quint64 FrameChannel::size_of(qsizetype name_units, qsizetype json_bytes) {
    return 1U + 8U + 1U + 4U + 2U * static_cast<quint64>(name_units) + 4U + static_cast<quint64>(json_bytes);
}

bool FrameChannel::send(const Frame& frame) {
    if (!connected() || !fits(frame)) return false;
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out << static_cast<quint8>(frame.kind) << frame.id << frame.ok << frame.name << frame.json;
    }
    char length[4];
    qToBigEndian(static_cast<quint32>(body.size()), length);
    socket_->write(length, sizeof length);
    socket_->write(body);
    socket_->flush();
    return true;
}

void FrameChannel::flush() {
    if (connected()) socket_->waitForBytesWritten(1000);
}

void FrameChannel::read() {
    if (!socket_) return;
    buffer_.append(socket_->readAll());
    while (buffer_.size() >= 4) {
        const auto length = qFromBigEndian<quint32>(buffer_.constData());
        // Our own end never sends one this long: the other end is not ours.
        if (length > max_bytes) {
            socket_->abort();
            return;
        }
        if (static_cast<quint64>(buffer_.size()) < 4ULL + length) return;
        quint8 kind = 0;
        Frame frame;
        {
            // Read in place: a copy of a long frame would be as long again.
            const QByteArray view = QByteArray::fromRawData(buffer_.constData() + 4, static_cast<qsizetype>(length));
            QDataStream in(view);
            in >> kind >> frame.id >> frame.ok >> frame.name >> frame.json;
            if (in.status() != QDataStream::Ok || kind < static_cast<quint8>(FrameKind::Invoke) ||
                kind > static_cast<quint8>(FrameKind::Taken)) {
                socket_->abort();
                return;
            }
        }
        buffer_.remove(0, 4 + static_cast<qsizetype>(length));
        // A long frame's room goes back once it has been read.
        if (buffer_.isEmpty() && buffer_.capacity() > (1 << 20)) buffer_.squeeze();
        frame.kind = static_cast<FrameKind>(kind);
        emit received(frame);
    }
}

}  // namespace quillory::shell
