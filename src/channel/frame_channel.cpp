#include "channel/frame_channel.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QDataStream>
#include <QLocalSocket>
#include <QThreadPool>
#include <QtEndian>

namespace quillory::shell {
namespace {

// How much is handed to the socket at a time, and how much it may hold unsent before more is.
constexpr qsizetype piece_bytes = 1 << 20;

}  // namespace

FrameChannel::FrameChannel(QLocalSocket* socket, QObject* parent, quint32 read_limit)
    : QObject(parent), socket_(socket), read_limit_(read_limit) {
    connect(socket, &QLocalSocket::readyRead, this, &FrameChannel::read);
    connect(socket, &QLocalSocket::disconnected, this, &FrameChannel::closed);
    connect(socket, &QLocalSocket::bytesWritten, this, &FrameChannel::pump);
    // Bytes that came before the connection was handed over.
    if (socket->bytesAvailable() > 0) QMetaObject::invokeMethod(this, &FrameChannel::read, Qt::QueuedConnection);
}

bool FrameChannel::connected() const { return socket_ && socket_->state() == QLocalSocket::ConnectedState; }

quint64 FrameChannel::size_of(qsizetype name_units, qsizetype json_bytes) {
    return 1U + 8U + 1U + 4U + 2U * static_cast<quint64>(name_units) + 4U + static_cast<quint64>(json_bytes);
}

bool FrameChannel::send(const Frame& frame) {
    if (!connected() || !fits(frame)) return false;
    // The fields as QDataStream writes them, the text's bytes apart, so that they go out as they
    // are and are never copied into one frame first.
    QByteArray head;
    {
        QDataStream out(&head, QIODevice::WriteOnly);
        out << static_cast<quint8>(frame.kind) << frame.id << frame.ok << frame.name;
        out << (frame.json.isNull() ? quint32{0xFFFFFFFF} : static_cast<quint32>(frame.json.size()));
    }
    char length[4];
    qToBigEndian(static_cast<quint32>(head.size() + frame.json.size()), length);
    head.prepend(length, sizeof length);
    outgoing_.push_back({std::move(head), {}});
    if (!frame.json.isEmpty()) outgoing_.push_back({frame.json, frame.holder});
    pump();
    return true;
}

void FrameChannel::pump() {
    if (!connected()) return;
    while (!outgoing_.empty() && socket_->bytesToWrite() < piece_bytes) {
        const QByteArray& front = outgoing_.front().bytes;
        const qsizetype piece = std::min(piece_bytes, front.size() - outgoing_offset_);
        socket_->write(front.constData() + outgoing_offset_, piece);
        outgoing_offset_ += piece;
        if (outgoing_offset_ == front.size()) {
            if (static_cast<std::size_t>(front.size()) >= release_apart_bytes) {
                QThreadPool::globalInstance()->start([gone = std::move(outgoing_.front())] {});
            }
            outgoing_.pop_front();
            outgoing_offset_ = 0;
        }
    }
    socket_->flush();
    // What the system has not taken yet brings the next bytesWritten, and with it the rest. Taken
    // whole, no signal comes again (Qt emits none while one is being handled, as this call may
    // be): the next piece goes once the event loop has had its turn.
    if (!outgoing_.empty() && socket_->bytesToWrite() == 0) {
        QMetaObject::invokeMethod(this, &FrameChannel::pump, Qt::QueuedConnection);
    }
}

void FrameChannel::flush() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (connected() && (!outgoing_.empty() || socket_->bytesToWrite() > 0) &&
           std::chrono::steady_clock::now() < until) {
        pump();
        if (!socket_->waitForBytesWritten(1000)) break;
    }
}

void FrameChannel::read() {
    if (!socket_) return;
    // Read straight into the buffer, which is made as long as the frame it holds once that is
    // known: a long frame is never copied again and again as it grows.
    if (const qint64 available = socket_->bytesAvailable(); available > 0) {
        const qsizetype had = buffer_.size();
        buffer_.resize(had + static_cast<qsizetype>(available));
        const qint64 got = socket_->read(buffer_.data() + had, available);
        buffer_.resize(had + static_cast<qsizetype>(std::max<qint64>(got, 0)));
    }
    while (buffer_.size() >= 4) {
        const auto length = qFromBigEndian<quint32>(buffer_.constData());
        // Our own end never sends one this long: the other end is not ours.
        if (length > read_limit_) {
            socket_->abort();
            return;
        }
        const qsizetype whole = 4 + static_cast<qsizetype>(length);
        if (buffer_.size() < whole) {
            buffer_.reserve(whole);
            return;
        }
        quint8 kind = 0;
        Frame frame;
        // The text's bytes, when they end the buffer: taken as they lie rather than copied out (a
        // long import's list would otherwise be copied once more on the event loop).
        bool text_in_place = false;
        {
            // Read in place: a copy of a long frame would be as long again.
            QDataStream in(QByteArray::fromRawData(buffer_.constData() + 4, static_cast<qsizetype>(length)));
            in >> kind >> frame.id >> frame.ok >> frame.name;
            quint32 text_bytes = 0;
            in >> text_bytes;
            const qint64 text_at = 4 + in.device()->pos();
            if (text_bytes != 0xFFFFFFFF && text_at + text_bytes > whole) {
                in.setStatus(QDataStream::ReadPastEnd);  // a text longer than its frame
            } else if (in.status() == QDataStream::Ok && text_bytes != 0xFFFFFFFF && text_bytes > 0 &&
                       buffer_.size() == whole && text_at + text_bytes == whole) {
                text_in_place = true;
                buffer_.remove(0, static_cast<qsizetype>(text_at));  // the head only: the text stays where it is
            } else if (in.status() == QDataStream::Ok && text_bytes != 0xFFFFFFFF) {
                frame.json.resize(text_bytes);
                if (in.readRawData(frame.json.data(), static_cast<int>(text_bytes)) != static_cast<int>(text_bytes)) {
                    in.setStatus(QDataStream::ReadPastEnd);
                }
            }
            if (in.status() != QDataStream::Ok || kind < static_cast<quint8>(FrameKind::Invoke) ||
                kind > static_cast<quint8>(FrameKind::Taken)) {
                socket_->abort();
                return;
            }
        }
        // A long frame's room goes back once it has been read.
        if (text_in_place) {
            frame.json = std::exchange(buffer_, QByteArray());
        } else if (buffer_.size() == whole) {
            buffer_ = QByteArray();
        } else {
            buffer_.remove(0, whole);
        }
        frame.kind = static_cast<FrameKind>(kind);
        emit received(frame);
    }
}

}  // namespace quillory::shell
