// A stand-in window with the controls live reception finds by name, a loopback KISS server the
// test drives byte by byte, and the shared frame builders in the QByteArray it writes.
#pragma once

#include "context/context.h"
#include "decoding/telemetry_sink.h"
#include "station/reception_pipeline.h"
#include "station/recording_tap.h"
#include "support/qt_bytes.h"
#include "view/live_reception.h"

#include <QByteArray>
#include <QCheckBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace takahe::test {

inline constexpr int SocketWaitMs = 5000;    // generous: loopback events come in far less
inline constexpr int FirstTickWaitMs = 5000; // Timer1 ticks once a second

// The shared builders as the QByteArray the server writes.
inline QByteArray ax25Bytes(std::uint8_t type, int length, std::uint8_t seed = 0) {
    return toQByteArray(ax25Frame(type, static_cast<std::size_t>(length), seed));
}

// FEND, command byte 0, the escaped AX.25 bytes, FEND: one frame as a KISS server sends it.
inline QByteArray kissBytes(const QByteArray& ax25) {
    return toQByteArray(kissFrame(toBytes(ax25)));
}

// The debug log as the window keeps it: lines in Text5.
class Text5Sink final : public decoding::TelemetrySink {
public:
    explicit Text5Sink(QPlainTextEdit& log) : m_log(log) {}
    void debugLine(std::string_view line) override {
        m_log.appendPlainText(
            QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    }
    void addressDecoded(std::string_view) override {}
    void recordAppended(decoding::FrameType, std::size_t,
                        const decoding::TelemetryRecord&) override {}
    void frameNotDecoded(std::uint8_t) override {}
    void historyFull(decoding::FrameType) override {}

private:
    QPlainTextEdit& m_log;
};

class LiveFakeWindow : public QWidget {
public:
    LiveFakeWindow() {
        auto* layout = new QVBoxLayout(this); // children are owned through the layout's widget
        connectBox = new QCheckBox(QStringLiteral("TCP client"), this);
        connectBox->setObjectName(QStringLiteral("Check5"));
        connectionLabel = new QLabel(this);
        connectionLabel->setObjectName(QStringLiteral("Label2"));
        lamp = new QWidget(this);
        lamp->setObjectName(QStringLiteral("Shape10"));
        lamp->setFixedSize(12, 12);
        view::setLampColour(*lamp, QColor(192, 192, 192));
        debugLog = new QPlainTextEdit(this);
        debugLog->setObjectName(QStringLiteral("Text5"));
        statusLine = new QLineEdit(this);
        statusLine->setObjectName(QStringLiteral("Text4"));
        for (QWidget* control :
             {static_cast<QWidget*>(connectBox), static_cast<QWidget*>(connectionLabel), lamp,
              static_cast<QWidget*>(debugLog), static_cast<QWidget*>(statusLine)})
            layout->addWidget(control);
    }

    [[nodiscard]] int logLineCount() const {
        const QString text = debugLog->toPlainText();
        return text.isEmpty() ? 0 : static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    }

    QCheckBox* connectBox;
    QLabel* connectionLabel;
    QWidget* lamp;
    QPlainTextEdit* debugLog;
    QLineEdit* statusLine;
};

// The view's side of live reception, counted: refreshes after reads that brought frames, and
// clears of the debug log.
class CountingLiveView final : public view::LiveView {
public:
    explicit CountingLiveView(QPlainTextEdit& log) : m_log(log) {}
    void framesArriving() override {}
    void framesArrived(bool isAnyAccepted) override {
        if (isAnyAccepted) ++refreshes;
    }
    void clearDebugLog() override {
        ++logClears;
        m_log.clear();
    }
    int refreshes = 0;
    int logClears = 0;

private:
    QPlainTextEdit& m_log;
};

// One window with live reception wired to a loopback server that the test controls.
class LiveRig {
public:
    // Listens on a free loopback port; the window is configured for it unless told otherwise.
    LiveRig() {
        server.listen(QHostAddress::LocalHost);
        context.socket = {"127.0.0.1", server.serverPort()};
        context.recording = {.isEnabled = true, .folder = recordings.path().toStdString()};
        build();
    }
    LiveRig(const LiveRig&) = delete;
    LiveRig& operator=(const LiveRig&) = delete;

    // A fresh window and live reception for other server settings (they are read at start-up).
    void build() {
        reception.reset();
        pipeline.reset();
        recording.reset();
        view.reset();
        window.reset();
        window = std::make_unique<LiveFakeWindow>();
        sink = std::make_unique<Text5Sink>(*window->debugLog);
        view = std::make_unique<CountingLiveView>(*window->debugLog);
        recording = std::make_unique<station::RecordingTap>(
            context.recording, [this](const station::RecordingTrouble& trouble) {
                window->statusLine->setText(view::recordingTroubleText(trouble));
            });
        pipeline = std::make_unique<station::ReceptionPipeline>(context, *sink);
        pipeline->addTap(*recording);
        window->connectionLabel->setText(QStringLiteral("[%1:%2]")
                                             .arg(QString::fromStdString(context.socket.host))
                                             .arg(context.socket.port));
        reception = std::make_unique<view::LiveReception>(
            context, *pipeline, *recording,
            view::LiveControls{*window->connectBox, *window->connectionLabel, *window->lamp,
                               *window->statusLine},
            *view, window.get());
    }

    [[nodiscard]] int refreshes() const { return view->refreshes; }
    [[nodiscard]] int logClears() const { return view->logClears; }

    // Ticks the box and waits until the server has the connection and the client sees it made.
    void connectPeer() {
        window->connectBox->click();
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), SocketWaitMs);
        peer = server.nextPendingConnection();
        written = 0;
        QTRY_COMPARE_WITH_TIMEOUT(winsock().state(), QAbstractSocket::ConnectedState, SocketWaitMs);
    }

    // One write by the server; returns when the client has read all of it.
    void send(const QByteArray& bytes) {
        QVERIFY(peer);
        peer->write(bytes);
        peer->flush();
        written += static_cast<std::uint64_t>(bytes.size());
        QTRY_COMPARE_WITH_TIMEOUT(reception->client().bytesReceived(), written, SocketWaitMs);
    }

    [[nodiscard]] QTcpSocket& winsock() const {
        return *window->findChild<QTcpSocket*>(QStringLiteral("Winsock1"));
    }
    [[nodiscard]] QTimer& timer1() const {
        return *window->findChild<QTimer*>(QStringLiteral("Timer1"));
    }
    [[nodiscard]] QColor lamp() const { return window->lamp->palette().color(QPalette::Window); }
    [[nodiscard]] QString label() const { return window->connectionLabel->text(); }

    QTemporaryDir recordings;
    context::Context context;
    QTcpServer server;
    QPointer<QTcpSocket> peer; // owned by the server
    std::uint64_t written = 0;
    std::unique_ptr<LiveFakeWindow> window;
    std::unique_ptr<Text5Sink> sink;
    std::unique_ptr<CountingLiveView> view;
    std::unique_ptr<station::RecordingTap> recording;
    std::unique_ptr<station::ReceptionPipeline> pipeline;
    // Declared last so that it goes first: it uses the members above.
    std::unique_ptr<view::LiveReception> reception;
};

} // namespace takahe::test
