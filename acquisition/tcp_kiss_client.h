// The link to the modem's KISS server (Winsock1): a Qt socket that connects without blocking,
// hands every read to a callback and reports its state as a number of the connection state table.
#pragma once

#include "acquisition/connection_states.h"
#include "context/context.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <span>

class QTcpSocket;

namespace takahe::acquisition {

class TcpKissClient : public QObject {
    Q_OBJECT
public:
    // Receives everything one read returned; the span is valid only during the call.
    using ChunkHandler = std::function<void(std::span<const std::uint8_t> chunk)>;

    // The server is taken once, as the configuration gave it at start-up.
    TcpKissClient(const context::SocketSettings& server, ChunkHandler onChunk,
                  QObject* parent = nullptr);

    // Starts connecting and returns at once. Without a host or a usable port nothing is tried,
    // the state reads Error and false is returned.
    bool open();

    // Drops the connection at once, unread bytes included, and forgets how the last one ended.
    void close();

    [[nodiscard]] ConnectionStateNumber stateNumber() const;

    // Why the last connection failed, in words ("connection refused", "host not found", "timed
    // out", or the system's own text); empty unless the state reads Error after an attempt.
    [[nodiscard]] const QString& failureReason() const noexcept { return m_failureReason; }
    // Whether the connection that failed had been made before it failed.
    [[nodiscard]] bool wasConnected() const noexcept { return m_wasConnected; }

    // Bytes read since the last open(), all of them handed to the callback.
    [[nodiscard]] std::uint64_t bytesReceived() const noexcept { return m_bytesReceived; }

signals:
    void connectionMade();
    // The attempt or the connection failed: the state now reads Error.
    void connectionFailed();
    // A connection that was made has ended, however it ended.
    void connectionEnded();

private:
    // How the connection ended; it outlasts the socket's own return to "unconnected" so that
    // the operator sees why until the box is unchecked.
    enum class Ending : std::uint8_t { None, PeerClosed, Failed };

    void readEverything();
    void noteError(QAbstractSocket::SocketError error);

    QString m_host;
    std::int32_t m_port;
    ChunkHandler m_onChunk;
    QTcpSocket* m_socket; // child, owned by Qt
    Ending m_ending = Ending::None;
    QString m_failureReason;
    bool m_wasConnected = false;
    std::uint64_t m_bytesReceived = 0;
};

} // namespace takahe::acquisition
