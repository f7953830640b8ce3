// Qt's socket states are fewer than the table's numbers; the way a connection ended (peer close or
// error) is kept here, because the socket itself falls back to "unconnected" at once.
#include "acquisition/tcp_kiss_client.h"

#include <QByteArray>
#include <QTcpSocket>
#include <array>
#include <limits>
#include <utility>

namespace takahe::acquisition {
namespace {

// A read of the socket hands on at most this much at once.
constexpr qint64 ReadBufferBytes = 256 * 1024;

struct SocketStateRow {
    QAbstractSocket::SocketState socketState;
    ConnectionStateNumber number;
};

inline constexpr std::array<SocketStateRow, 7> SocketStateRows{{
    {QAbstractSocket::UnconnectedState, ConnectionStateNumber::Closed},
    {QAbstractSocket::HostLookupState, ConnectionStateNumber::ResolvingHost},
    {QAbstractSocket::ConnectingState, ConnectionStateNumber::Connecting},
    {QAbstractSocket::ConnectedState, ConnectionStateNumber::Connected},
    {QAbstractSocket::BoundState, ConnectionStateNumber::Open},
    {QAbstractSocket::ListeningState, ConnectionStateNumber::Listening},
    {QAbstractSocket::ClosingState, ConnectionStateNumber::PeerIsClosing},
}};

struct FailureReasonRow {
    QAbstractSocket::SocketError error;
    const char* reason;
};

// The failures an operator meets most, in plain words; any other keeps the system's text.
inline constexpr std::array<FailureReasonRow, 3> FailureReasonRows{{
    {QAbstractSocket::ConnectionRefusedError, "connection refused"},
    {QAbstractSocket::HostNotFoundError, "host not found"},
    {QAbstractSocket::SocketTimeoutError, "timed out"},
}};

QString failureReasonText(QAbstractSocket::SocketError error, const QString& systemText) {
    for (const FailureReasonRow& row : FailureReasonRows)
        if (row.error == error) return QString::fromLatin1(row.reason);
    // Qt's words for the rest, unreachable networks among them, are already specific.
    return systemText.isEmpty() ? QStringLiteral("unknown error") : systemText.toLower();
}

// The one place where received Qt bytes become core input.
std::span<const std::uint8_t> asBytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

bool isUsablePort(std::int32_t port) {
    return port > 0 && port <= std::numeric_limits<quint16>::max();
}

} // namespace

TcpKissClient::TcpKissClient(const context::SocketSettings& server, ChunkHandler onChunk,
                             QObject* parent)
    : QObject(parent), m_host(QString::fromStdString(server.host)), m_port(server.port),
      m_onChunk(std::move(onChunk)), m_socket(new QTcpSocket(this)) {
    m_socket->setObjectName(QStringLiteral("Winsock1"));
    // A server that sends faster than the window decodes is held back by TCP rather than by
    // this process's memory: each read takes at most this much.
    m_socket->setReadBufferSize(ReadBufferBytes);
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpKissClient::readEverything);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TcpKissClient::noteError);
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_wasConnected = true;
        emit connectionMade();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpKissClient::connectionEnded);
}

bool TcpKissClient::open() {
    m_ending = Ending::None;
    m_failureReason.clear();
    m_wasConnected = false;
    m_bytesReceived = 0;
    if (m_host.isEmpty() || !isUsablePort(m_port)) {
        m_ending = Ending::Failed;
        return false;
    }
    m_socket->connectToHost(m_host, static_cast<quint16>(m_port));
    return true;
}

void TcpKissClient::close() {
    m_socket->abort();
    m_ending = Ending::None;
    m_failureReason.clear();
}

ConnectionStateNumber TcpKissClient::stateNumber() const {
    switch (m_ending) {
    case Ending::PeerClosed:
        return ConnectionStateNumber::PeerIsClosing;
    case Ending::Failed:
        return ConnectionStateNumber::Error;
    case Ending::None:
        break;
    }
    const QAbstractSocket::SocketState state = m_socket->state();
    for (const SocketStateRow& row : SocketStateRows)
        if (row.socketState == state) return row.number;
    return ConnectionStateNumber::Error;
}

void TcpKissClient::readEverything() {
    const QByteArray chunk = m_socket->readAll();
    if (chunk.isEmpty()) return;
    m_bytesReceived += static_cast<std::uint64_t>(chunk.size());
    m_onChunk(asBytes(chunk));
}

void TcpKissClient::noteError(QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) {
        m_ending = Ending::PeerClosed;
        return;
    }
    m_ending = Ending::Failed;
    m_failureReason = failureReasonText(error, m_socket->errorString());
    emit connectionFailed();
}

} // namespace takahe::acquisition
