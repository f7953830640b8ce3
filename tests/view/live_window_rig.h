// The full main window receiving live from a loopback KISS server that the test plays, with its
// conf.ini, its recordings folder and its data folder in a folder of the test's own.
#pragma once

#include "context/config_search.h"
#include "support/kiss_frames.h"
#include "support/qt_bytes.h"
#include "view/live_reception.h"
#include "window_rig.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <vector>

namespace takahe::test {

inline constexpr int LiveWaitMs = 5000; // generous: loopback events come in far less
inline constexpr int TickWaitMs = 5000; // Timer1 ticks once a second

// %PORT% and %RECORDINGS% stand for the server's port and the recordings folder.
inline const QByteArray StandardConf =
    "TCP_SERVER=127.0.0.1\r\nTCP_PORT=%PORT%\r\nRECORD_PATH=%RECORDINGS%\r\n";

// A port on which nothing listens: taken from the system, then given back.
inline quint16 closedLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// One frame as a KISS server sends it.
inline QByteArray liveFrame(decoding::FrameType type, std::uint8_t status) {
    return kissFileBytes({telemetryPart(type, status)});
}

// Points $XDG_DATA_HOME into folder while it lives, so that no window under test ever records
// into the user's real data folder.
class ScopedDataHome {
public:
    explicit ScopedDataHome(const QString& folder) : m_old(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
    }
    ~ScopedDataHome() {
        if (m_old.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_old);
    }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

private:
    QByteArray m_old;
};

class LiveWindowRig {
public:
    // Writes confText as conf.ini in the folder, which stands for the program's folder (none at
    // all when isConfWritten is false), searches for it as the program does at start, with the
    // XDG folders inside the folder too, and starts live reception.
    explicit LiveWindowRig(const QByteArray& confText = StandardConf, bool isConfWritten = true) {
        server.listen(QHostAddress::LocalHost);
        if (isConfWritten) {
            QByteArray text = confText;
            text.replace("%PORT%", QByteArray::number(server.serverPort()));
            text.replace("%RECORDINGS%", recordingsFolder().toUtf8());
            if (!writeBytes(confPath(), text)) qFatal("cannot write %s", qPrintable(confPath()));
        }
        const context::ConfigPlaces places{
            .programFolder = folder.path().toStdString(),
            .environment = {.xdgConfigHome =
                                folder.filePath(QStringLiteral("config")).toStdString(),
                            .xdgConfigDirs = folder.filePath(QStringLiteral("etc")).toStdString(),
                            .home = {}}};
        rig.window.useConfiguration(context::loadConfig(std::nullopt, places));
        reception = &rig.window.startLiveReception();
    }
    LiveWindowRig(const LiveWindowRig&) = delete;
    LiveWindowRig& operator=(const LiveWindowRig&) = delete;

    [[nodiscard]] QString confPath() const { return folder.filePath(QStringLiteral("conf.ini")); }
    [[nodiscard]] QString recordingsFolder() const {
        return folder.filePath(QStringLiteral("recordings"));
    }
    // The recordings made so far, sorted by name.
    [[nodiscard]] QStringList recordings() const {
        QStringList paths;
        for (const QString& name :
             QDir(recordingsFolder()).entryList({QStringLiteral("*.kss")}, QDir::Files, QDir::Name))
            paths.append(QDir(recordingsFolder()).filePath(name));
        return paths;
    }

    // Ticks the box and waits until the server has the connection and the window has seen it
    // made (the status line then names the recording).
    void connectPeer() {
        statusLine().clear(); // an earlier connection's line must not pass for this one's
        box().click();
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), LiveWaitMs);
        peer = server.nextPendingConnection();
        written = 0;
        QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(QStringLiteral("Connected to ")), LiveWaitMs);
    }

    // One write by the server; returns when the window has read and handled all of it.
    void send(const QByteArray& bytes) {
        QVERIFY(peer);
        peer->write(bytes);
        peer->flush();
        written += static_cast<std::uint64_t>(bytes.size());
        QTRY_COMPARE_WITH_TIMEOUT(reception->client().bytesReceived(), written, LiveWaitMs);
    }

    [[nodiscard]] QCheckBox& box() { return rig.control<QCheckBox>(QStringLiteral("Check5")); }
    [[nodiscard]] QLineEdit& statusLine() {
        return rig.control<QLineEdit>(QStringLiteral("Text4"));
    }
    [[nodiscard]] QString status() { return statusLine().text(); }
    [[nodiscard]] QString label() { return rig.control<QLabel>(QStringLiteral("Label2")).text(); }
    [[nodiscard]] QTimer& timer1() { return rig.control<QTimer>(QStringLiteral("Timer1")); }
    [[nodiscard]] QString serverText() const {
        return QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    }

    QTemporaryDir folder;
    ScopedDataHome dataHome{folder.filePath(QStringLiteral("data"))};
    QTcpServer server;
    QPointer<QTcpSocket> peer; // owned by the server
    std::uint64_t written = 0;
    // Declared last so that it goes first: the window's recording closes before the folder goes.
    WindowRig rig;
    view::LiveReception* reception = nullptr; // owned by the window
};

} // namespace takahe::test
