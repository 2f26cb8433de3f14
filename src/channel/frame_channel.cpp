#include "channel/frame_channel.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QDataStream>
#include <QLocalSocket>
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
                release_apart(std::move(outgoing_.front()));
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
        quint32 text_bytes = 0;
        qsizetype text_at = 0;
        {
            // The fields before the text, read in place.
            QDataStream in(QByteArray::fromRawData(buffer_.constData() + 4, static_cast<qsizetype>(length)));
            in >> kind >> frame.id >> frame.ok >> frame.name >> text_bytes;
            text_at = 4 + static_cast<qsizetype>(in.device()->pos());
            const bool null_text = text_bytes == 0xFFFFFFFF;
            // The text is the last field: a frame that says otherwise is not ours.
            if (in.status() != QDataStream::Ok || kind < static_cast<quint8>(FrameKind::Invoke) ||
                kind > static_cast<quint8>(FrameKind::Taken) ||
                text_at + (null_text ? 0 : static_cast<qsizetype>(text_bytes)) != whole) {
                socket_->abort();
                return;
            }
            if (null_text) text_bytes = 0;
        }
        if (buffer_.size() == whole && text_bytes > 0) {
            // The text ends the buffer: taken where it lies, the head let go, rather than copied
            // (a long import's list would be copied once more on the event loop).
            buffer_.remove(0, text_at);
            frame.json = std::exchange(buffer_, QByteArray());
        } else {
            if (text_bytes > 0) frame.json = QByteArray(buffer_.constData() + text_at, static_cast<qsizetype>(text_bytes));
            // A long frame's room goes back once it has been read.
            if (buffer_.size() == whole) {
                buffer_ = QByteArray();
            } else {
                buffer_.remove(0, whole);
            }
        }
        frame.kind = static_cast<FrameKind>(kind);
        emit received(frame);
    }
}

}  // namespace quillory::shell
